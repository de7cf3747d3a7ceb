// SPDX-License-Identifier: MIT
#include "uSabitTanim/PriceHeadings.h"

#include "platform/Database.h"
#include "core/Error.h"
#include "uSabitTanim/Settings.h"

#include <functional>

namespace {

const QString& kSection = sorvelin::kHeadingsSection;

QString readKey(const QString& key)
{
    return ReadSetting(kSettingsBaseName, kSection, key);
}

// A non-empty flag key wins over the database: it is read once more and decoded as it stands.
bool flagFromKey(const QString& key, bool whenEmpty, const std::function<bool()>& fromDatabase)
{
    if (TrimControl(readKey(key)).isEmpty())
        return fromDatabase ? fromDatabase() : whenEmpty;
    return CodeToBool(readKey(key), QStringLiteral("H"));
}

} // namespace

void LoadPriceHeadings(TFiyatBasGos& headings, sorvelin::db::Connection& connection)
{
    sorvelin::db::Query query(connection);
    query.setSql(sorvelin::PriceHeadingsSql());
    query.open();

    for (int i = 0; i < 6; ++i) {
        const QString digit = QString::number(i);
        // The sales price's column has no digit and it has no flag column.
        const QString column = i == 0 ? QString() : digit;

        QString caption = TrimControl(readKey(QStringLiteral("fiyatbaslik") + digit));
        if (caption.isEmpty())
            caption = query.fieldText(QStringLiteral("FIYATBASLIK") + column);
        if (caption.isEmpty())
            caption = i == 0 ? QStringLiteral("Satış Fiyatı") : QStringLiteral("Fiyatı") + digit;
        headings.Baslik[i] = caption;

        std::function<bool()> fromDatabase;
        if (i > 0)
            fromDatabase = [&query, &digit] {
                return CodeToBool(query.fieldText(QStringLiteral("FIYATGOS") + digit), QString());
            };
        headings.Goster[i] = flagFromKey(QStringLiteral("fiyatgoster") + digit, true, fromDatabase);
    }
    // The query is closed and released by its owner, also when a step above failed.
}

namespace sorvelin {

QString PriceHeadingsSql()
{
    return QStringLiteral("SELECT * FROM SABITAYARLAR WHERE ID=1");
}

std::size_t ReadCampaignRow()
{
    const int row = ReadIntSetting(kSettingsBaseName, kHeadingsSection, kCampaignPriceKey, 0, 0);
    return row >= 1 && static_cast<std::size_t>(row) <= kLastListPrice ? static_cast<std::size_t>(row) : 0;
}

} // namespace sorvelin
