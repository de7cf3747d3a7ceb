// SPDX-License-Identifier: MIT
#include "Scan/DatabaseScanService.h"

#include "core/DatabaseSettings.h"
#include "core/PriceSettings.h"
#include "Izleme/Journal.h"
#include "platform/DatabaseErrors.h"
#include "core/Error.h"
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

ScanSettings ScanSettingsFrom(const SettingsFile& file)
{
    ScanSettings settings;
    settings.prices = PriceSettingsFrom(file.section(kDecimalsSection), file.section(kHeadingsSection));
    settings.scales = terazi::TeraziSettingsFrom(file.section(terazi::kTeraziSection));
    settings.linkCheckSeconds = DatabaseSettingsFrom(file.section(kDatabaseSection)).yoklama;
    return settings;
}

ScanSettings ReadScanSettings()
{
    // A settings file the reader refuses leaves labels off and two decimals; the opening says what is
    // wrong with it.
    try {
        return ScanSettingsFrom(SettingsFile::Read());
    } catch (const Error&) {
        return {};
    }
}

DatabaseScanService::DatabaseScanService(ShopLink& link, ProductSource& products, HeadingsSource& headings,
                                         const ScanSettings& settings, QObject* parent)
    : ScanService(parent), link_(link), products_(products), headingsSource_(headings),
      scales_(settings.scales), prices_(settings.prices)
{
    rules_.decimals = prices_.decimals;
    rules_.campaignRow = prices_.campaignRow;
    rules_.unitPrices = prices_.unitPrices;
    rules_.mask = PriceMask(rules_.decimals);

    if (settings.linkCheckSeconds > 0) {
        linkCheck_.setInterval(settings.linkCheckSeconds * 1000);
        connect(&linkCheck_, &QTimer::timeout, this, &DatabaseScanService::checkLink);
        connect(&link_, &ShopLink::restored, &linkCheck_, qOverload<>(&QTimer::start));
    }

    noticeTimer_.setSingleShot(true);
    noticeTimer_.setInterval(kNoticeAfter);
    connect(&noticeTimer_, &QTimer::timeout, this, &DatabaseScanService::giveNotice);
    connect(&link_, &ShopLink::restored, this, &ScanService::restored);
    connect(&link_, &ShopLink::attemptEnded, this, &DatabaseScanService::reconnectEnded);
}

bool DatabaseScanService::hasDataFolder() const
{
    return link_.hasDataFolder();
}

void DatabaseScanService::beginConnecting()
{
    // Without a data folder the opening connects nothing.
    if (hasDataFolder())
        link_.startConnecting();
}

bool DatabaseScanService::connectsDone() const
{
    return link_.connectsDone();
}

OpeningOutcome DatabaseScanService::finishConnecting()
{
    if (link_.finishConnecting()) {
        if (linkCheck_.interval() > 0)
            linkCheck_.start();
        return {true, QString(), false};
    }
    const Error why = link_.lastError();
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
        link_.startHealing();
    }
    return outcome;
}

const TFiyatBasGos& DatabaseScanService::loadHeadings()
{
    // Right after the opening: the link is open, and a closed one fails the load with its own error.
    rules_.headings = headingsSource_.loadHeadings(std::chrono::milliseconds(0), prices_);
    return rules_.headings;
}

void DatabaseScanService::prepare()
{
    link_.prepare();
}

void DatabaseScanService::checkLink()
{
    // Only an idle, connected station asks; a healing one is at it already.
    if (!waiting_.empty() || link_.healing() || !link_.usable())
        return;
    try {
        link_.ping();
    } catch (const Error& e) {
        if (!db::IsLinkLost(e))
            return;
        link_.noteError(e);
        link_.startHealing();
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
        if (link_.usable()) {
            const std::optional<FoundScan> found =
                FindScan(scan.code, scales_, [this](const QString& code) { return products_.find(code); });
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
        link_.noteError(e);
        link_.usable();
    }
    if (!link_.healing()) {
        fail(scan, link_.lastError());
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
    const QString problem = db::ProblemText(link_.lastError());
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
    const Error why = link_.lastError();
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
