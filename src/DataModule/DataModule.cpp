// SPDX-License-Identifier: MIT
#include "DataModule/DataModule.h"

#include "DataModule/ProductLookup.h"
#include "DataModule/Translator.h"
#include "Izleme/Journal.h"
#include "platform/DatabaseErrors.h"
#include "core/Error.h"
#include "core/ErrorReport.h"
#include "platform/RegionalStore.h"
#include "core/StartMarks.h"
#include "uSabitTanim/PriceHeadings.h"
#include "uSabitTanim/Settings.h"

#include <QFileInfo>

#include <optional>
#include <utility>

namespace {

using sorvelin::kDatabaseSection;
constexpr qint32 kDefaultPort = 3050;
// A scan's call is cut off after this, and a scan waits for a reconnect no longer than kHealWait: together
// well under the two seconds in which the window must answer whatever the network does.
constexpr std::chrono::milliseconds kCallTimeout{1000};
// An attach, always made off the window's thread, may wait this long for a server that does not answer.
constexpr int kBackgroundConnectTimeoutSeconds = 5;

} // namespace

void ClearRtn(TRtn& rtn)
{
    rtn.Status = false;
    rtn.Error.clear();
    rtn.ValueInt = 0;
    rtn.ValueStr.clear();
    rtn.ValueJS = std::make_shared<QJsonObject>();
}

QString sorvelin::FallbackPassword()
{
    return QStringLiteral(SORVELIN_FALLBACK_PASSWORD);
}

TDM::TDM(const sorvelin::DatabaseSettings& settings, bool regionalCheck, QObject* parent) : QObject(parent)
{
    setUpConnections();
    sorvelin::Reported([&] { DataModuleCreate(settings, regionalCheck); });
    sorvelin::MarkStart("veri modülü kuruldu");
}

TDM::TDM(QObject* parent) : QObject(parent)
{
    setUpConnections();
    sorvelin::Reported([this] {
        const sorvelin::SettingsFile file = sorvelin::SettingsFile::Read();
        DataModuleCreate(sorvelin::DatabaseSettingsFrom(file.section(sorvelin::kDatabaseSection)),
                         sorvelin::RegionalCheckFrom(file.section(sorvelin::kGeneralSection)));
    });
}

void TDM::setUpConnections()
{
    setObjectName(QStringLiteral("DM"));
    // What the connections hold before the first connect: no database path, so a query fails.
    for (sorvelin::db::Connection* connection : {&Connection1, &ConnectionF}) {
        connection->setServer(QStringLiteral("localhost"));
        connection->setUsername(QStringLiteral("SYSDBA"));
        connection->setPort(kDefaultPort);
    }
    // A scan's statement is ready as soon as the firm database is, also after a reconnect.
    Connection1.prepareOnOpen({sorvelin::LookupSql()});
    // No call on the firm database may hold the window; reconnecting is the background thread's job.
    Connection1.setCallTimeout(kCallTimeout);
    // Nothing queries the firms database, but closing it at the end must not hang on a silent link.
    ConnectionF.setCallTimeout(kCallTimeout);
    Connection1.setConnectTimeout(kBackgroundConnectTimeoutSeconds);
    ConnectionF.setConnectTimeout(kBackgroundConnectTimeoutSeconds);
    Connection1.setOpenOnQuery(false);
}

TDM::~TDM()
{
    stop();
    if (healer_.joinable())
        healer_.join();
    awaitConnects();
    Connection1.close();
    ConnectionF.close();
}

void TDM::stop() noexcept
{
    {
        std::lock_guard lock(healMutex_);
        stopHealer_ = true;
    }
    healWake_.notify_all();
    healDone_.notify_all();
    Connection1.stop();
    ConnectionF.stop();
}

