// SPDX-License-Identifier: MIT
#include "uSabitTanim/PriceHeadings.h"

#include "core/Error.h"
#include "platform/Database.h"
#include "uSabitTanim/Settings.h"

namespace sorvelin {

QString PriceHeadingsSql()
{
    return QStringLiteral("SELECT * FROM SABITAYARLAR WHERE ID=1");
}

ShopHeadings ReadShopHeadings(db::Connection& connection)
{
    db::Query query(connection);
    query.setSql(PriceHeadingsSql());
    query.open();
    ShopHeadings shop;
    for (std::size_t i = 0; i < shop.captions.size(); ++i) {
        // The sales price's column has no digit and it has no flag column.
        const QString column = i == 0 ? QString() : QString::number(i);
        shop.captions[i] = query.fieldText(QStringLiteral("FIYATBASLIK") + column);
        if (i > 0)
            shop.shown[i] = CodeToBool(query.fieldText(QStringLiteral("FIYATGOS") + column), QString());
    }
    // The query is closed and released by its owner, also when a step above failed.
    return shop;
}

TFiyatBasGos LoadPriceHeadings(db::Connection& connection, const PriceSettings& file)
{
    return MergeHeadings(file, ReadShopHeadings(connection));
}

PriceSettings ReadPriceSettings()
{
    const SettingsFile file = SettingsFile::Read();
    return PriceSettingsFrom(file.section(kDecimalsSection), file.section(kHeadingsSection));
}

} // namespace sorvelin

void LoadPriceHeadings(TFiyatBasGos& headings, sorvelin::db::Connection& connection)
{
    headings = sorvelin::LoadPriceHeadings(connection, sorvelin::ReadPriceSettings());
}
