// SPDX-License-Identifier: MIT
#include "DataModule/TdmShop.h"

#include "DataModule/DataModule.h"
#include "DataModule/ProductLookup.h"
#include "platform/Database.h"
#include "uSabitTanim/PriceHeadings.h"

namespace sorvelin {

// Puts the shop interfaces over the data module: its two signals are passed on as the link's own,
// and connection state stays in the module rather than being copied here. The product lookup, the
// ping and the headings query all run on the firm database, so that connection alone decides
// whether the shop counts as connected.
TdmShop::TdmShop(TDM& dm, QObject* parent) : ShopLink(parent), dm_(dm)
{
    connect(&dm_, &TDM::connectionRestored, this, &ShopLink::restored);
    connect(&dm_, &TDM::reconnectAttemptEnded, this, &ShopLink::attemptEnded);
}

bool TdmShop::hasDataFolder() const
{
    return !dm_.veritabani().datayolu.isEmpty();
}

void TdmShop::startConnecting()
{
    // Makes a repeated call harmless once the connects have been started.
    if (!dm_.connectsStarted())
        dm_.startConnecting();
}

bool TdmShop::connectsDone() const
{
    return dm_.connectsDone();
}

bool TdmShop::finishConnecting()
{
    // Their results are not needed: whether the firm database is open is what counts.
    dm_.connectBoth();
    return dm_.firmDatabase().connected();
}

bool TdmShop::usable()
{
    // Passes a zero wait, unlike loadHeadings, which hands on its caller's.
    return dm_.ensureConnected(std::chrono::milliseconds(0));
}

bool TdmShop::healing() const
{
    return dm_.healing();
}

void TdmShop::startHealing()
{
    dm_.startHealing();
}

void TdmShop::noteError(const Error& error)
{
    dm_.noteError(error);
}

Error TdmShop::lastError() const
{
    return dm_.lastError();
}

void TdmShop::prepare()
{
    dm_.prepareScanStatement();
}

void TdmShop::ping()
{
    db::Query query(dm_.firmDatabase());
    // RDB$DATABASE is Firebird's own one-row table, so this makes a round trip to the server
    // without depending on any shop table.
    query.setSql(QStringLiteral("SELECT 1 AS X FROM RDB$DATABASE"));
    query.open();
    query.close();
}

std::optional<ProductRecord> TdmShop::find(const QString& code)
{
    return LookupProduct(dm_.firmDatabase(), code);
}

TFiyatBasGos TdmShop::loadHeadings(std::chrono::milliseconds reconnect, const PriceSettings& file)
{
    // Zero or less skips the reconnect, and the query takes the connection as it finds it.
    if (reconnect.count() > 0)
        // A connection still closed after it makes the query fail with its own error.
        dm_.ensureConnected(reconnect);
    return LoadPriceHeadings(dm_.firmDatabase(), file);
}

} // namespace sorvelin

#include "moc_TdmShop.cpp"