void TDM::DataModuleCreate(const sorvelin::DatabaseSettings& settings, bool regionalCheck)
{
    Connection1.close();
    ConnectionF.close();

    xVeritabani.server = settings.server;
    xVeritabani.datayolu = settings.datayolu;
    xVeritabani.veritabaniadi = settings.veritabaniadi;
    xVeritabani.username = settings.username;
    xVeritabani.password = settings.password;
    // sifreleme=E: an encrypted wire or no connection at all; absent or H, whatever the server offers.
    Connection1.setRequireEncryption(settings.sifreleme);
    ConnectionF.setRequireEncryption(settings.sifreleme);
    spreadRetries_ = settings.dagitikDeneme;
    attachFirms_ = settings.firmalar;
    xVeritabani.port = settings.port;

    if (xVeritabani.server.isEmpty())
        xVeritabani.server = QStringLiteral("localhost");
    if (xVeritabani.username.isEmpty())
        xVeritabani.username = QStringLiteral("SYSDBA");
    if (xVeritabani.password.isEmpty())
        xVeritabani.password = sorvelin::FallbackPassword();
    if (xVeritabani.port <= 0)
        xVeritabani.port = kDefaultPort;

    if (regionalCheck)
        sorvelin::regional::WriteTurkishSeparators();

    const QString translation = ExecutableFolder() + QStringLiteral("cxTurkce.ini");
    if (QFileInfo::exists(translation)) {
        try {
            sorvelin::InstallTurkishTranslation(translation);
        } catch (...) {
            // A damaged translation file leaves the toolkit's own texts; nothing to tell the user.
        }
    }
}

QString TDM::databasePath(const QString& fileName) const
{
    // The server reads the path: a Windows server's folder is written with backslashes, ours with '/'.
    const QString& folder = xVeritabani.datayolu;
    const bool windowsFolder = folder.contains(QLatin1Char('\\')) && !folder.contains(QLatin1Char('/'));
    return folder + (windowsFolder ? QLatin1Char('\\') : QLatin1Char('/')) + fileName;
}

// Where a connection goes, as Firebird writes it; never who or with which password.
QString TDM::describe(const QString& path) const
{
    return QStringLiteral("%1/%2:%3").arg(xVeritabani.server).arg(xVeritabani.port).arg(path);
}

void TDM::setClock(Clock clock)
{
    std::lock_guard lock(healMutex_);
    clock_ = std::move(clock);
}

void TDM::setRandomSource(sorvelin::RandomSource source)
{
    std::lock_guard lock(healMutex_);
    random_ = std::move(source);
}

// Called with healMutex_ held.
std::chrono::milliseconds TDM::nextPause(std::chrono::milliseconds fixed, int failures)
{
    return spreadRetries_ ? sorvelin::SpreadPause(failures, random_()) : fixed;
}

TRtn TDM::connect(sorvelin::db::Connection& connection, const QString& path)
{
    TRtn rtn;
    ClearRtn(rtn);
    const bool firmDatabase = &connection == &Connection1;
    try {
        {
            std::lock_guard lock(healMutex_);
            if (restUntil_ && clock_() < *restUntil_)
                throw sorvelin::Error(QStringLiteral("Sunucu az önce bağlanırken bağlantıyı kesti; sunucuyu "
                                                     "korumak için %1 sn yeniden bağlanılmıyor.")
                                          .arg(restLength_.count()),
                                      sorvelin::db::kServerResting);
            if (loginRetryAt_ && clock_() < *loginRetryAt_ && loginRefused_) {
                std::vector<long> codes = loginRefused_->codes();
                codes.push_back(sorvelin::db::kLoginResting);
                throw sorvelin::Error(loginRefused_->message(), loginRefused_->code(), std::move(codes));
            }
        }
        connection.close();
        connection.setServer(xVeritabani.server);
        connection.setDatabase(path);
        connection.setUsername(xVeritabani.username);
        connection.setPassword(xVeritabani.password);
        connection.setPort(xVeritabani.port);
        connection.open();
    } catch (const sorvelin::Error& e) {
        rtn.Error = e.message();
        if (sorvelin::db::IsAttachDropped(e))
            rest(e);
        if (sorvelin::db::IsLoginRefused(e) && !e.hasCode(sorvelin::db::kLoginResting)) {
            std::lock_guard lock(healMutex_);
            loginRefused_ = e;
            loginRetryAt_ = clock_() + kRetryRefusedLoginAfter;
        }
        // The firm database's failures are logged by whoever waits for it (the opening, the healer).
        if (firmDatabase)
            noteError(e);
        else
            qCWarning(lcDb).noquote() << QStringLiteral("Bağlanılamadı: %1: %2")
                                             .arg(describe(path), sorvelin::izleme::DbErrorForLog(e));
    }
    rtn.Status = connection.connected();
    // Only an attach that worked ends a run of drops: a crashed server still restarting refuses the
    // attempts between two crashes, which must not count as a fresh start.
    if (rtn.Status) {
        std::lock_guard lock(healMutex_);
        droppedSinceConnected_ = 0;
    }
    if (!firmDatabase) {
        if (rtn.Status)
            qCInfo(lcDb).noquote() << QStringLiteral("Veritabanına bağlanıldı: %1").arg(describe(path));
        return rtn;
    }

    std::optional<double> reconnectSeconds;
    {
        std::lock_guard lock(healMutex_);
        if (rtn.Status) {
            everConnected_ = true;
            if (std::exchange(lossPending_, false))
                reconnectSeconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - lostAt_).count();
        }
    }
    if (rtn.Status && reconnectSeconds)
        qCInfo(lcDb).noquote() << QStringLiteral("Veritabanı bağlantısı yeniden kuruldu: %1 (%2 sn sonra)")
                                      .arg(describe(path))
                                      .arg(*reconnectSeconds, 0, 'f', 1);
    else if (rtn.Status)
        qCInfo(lcDb).noquote() << QStringLiteral("Veritabanına bağlanıldı: %1").arg(describe(path));
    Q_EMIT connectedChanged(rtn.Status);
    if (reconnectSeconds)
        Q_EMIT reconnected(*reconnectSeconds);
    return rtn;
}

