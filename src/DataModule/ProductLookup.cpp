// SPDX-License-Identifier: MIT
#include "DataModule/ProductLookup.h"

#include "platform/Database.h"
#include "platform/Error.h"

#include <algorithm>
#include <limits>

namespace sorvelin {

namespace {

// The LEFT JOIN keeps the barcode rows in the order the barcode query alone gives them, so the first
// row is the same barcode row as before; a row whose card is missing comes back with a null card ID
// and reads as not found. An empty STOKID looks for card 0, as reading it as an integer always did.
const QString kLookupSql = QStringLiteral(
    "SELECT B.STOKID, B.BARKODTIPI, B.BIRIM, B.LISFIYSEC, B.FIYATI, S.ID AS KART_ID, S.URUNADI, "
    "S.BIRIM AS KART_BIRIM, S.DOVIZ, S.SATISFIYATI, S.FIYATI1, S.FIYATI2, S.FIYATI3, S.FIYATI4, S.FIYATI5 "
    "FROM W_BARKOD B LEFT JOIN STOKKART S ON S.ID = COALESCE(B.STOKID, 0) WHERE B.BARKOD = :BARKOD");

} // namespace

const QString& LookupSql()
{
    return kLookupSql;
}

bool PricePresent(double price)
{
    static_assert(std::numeric_limits<long double>::digits >= 64, "extended precision expected");
    // 0.01L lies just below 0.01 and the double 0.01 just above it, so 0.01 itself counts.
    return static_cast<long double>(price) > 0.01L;
}

std::optional<ProductCard> LookupProduct(db::Connection& connection, const QString& key,
                                         const TFiyatBasGos& headings)
{
    db::Query row(connection);
    row.setSql(kLookupSql);
    row.setParamText(QStringLiteral("BARKOD"), key);
    try {
        row.open();
    } catch (const Error& e) {
        // A code longer than the column holds (a QR code, two scans run together) is simply not a
        // barcode of this shop; an error notice would stand on the shop floor until someone came.
        if (db::IsValueTooLong(e))
            return std::nullopt;
        throw;
    }
    if (row.isEmpty() || !row.optionalInt(QStringLiteral("KART_ID")))
        return std::nullopt;

    ProductCard card;
    card.urunAdi = row.fieldText(QStringLiteral("URUNADI"));
    const bool ownUnit = row.fieldText(QStringLiteral("BARKODTIPI")) == QLatin1String("Y");
    card.birim = row.fieldText(ownUnit ? QStringLiteral("BIRIM") : QStringLiteral("KART_BIRIM"));
    // Any code but 2 and 3 is lira; clamping keeps a huge code from wrapping onto one of them.
    card.doviz = static_cast<int>(std::clamp<qint64>(row.fieldInt(QStringLiteral("DOVIZ")),
                                                     std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));

    const double ownPrice = row.fieldDouble(QStringLiteral("FIYATI"));
    if (ownUnit && row.fieldInt(QStringLiteral("LISFIYSEC")) != 6 && PricePresent(ownPrice)) {
        card.ownPrice = true;
        card.shown[0] = true;
        card.price[0] = ownPrice;
        card.unitPrice = ownPrice;
        return card;
    }

    static const std::array<QString, 6> columns = {
        QStringLiteral("SATISFIYATI"), QStringLiteral("FIYATI1"), QStringLiteral("FIYATI2"),
        QStringLiteral("FIYATI3"),     QStringLiteral("FIYATI4"), QStringLiteral("FIYATI5")};
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const double price = row.fieldDouble(columns[i]);
        card.shown[i] = headings.Goster[i] && PricePresent(price);
        card.price[i] = card.shown[i] ? price : 0.0;
        card.cardPrice[i] = price;
        if (i == 0)
            card.unitPrice = price;
    }
    return card;
}

} // namespace sorvelin
