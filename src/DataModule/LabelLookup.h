// SPDX-License-Identifier: MIT
// A scan as the window asks for it: the code as it stands, and, when that is not a barcode of the shop,
// the weighed product its scale label names, with the weight and the amount to pay.
#pragma once

#include "DataModule/ProductLookup.h"
#include "Terazi/TeraziSettings.h"

namespace sorvelin {

// The caption over a scale label's amount.
inline const QString kAmountCaption = QStringLiteral("Tutar");

// LookupProduct for key first, so a label registered as a full code keeps its own product. Only when
// that finds nothing and key is a label by scales (ParseScaleLabel) is the label's product code looked
// up, with the same prepared statement. A weight label's card shows "0,756 KG" as its unit and
// weight × unit price, rounded to decimals, in row 0 under kAmountCaption; a price label shows its
// amount there and the weight it implies when the unit price is present. Other rows stay as the card
// has them. Throws sorvelin::Error on a database failure, as LookupProduct does.
std::optional<ProductCard> LookupScan(db::Connection& connection, const QString& key,
                                      const TFiyatBasGos& headings, const terazi::TeraziSettings& scales,
                                      int decimals);

} // namespace sorvelin