void TDM::rest(const sorvelin::Error& why)
{
    std::chrono::seconds length;
    {
        std::lock_guard lock(healMutex_);
        const auto now = clock_();
        // Both connects of the opening may meet the same crash; one line says it.
        if (restUntil_ && now < *restUntil_)
            return;
        length = ++droppedSinceConnected_ > 1 ? kRestAfterDroppedAttach : kRestAfterFirstDroppedAttach;
        restLength_ = length;
        restUntil_ = now + length;
    }
    qCWarning(lcDb).noquote() << QStringLiteral("Sunucu bağlanırken bağlantıyı kesti (çökmüş olabilir); %1 sn "
                                                "yeniden bağlanılmayacak: %2")
                                     .arg(length.count())
                                     .arg(sorvelin::izleme::DbErrorForLog(why));
}

TRtn TDM::Connect_DB()
{
    return connect(Connection1, databasePath(xVeritabani.veritabaniadi + QStringLiteral(".FDB")));
}

TRtn TDM::Connect_MAIN()
{
    if (!attachFirms_) {
        ConnectionF.close();
        TRtn rtn;
        ClearRtn(rtn);
        return rtn;
    }
    return connect(ConnectionF, databasePath(QStringLiteral("FIRMALAR.FDB")));
}

void TDM::startConnecting()
{
    awaitConnects();
    // The opening waits for this attach; the scan's statement is prepared once the window is ready
    // (prepareScanStatement), so its round trip is not on the way to Ready. Reconnects prepare it at once.
    // The headings' statement, and with it the transaction, are what the opening needs next: on a fast
    // link this attach ends inside the opening's 100 ms, and so do they.
    Connection1.prepareOnNextOpenInstead({sorvelin::PriceHeadingsSql()});
    connectStarted_ = true;
    connectFailure_ = nullptr;
    connectsRunning_ = true;
    connecting_ = std::thread([this] {
        try {
            connectBothNow();
        } catch (...) {
            connectFailure_ = std::current_exception();
        }
        connectsRunning_ = false;
        // The opening sleeps in the event loop until then; this event wakes it.
        QMetaObject::invokeMethod(this, [] {}, Qt::QueuedConnection);
    });
}

void TDM::prepareScanStatement()
{
    if (ensureConnected(std::chrono::milliseconds(0)))
        Connection1.prepareNow();
}

bool TDM::connectsDone() const noexcept
{
    return !connectsRunning_;
}

void TDM::noteError(const sorvelin::Error& error)
{
    std::lock_guard lock(healMutex_);
    lastError_ = error;
}

sorvelin::Error TDM::lastError() const
{
    std::lock_guard lock(healMutex_);
    return lastError_;
}

bool TDM::healing() const
{
    std::lock_guard lock(healMutex_);
    return healing_;
}

void TDM::startHealing()
{
    bool lost = false;
    {
        std::lock_guard lock(healMutex_);
        // A stopping station has not lost its link: it let go of it.
        if (healing_ || stopHealer_)
            return;
        healing_ = true;
        healNow_ = true;
        // After a failed opening nothing was lost: the opening has logged why it could not connect.
        lost = everConnected_ && !lossPending_;
        if (lost) {
            lossPending_ = true;
            lostAt_ = std::chrono::steady_clock::now();
        }
        healErrorLogged_ = sorvelin::izleme::DbErrorForLog(lastError_);
        if (lost)
            qCWarning(lcDb).noquote() << QStringLiteral("Veritabanı bağlantısı koptu: %1").arg(healErrorLogged_);
        if (!healer_.joinable())
            healer_ = std::thread([this] { healLoop(); });
        healWake_.notify_all();
    }
    if (lost)
        Q_EMIT connectedChanged(false);
}

