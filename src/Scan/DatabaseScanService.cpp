// SPDX-License-Identifier: MIT
#include "Scan/DatabaseScanService.h"

#include "core/DatabaseSettings.h"
#include "core/LastKnownPrices.h"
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
    headingsLoaded_ = true;
    if (lastKnown_)
        lastKnown_->setHeadings(rules_.headings);
    return rules_.headings;
}

void DatabaseScanService::keepLastKnown(LastKnownPrices* store)
{
    lastKnown_ = store;
    if (lastKnown_ && headingsLoaded_)
        lastKnown_->setHeadings(rules_.headings);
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
                FindScan(scan.code, scales_, [this](const QString& code) { return find(code); });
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

// The store's answer, kept for a scan it cannot answer later.
std::optional<ProductRecord> DatabaseScanService::find(const QString& code)
{
    std::optional<ProductRecord> record = products_.find(code);
    if (lastKnown_)
        lastKnown_->answered(code, record);
    return record;
}

void DatabaseScanService::fail(const Scan& scan, const Error& error)
{
    qCWarning(lcDb).noquote() << izleme::DbErrorForLog(error);
    const ScanAnswer answer = unavailable(scan.code, error);
    Q_EMIT scanFinished(scan.code, answer.kind == ScanAnswer::Kind::LastKnown ? Result::LastKnown : Result::Error,
                        secondsOf(scan.took));
    Q_EMIT answered(answer);
}

// Why the database could not answer code; when the link is what failed, the product as this station
// last read it within the hours, by the rules a live answer is shown by. A server that answers with an
// error of its own (a table missing, a login refused) is not a lost link: someone must mend it.
ScanAnswer DatabaseScanService::unavailable(const QString& code, const Error& why) const
{
    ScanAnswer answer;
    answer.kind = ScanAnswer::Kind::Unavailable;
    answer.code = code;
    answer.problem = db::ProblemText(why);
    if (!lastKnown_ || code.isEmpty() || !db::IsLinkLost(why))
        return answer;
    // A station that has not reached its server since it started shows them under the headings they
    // were read under.
    ViewRules rules = rules_;
    if (!headingsLoaded_) {
        if (!lastKnown_->headings())
            return answer;
        rules.headings = *lastKnown_->headings();
    }
    QDateTime readAt;
    const std::optional<FoundScan> found =
        FindScan(code, scales_, [this, &readAt](const QString& asked) -> std::optional<ProductRecord> {
            std::optional<LastKnownPrices::Entry> entry = lastKnown_->find(asked);
            if (!entry)
                return std::nullopt;
            readAt = entry->readAt;
            return std::move(entry->record);
        });
    if (!found)
        return answer;
    answer.kind = ScanAnswer::Kind::LastKnown;
    answer.product = MakeProductView(code, *found, rules);
    answer.readAt = readAt;
    return answer;
}

void DatabaseScanService::giveNotice()
{
    const Error why = link_.lastError();
    for (Scan& scan : waiting_) {
        if (scan.noticeGiven)
            continue;
        scan.noticeGiven = true;
        Q_EMIT answered(unavailable(scan.code, why));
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
