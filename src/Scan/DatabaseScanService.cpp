// SPDX-License-Identifier: MIT
#include "uSabitTanim/TeraziFile.h"
#include "Scan/DatabaseScanService.h"

#include "DataModule/DataModule.h"
#include "DataModule/ProductLookup.h"
#include "uSabitTanim/PriceHeadings.h"
#include "Izleme/Journal.h"
#include "platform/Database.h"
#include "platform/DatabaseErrors.h"
#include "core/Error.h"
#include "platform/Query.h"
#include "uSabitTanim/Settings.h"

#include <algorithm>
#include <utility>

namespace sorvelin {

namespace {

using Result = ScanResult;

double secondsOf(const QElapsedTimer& took)
{
    return static_cast<double>(took.nsecsElapsed()) / 1e9;
}

} // namespace

DatabaseScanService::DatabaseScanService(TDM& dm, QObject* parent) : ScanService(parent), dm_(dm)
{
    // A settings file the reader refuses leaves labels off and two decimals; the opening says what is
    // wrong with it.
    try {
        scales_ = terazi::ReadTeraziSettings();
        rules_.decimals = std::max(ReadIntSetting(kSettingsBaseName, QStringLiteral("OndalikHane"),
                                                  QStringLiteral("fiyathanesi"), 2, 0),
                                   0);
        rules_.campaignRow = ReadCampaignRow();
    } catch (const Error&) {
    }
    rules_.mask = PriceMask(rules_.decimals);

    int checkSeconds = 0;
    try {
        checkSeconds = std::clamp(ReadIntSetting(kSettingsBaseName, kDatabaseSection, QStringLiteral("yoklama"), 0, 0),
                                  0, kMaxLinkCheckSeconds);
    } catch (const Error&) {
    }
    if (checkSeconds > 0) {
        linkCheck_.setInterval(checkSeconds * 1000);
        connect(&linkCheck_, &QTimer::timeout, this, &DatabaseScanService::checkLink);
        connect(&dm_, &TDM::connectionRestored, &linkCheck_, qOverload<>(&QTimer::start));
    }

    noticeTimer_.setSingleShot(true);
    noticeTimer_.setInterval(kNoticeAfter);
    connect(&noticeTimer_, &QTimer::timeout, this, &DatabaseScanService::giveNotice);
    connect(&dm_, &TDM::connectionRestored, this, &ScanService::restored);
    connect(&dm_, &TDM::reconnectAttemptEnded, this, &DatabaseScanService::reconnectEnded);
}

bool DatabaseScanService::hasDataFolder() const
{
    return !dm_.veritabani().datayolu.isEmpty();
}

void DatabaseScanService::beginConnecting()
{
    // Without a data folder the opening connects nothing.
    if (!dm_.connectsStarted() && hasDataFolder())
        dm_.startConnecting();
}

bool DatabaseScanService::connectsDone() const
{
    return dm_.connectsDone();
}

OpeningOutcome DatabaseScanService::finishConnecting()
{
    // Their results are not needed: whether the firm database is open is what counts.
    dm_.connectBoth();
    if (dm_.firmDatabase().connected()) {
        if (linkCheck_.interval() > 0)
            linkCheck_.start();
        return {true, QString(), false};
    }
    const Error why = dm_.lastError();
    qCWarning(lcDb).noquote() << izleme::DbErrorForLog(why);
    OpeningOutcome outcome;
    outcome.message = QStringLiteral("Veritabanı bağlantısı yapılamadı.");
    // What someone must correct is said on a second line, as the band says it.
    if (why.hasCode(db::kRefusedSetting) || db::IsLoginRefused(why) || db::IsEncryptionRefused(why) ||
        db::IsHostUnknown(why))
        outcome.message += u'\n' + db::ProblemText(why);
    // A server that is not up yet (a shop PC booting faster after a power cut) is waited for.
    if (db::IsLinkLost(why)) {
        outcome.waitingForServer = true;
        dm_.startHealing();
    }
    return outcome;
}

const TFiyatBasGos& DatabaseScanService::loadHeadings()
{
    TFiyatBasGos headings;
    LoadPriceHeadings(headings, dm_.firmDatabase());
    rules_.headings = headings;
    return rules_.headings;
}

void DatabaseScanService::prepare()
{
    dm_.prepareScanStatement();
}

void DatabaseScanService::checkLink()
{
    // Only an idle, connected station asks; a healing one is at it already.
    if (!waiting_.empty() || dm_.healing() || !dm_.ensureConnected(std::chrono::milliseconds(0)))
        return;
    try {
        db::Query query(dm_.firmDatabase());
        query.setSql(QStringLiteral("SELECT 1 AS X FROM RDB$DATABASE"));
        query.open();
        query.close();
    } catch (const Error& e) {
        if (!db::IsLinkLost(e))
            return;
        dm_.noteError(e);
        dm_.startHealing();
        ScanAnswer answer;
        answer.kind = ScanAnswer::Kind::Unavailable;
        answer.problem = db::ProblemText(e);
        Q_EMIT answered(answer);
    }
}

void DatabaseScanService::scan(const QString& code)
{
    // A scan shows the link is in use; the idle check waits for the next idle spell.
    if (linkCheck_.interval() > 0 && linkCheck_.isActive())
        linkCheck_.start();
    Scan scan{code, {}, false};
    scan.took.start();
    // Behind a scan that waits, so answers keep the scans' order.
    if (!waiting_.empty()) {
        waiting_.push_back(std::move(scan));
        return;
    }
    run(std::move(scan));
}

// Each call on the firm database is bounded, and the window's thread never attaches: when the link is
// down the healer reconnects, and the scan waits for that attempt without holding the window.
void DatabaseScanService::run(Scan scan)
{
    try {
        if (dm_.ensureConnected(std::chrono::milliseconds(0))) {
            const std::optional<FoundScan> found = FindScan(scan.code, scales_, [this](const QString& code) {
                return LookupProduct(dm_.firmDatabase(), code);
            });
            ScanAnswer answer;
            answer.code = scan.code;
            answer.kind = found ? ScanAnswer::Kind::Found : ScanAnswer::Kind::NotFound;
            if (found)
                answer.product = MakeProductView(scan.code, *found, rules_);
            Q_EMIT scanFinished(scan.code, found ? Result::Found : Result::NotFound, secondsOf(scan.took));
            Q_EMIT answered(answer);
            return;
        }
    } catch (const Error& e) {
        if (!db::IsLinkLost(e)) {
            fail(scan, e);
            return;
        }
        // A server restarted since the last scan: the link is made again at once, and this scan is
        // answered when that attempt ends. Asking again starts the healer and wakes it.
        dm_.noteError(e);
        dm_.ensureConnected(std::chrono::milliseconds(0));
    }
    if (!dm_.healing()) {
        fail(scan, dm_.lastError());
        return;
    }
    waiting_.push_back(std::move(scan));
    if (!noticeTimer_.isActive())
        noticeTimer_.start();
}

void DatabaseScanService::fail(const Scan& scan, const Error& error)
{
    qCWarning(lcDb).noquote() << izleme::DbErrorForLog(error);
    Q_EMIT scanFinished(scan.code, Result::Error, secondsOf(scan.took));
    ScanAnswer answer;
    answer.kind = ScanAnswer::Kind::Unavailable;
    answer.code = scan.code;
    answer.problem = db::ProblemText(error);
    Q_EMIT answered(answer);
}

void DatabaseScanService::giveNotice()
{
    const QString problem = db::ProblemText(dm_.lastError());
    for (Scan& scan : waiting_) {
        if (scan.noticeGiven)
            continue;
        scan.noticeGiven = true;
        ScanAnswer answer;
        answer.kind = ScanAnswer::Kind::Unavailable;
        answer.code = scan.code;
        answer.problem = problem;
        Q_EMIT answered(answer);
    }
}

void DatabaseScanService::reconnectEnded(bool connected)
{
    noticeTimer_.stop();
    std::deque<Scan> scans = std::exchange(waiting_, {});
    const Error why = dm_.lastError();
    for (Scan& scan : scans) {
        // A scan that meets a lost link again waits once more, and the ones after it behind it.
        if (connected && waiting_.empty())
            run(std::move(scan));
        else if (connected)
            waiting_.push_back(std::move(scan));
        else
            fail(scan, why);
    }
}

} // namespace sorvelin

#include "moc_DatabaseScanService.cpp"