bool TDM::ensureConnected(std::chrono::milliseconds wait)
{
    if (!connectsDone())
        return false;
    if (xVeritabani.datayolu.isEmpty()) {
        noteError(sorvelin::Error(QStringLiteral("Veritabanı seçimi yapılmamıştır."), sorvelin::db::kNotConnected));
        return false;
    }
    std::unique_lock lock(healMutex_);
    if (stopHealer_)
        return false;
    if (!healing_) {
        if (Connection1.connected())
            return true;
        // Lost since the last call: the window's thread does not attach, the healer does.
        lock.unlock();
        startHealing();
        lock.lock();
    }
    healNow_ = true;
    healWake_.notify_all();
    // The attempt asked for is the next one to begin; one already running began too early to count.
    const quint64 asked = healStarted_ + 1;
    healDone_.wait_for(lock, wait, [&] { return !healing_ || healAttempts_ >= asked || stopHealer_; });
    return !healing_;
}

// The only place Connection1 is attached once the opening is over. While healing_ holds, the window's
// thread keeps its hands off Connection1 (ensureConnected says no), so the two never share it.
void TDM::healLoop()
{
    using namespace std::chrono_literals;
    std::unique_lock lock(healMutex_);
    std::chrono::milliseconds fixed = 1s;
    std::chrono::milliseconds pause = 1s;
    int failures = 0;
    while (!stopHealer_) {
        if (!healing_) {
            fixed = 1s;
            pause = 1s;
            failures = 0;
            healWake_.wait(lock);
            continue;
        }
        if (!healNow_) {
            healWake_.wait_for(lock, pause, [&] { return healNow_ || stopHealer_; });
            if (stopHealer_)
                break;
        }
        healNow_ = false;
        ++healStarted_;
        lock.unlock();
        const TRtn rtn = Connect_DB();
        lock.lock();
        ++healAttempts_;
        if (rtn.Status) {
            healing_ = false;
            QMetaObject::invokeMethod(this, &TDM::connectionRestored, Qt::QueuedConnection);
            QMetaObject::invokeMethod(this, [this] { Q_EMIT reconnectAttemptEnded(true); }, Qt::QueuedConnection);
        } else {
            QMetaObject::invokeMethod(this, [this] { Q_EMIT reconnectAttemptEnded(false); }, Qt::QueuedConnection);
            fixed = std::min<std::chrono::milliseconds>(fixed * 2, 10s);
            pause = nextPause(fixed, ++failures);
            const QString why = sorvelin::izleme::DbErrorForLog(lastError_);
            if (why != healErrorLogged_) {
                healErrorLogged_ = why;
                qCWarning(lcDb).noquote() << QStringLiteral("Yeniden bağlanılamadı: %1").arg(why);
            }
        }
        healDone_.notify_all();
    }
}

void TDM::awaitConnects() noexcept
{
    if (connecting_.joinable())
        connecting_.join();
}

void TDM::connectBoth()
{
    if (connectStarted_) {
        connectStarted_ = false;
        awaitConnects();
        if (connectFailure_)
            std::rethrow_exception(std::exchange(connectFailure_, nullptr));
        return;
    }
    connectBothNow();
}

void TDM::connectBothNow()
{
    if (!attachFirms_) {
        Connect_DB();
        sorvelin::MarkStart("firma veritabanı bağlandı");
        return;
    }
    // Nothing reads the firms database's result, and the two connections share nothing.
    std::exception_ptr failure;
    std::thread firms([this, &failure] {
        try {
            Connect_MAIN();
            sorvelin::MarkStart("FIRMALAR bağlandı");
        } catch (...) {
            failure = std::current_exception();
        }
    });
    try {
        Connect_DB();
        sorvelin::MarkStart("firma veritabanı bağlandı");
    } catch (...) {
        firms.join();
        throw;
    }
    firms.join();
    if (failure)
        std::rethrow_exception(failure);
}

#include "moc_DataModule.cpp"
