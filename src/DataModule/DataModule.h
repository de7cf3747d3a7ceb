// SPDX-License-Identifier: MIT
// The data module: connection settings and the two connections, to the firm database and to
// FIRMALAR.FDB.
#pragma once

#include "core/DatabaseSettings.h"

#include "DataModule/RetryPause.h"
#include "core/Version.h"
#include "platform/Database.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <memory>
#include <thread>

struct TVeritabani {
    QString server;
    QString datayolu;
    QString username;
    QString password;
    qint32 port = 0;
    QString veritabaniadi;
};

struct TRtn {
    bool Status = false;
    QString Error;
    qint32 ValueInt = 0;
    QString ValueStr;
    std::shared_ptr<QJsonObject> ValueJS = std::make_shared<QJsonObject>();
};

void ClearRtn(TRtn& rtn);

namespace sorvelin {

// The database password used when the settings file gives none; a build setting.
QString FallbackPassword();

} // namespace sorvelin

class TDM : public QObject {
    Q_OBJECT
public:
    // The station's data module over the settings the entry read once: [DatabaseName], and [genel]'s
    // regional check. The entry makes the one data module of the process and hands it to the forms.
    TDM(const sorvelin::DatabaseSettings& settings, bool regionalCheck, QObject* parent = nullptr);
    // Reads its settings from the file as it is now; an error there goes to the default error handler
    // and the module is still created (as the toolkit's data modules are). Tests and tools make theirs so.
    explicit TDM(QObject* parent = nullptr);
    ~TDM() override;

    void DataModuleCreate(const sorvelin::DatabaseSettings& settings, bool regionalCheck);

private:
    void setUpConnections();

public:
    TRtn Connect_DB();
    TRtn Connect_MAIN();
    // Connect_MAIN and Connect_DB, the first on a thread of its own while the second runs, so their
    // round trips do not add up on a slow link; returns when both have ended. When startConnecting()
    // began them, this waits for those instead of connecting again.
    void connectBoth();
    // Begins connectBoth on a thread, so the connects go on while the window paints and waits for its
    // opening. Nothing may use the connections until awaitConnects() or connectBoth() returns. Their end
    // posts an event to this object's thread, waking a loop that waits for events.
    void startConnecting();
    // Waits for connects that startConnecting() began; returns at once when none runs.
    void awaitConnects() noexcept;
    // False while connects that startConnecting() began are still running.
    bool connectsDone() const noexcept;
    // Prepares the scan's statement on Connection1 when it is not prepared yet; the opening calls it once
    // the window is ready, so the first scan costs one round trip.
    void prepareScanStatement();
    // True from startConnecting() until connectBoth() has taken its outcome.
    bool connectsStarted() const noexcept { return connectStarted_; }

    // From any thread: the healer and the connects end at once, a call in flight on either connection
    // is cut (its socket shut down; the server frees the attachment), and nothing more is asked of the
    // server. The destructor begins with it, so closing a data module never waits on the server.
    void stop() noexcept;
    // [DatabaseName] firmalar: whether FIRMALAR.FDB is attached beside the firm database (the default).
    // Nothing queries it; with firmalar=H a station costs the server one attachment instead of two.
    bool attachesFirms() const { return attachFirms_; }

    // Keeping the firm database connected through network and server trouble. The window's thread never
    // attaches Connection1 itself once the opening has connected: a background thread does, so a server
    // that cannot be reached costs the window a bounded wait, never a freeze.
    //
    // True when Connection1 is connected and no reconnect is under way; otherwise asks the background
    // thread to connect it now and waits up to `wait` for the outcome. Only when this returns true may
    // the caller use Connection1.
    bool ensureConnected(std::chrono::milliseconds wait);
    // After a lost link or a failed opening: reconnect in the background, retrying with growing pauses
    // (2, 4, 8, then every 10 s; with dagitikdeneme=E each pause drawn at random below 2, 4, then 5 s)
    // until it works; connectionRestored() follows.
    void startHealing();
    bool healing() const;
    // The error of the last failed connect of Connection1, or of the last lost link.
    sorvelin::Error lastError() const;
    void noteError(const sorvelin::Error& error);

