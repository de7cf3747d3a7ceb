// SPDX-License-Identifier: MIT
#include "DataModule/ProductLookup.h"

#include "platform/Database.h"
#include "core/Error.h"

#include <array>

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

std::optional<ProductRecord> LookupProduct(db::Connection& connection, const QString& key)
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
    if (row.isEmpty())
        return std::nullopt;
    const std::optional<qint64> cardId = row.optionalInt(QStringLiteral("KART_ID"));
    if (!cardId)
        return std::nullopt;

    static const std::array<QString, 6> columns = {
        QStringLiteral("SATISFIYATI"), QStringLiteral("FIYATI1"), QStringLiteral("FIYATI2"),
        QStringLiteral("FIYATI3"),     QStringLiteral("FIYATI4"), QStringLiteral("FIYATI5")};
    ProductRecord record;
    record.name = row.fieldText(QStringLiteral("URUNADI"));
    record.cardUnit = row.fieldText(QStringLiteral("KART_BIRIM"));
    record.barcodeType = row.fieldText(QStringLiteral("BARKODTIPI"));
    record.barcodeUnit = row.fieldText(QStringLiteral("BIRIM"));
    record.priceChoice = row.fieldInt(QStringLiteral("LISFIYSEC"));
    record.barcodePrice = row.fieldDouble(QStringLiteral("FIYATI"));
    record.currency = row.fieldInt(QStringLiteral("DOVIZ"));
    for (std::size_t i = 0; i < columns.size(); ++i)
        record.prices[i] = row.fieldDouble(columns[i]);
    record.cardId = cardId;
    return record;
}

} // namespace sorvelin
