// SPDX-License-Identifier: MIT
// The station's one question to the shop database per scan: the barcode row and its product card in
// one statement, read as they are stored. What of it shows is core/ProductView.h's business.
#pragma once

#include "core/ProductView.h"

#include <QString>
#include <optional>

namespace sorvelin {
namespace db {
class Connection;
}

// The statement behind LookupProduct; the data module prepares it whenever Connection1 attaches.
const QString& LookupSql();

// The first barcode row of key (the trimmed scan) and its card. Nothing when the barcode, or the card
// of the first barcode row, is not there, or when the code is longer than the barcode column holds.
// Throws sorvelin::Error on a database failure.
std::optional<ProductRecord> LookupProduct(db::Connection& connection, const QString& key);

} // namespace sorvelin