    // The firm database, where every query runs: for the layers above on the window's thread, and only
    // after ensureConnected() said yes (or, in the opening, once the connects have ended). The healer
    // owns it while it reconnects.
    sorvelin::db::Connection& firmDatabase() { return Connection1; }
    const sorvelin::db::Connection& firmDatabase() const { return Connection1; }
    // FIRMALAR.FDB; nothing queries it, and with firmalar=H it stays closed.
    const sorvelin::db::Connection& firmsDatabase() const { return ConnectionF; }

    const TVeritabani& veritabani() const { return xVeritabani; }

    // A server that drops the link while the station attaches (one that crashed on what it was sent) is
    // not asked again for this long, whatever asks: the opening, the healer or a scan. A station whose
    // settings crash the server can then never crash it in a loop.
    static constexpr std::chrono::seconds kRestAfterDroppedAttach{60};
    // A server still starting after a restart may drop one attach too: the first drop since the last
    // attach that worked rests this long only; from the next drop on, the minute.
    static constexpr std::chrono::seconds kRestAfterFirstDroppedAttach{5};
    // The clock the rest is measured by; tests hand in one they move by hand.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    void setClock(Clock clock);

    // A refused login is tried again no sooner than this, whatever asks: a server may lock the account or
    // fill its log with a station that keeps knocking with a wrong password.
    static constexpr std::chrono::seconds kRetryRefusedLoginAfter{60};
    // Where the spread pauses draw from; tests hand in a seeded source.
    void setRandomSource(sorvelin::RandomSource source);
    // [DatabaseName] dagitikdeneme=E: the healer's pauses are spread at random.
    bool spreadsRetries() const { return spreadRetries_; }

private:
    sorvelin::db::Connection Connection1;
    sorvelin::db::Connection ConnectionF;

    TRtn connect(sorvelin::db::Connection& connection, const QString& databasePath);
    QString describe(const QString& databasePath) const;
    QString databasePath(const QString& fileName) const;

    void connectBothNow();
    // Starts the rest after a dropped attach.
    void rest(const sorvelin::Error& why);

    void healLoop();

    TVeritabani xVeritabani;
    std::atomic<bool> connectsRunning_{false};
    std::thread connecting_;
    bool connectStarted_ = false; // begun by startConnecting and not yet taken by connectBoth
    std::exception_ptr connectFailure_;

    mutable std::mutex healMutex_;
    std::condition_variable healWake_;
    std::condition_variable healDone_;
    std::thread healer_;
    bool healing_ = false;       // from startHealing until the healer has connected
    bool healNow_ = false;       // a waiting caller wants an attempt without the pause
    bool stopHealer_ = false;
    quint64 healStarted_ = 0;    // attempts begun and ended, so a waiter knows when the attempt it
    quint64 healAttempts_ = 0;   // asked for has its outcome
    sorvelin::Error lastError_{QString()};
    bool everConnected_ = false;  // Connection1 was connected once, so a later heal is a reconnect
    bool lossPending_ = false;    // a lost link is being healed; the next connect is its reconnect
    std::chrono::steady_clock::time_point lostAt_;
    QString healErrorLogged_;     // a server down for hours is one line, not one per retry
    Clock clock_ = [] { return std::chrono::steady_clock::now(); };
    std::optional<std::chrono::steady_clock::time_point> restUntil_; // no attach before this
    std::chrono::seconds restLength_{0};
    int droppedSinceConnected_ = 0; // attaches dropped since the last one that worked
    std::optional<std::chrono::steady_clock::time_point> loginRetryAt_; // no login before this
    std::optional<sorvelin::Error> loginRefused_; // the server's refusal, told to whoever asks meanwhile
    bool spreadRetries_ = false;
    bool attachFirms_ = true;
    sorvelin::RandomSource random_ = sorvelin::SeededRandomSource();
    std::chrono::milliseconds nextPause(std::chrono::milliseconds fixed, int failures);

Q_SIGNALS:
    // Connection1 is connected again after startHealing(); delivered on the data module's thread.
    void connectionRestored();
    // A reconnect attempt of the healer has ended, connected or not; queued to the data module's thread,
    // after connectionRestored() when it connected.
    void reconnectAttemptEnded(bool connected);
    // Connection1's state as the station last learned it: after each connect or failed connect, and when
    // a lost link is noticed. From whichever thread learned it.
    void connectedChanged(bool connected);
    // Connection1 is connected again after a lost link (not after a failed opening); seconds since the
    // loss was noticed. From the healer's thread.
    void reconnected(double seconds);
};
