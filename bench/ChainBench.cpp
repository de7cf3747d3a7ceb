// SPDX-License-Identifier: MIT
// A chain on one server: N stations in one process, each with its own data module, its two attachments,
// its healer and the scan service the window runs (no windows), scanning known and unknown codes at a
// given total rate against one private server on 127.0.0.1. Prints what the server pays per station and
// what a server restart costs, in scripts/bench.sh's `key=value` lines.
#include "DataModule/DataModule.h"
#include "DataModule/TdmShop.h"
#include "Izleme/Metrics.h"
#include "LatencyStats.h"
#include "Scan/DatabaseScanService.h"
#include "platform/Connection.h"
#include "core/Error.h"
#include "platform/Query.h"
#include "uSabitTanim/Settings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace {

using Clock = std::chrono::steady_clock;
using sorvelin::izleme::Metrics;

std::atomic<int> g_rests{0};
std::atomic<int> g_loginRefusals{0};
std::atomic<int> g_shortRests{0};

struct Options {
    QString host = QStringLiteral("127.0.0.1");
    int port = 0;
    QString user = QStringLiteral("SYSDBA");
    QString passwordFile;
    QString folder;
    QString name = QStringLiteral("FIRMA1");
    QString fbDir;        // the private server's folder (its pid file), for its memory and its restart
    QString fbServer;     // scripts/fbserver.sh, which starts it again on the same port
    int stations = 500;
    double rate = 50;     // scans per second, all stations together
    double seconds = 20;  // of steady scanning
    double downSeconds = 6;
    double unknownShare = 0.1;
    bool spread = true;   // dagitikdeneme=E
    int restarts = 5;
    unsigned seed = 1;
};

[[noreturn]] void fail(const QString& why)
{
    throw sorvelin::Error(why);
}

Options parse(const QStringList& args)
{
    Options o;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const auto value = [&]() -> QString {
            if (i + 1 >= args.size())
                fail(a + QStringLiteral(" needs a value"));
            return args[++i];
        };
        if (a == QLatin1String("--host")) o.host = value();
        else if (a == QLatin1String("--port")) o.port = value().toInt();
        else if (a == QLatin1String("--user")) o.user = value();
        else if (a == QLatin1String("--password-file")) o.passwordFile = value();
        else if (a == QLatin1String("--folder")) o.folder = value();
        else if (a == QLatin1String("--name")) o.name = value();
        else if (a == QLatin1String("--fb-dir")) o.fbDir = value();
        else if (a == QLatin1String("--fbserver")) o.fbServer = value();
        else if (a == QLatin1String("--stations")) o.stations = value().toInt();
        else if (a == QLatin1String("--rate")) o.rate = value().toDouble();
        else if (a == QLatin1String("--seconds")) o.seconds = value().toDouble();
        else if (a == QLatin1String("--down-seconds")) o.downSeconds = value().toDouble();
        else if (a == QLatin1String("--fixed-retries")) o.spread = false;
        else if (a == QLatin1String("--seed")) o.seed = value().toUInt();
        else if (a == QLatin1String("--restarts")) o.restarts = value().toInt();
        else fail(QStringLiteral("unknown argument: ") + a);
    }
    if (o.port <= 0 || o.passwordFile.isEmpty() || o.folder.isEmpty() || o.fbDir.isEmpty() || o.fbServer.isEmpty())
        fail(QStringLiteral("usage: sorvelin_bench_chain --port P --password-file F --folder DIR --fb-dir DIR "
                            "--fbserver SCRIPT [--stations N] [--rate SCANS_PER_S] [--seconds S] "
                            "[--down-seconds S] [--fixed-retries] [--seed S] [--restarts N]"));
    if (o.stations < 2 || o.rate <= 0 || o.seconds <= 0 || o.downSeconds <= 0 || o.restarts < 1)
        fail(QStringLiteral("--stations (2 or more), --rate, --seconds, --down-seconds and --restarts must be "
                            "positive"));
    return o;
}

QString readPassword(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read ") + path);
    return QString::fromUtf8(file.readLine()).trimmed();
}

// VmRSS of a process in KiB; 0 when it cannot be read.
long long residentKiBOf(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

qint64 serverPid(const Options& o)
{
    QFile file(o.fbDir + QStringLiteral("/pid"));
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("no pid file in ") + o.fbDir);
    return file.readAll().trimmed().toLongLong();
}

// The stations' attachments as the server counts them: every remote attachment to the two databases
// but the counting ones.
class AttachmentCounter {
public:
    AttachmentCounter(const Options& o, const QString& password)
    {
        for (const QString& file : {o.name + QStringLiteral(".FDB"), QStringLiteral("FIRMALAR.FDB")}) {
            auto c = std::make_unique<sorvelin::db::Connection>();
            c->setServer(o.host);
            c->setPort(o.port);
            c->setUsername(o.user);
            c->setPassword(password);
            c->setDatabase(o.folder + u'/' + file);
            c->open();
            connections_.push_back(std::move(c));
        }
    }
    int count()
    {
        int total = 0;
        for (auto& c : connections_) {
            // Monitoring shows a snapshot per transaction: a fresh one each time.
            c->close();
            c->open();
            sorvelin::db::Query q(*c);
            q.setSql(QStringLiteral("SELECT COUNT(*) AS N FROM MON$ATTACHMENTS WHERE MON$REMOTE_PROTOCOL IS NOT "
                                    "NULL AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION"));
            q.open();
            total += static_cast<int>(q.fieldInt(QStringLiteral("N")));
        }
        return total;
    }

private:
    std::vector<std::unique_ptr<sorvelin::db::Connection>> connections_;
};

QStringList knownBarcodes(const Options& o, const QString& password, std::mt19937_64& random)
{
    sorvelin::db::Connection c;
    c.setServer(o.host);
    c.setPort(o.port);
    c.setUsername(o.user);
    c.setPassword(password);
    c.setDatabase(o.folder + u'/' + o.name + QStringLiteral(".FDB"));
    sorvelin::db::Query q(c);
    q.setSql(QStringLiteral("SELECT FIRST 2000 B.BARKOD FROM W_BARKOD B JOIN STOKKART S ON S.ID = B.STOKID"));
    q.open();
    QStringList codes;
    while (!q.isEmpty()) {
        codes << q.fieldText(QStringLiteral("BARKOD"));
        if (!q.next())
            break;
    }
    if (codes.isEmpty())
        fail(QStringLiteral("the shop has no barcodes"));
    std::shuffle(codes.begin(), codes.end(), random);
    return codes;
}

struct Station {
    std::unique_ptr<TDM> dm;
    std::unique_ptr<sorvelin::TdmShop> shop;
    std::unique_ptr<sorvelin::DatabaseScanService> scans;
    // Codes in flight: found or not. A station may have the same code in flight twice (scans wait in order
    // behind a lost link), so each scan has an entry of its own.
    std::multimap<QString, bool> expectFound;
    Clock::time_point backAt{};
    bool back = true;
    bool answeredOnce = false;
};

class Chain {
public:
    Chain(const Options& o, const QString& password, QStringList known)
        : o_(o), password_(password), known_(std::move(known)), random_(o.seed)
    {
    }

    // Makes and opens the stations count..n, a batch at a time, as stations of a chain start apart.
    void grow(int n)
    {
        constexpr int batch = 25;
        while (static_cast<int>(stations_.size()) < n) {
            const std::size_t first = stations_.size();
            const std::size_t last = std::min<std::size_t>(first + batch, static_cast<std::size_t>(n));
            for (std::size_t i = first; i < last; ++i) {
                auto s = std::make_unique<Station>();
                s->dm = std::make_unique<TDM>();
                s->shop = std::make_unique<sorvelin::TdmShop>(*s->dm);
                s->scans = std::make_unique<sorvelin::DatabaseScanService>(*s->shop, *s->shop, *s->shop, sorvelin::ReadScanSettings());
                wire(*s, i);
                s->scans->beginConnecting();
                stations_.push_back(std::move(s));
            }
            for (std::size_t i = first; i < last; ++i) {
                Station& s = *stations_[i];
                while (!s.scans->connectsDone())
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                const sorvelin::OpeningOutcome outcome = s.scans->finishConnecting();
                if (!outcome.ready)
                    fail(QStringLiteral("station %1 did not open: %2").arg(i).arg(outcome.message));
                s.scans->loadHeadings();
                s.scans->prepare();
            }
        }
    }

    // One scan on a random station, or on the given one.
    void scanOne(std::size_t station, bool known)
    {
        Station& s = *stations_[station];
        const QString code = known ? known_[static_cast<qsizetype>(random_() % static_cast<std::uint64_t>(known_.size()))]
                                   : QStringLiteral("299%1").arg(random_() % 1000000000ULL, 10, 10, QLatin1Char('0'));
        s.expectFound.emplace(code, known);
        s.scans->scan(code);
    }
    // From now on the next scans go to each station in turn, once, before any goes to a random one: every
    // attachment's first run of its statement, which the steady figures leave out.
    void beginFirstRound() { firstRound_ = 0; }
    bool firstRoundAnswered() const
    {
        return firstRound_ >= stations_.size() &&
               std::all_of(stations_.begin(), stations_.end(), [](const auto& s) { return s->answeredOnce; });
    }
    void scanRandom()
    {
        if (firstRound_ < stations_.size()) {
            scanOne(firstRound_++, true);
            return;
        }
        const bool known = std::uniform_real_distribution<double>(0, 1)(random_) >= o_.unknownShare;
        scanOne(static_cast<std::size_t>(random_() % stations_.size()), known);
    }

    std::size_t size() const { return stations_.size(); }
    std::vector<double>& latencies() { return latencies_; }
    // Each station's first answer, also among the above: its statement's first run on a fresh attachment.
    std::vector<double>& firstLatencies() { return firstLatencies_; }
    long long wrong() const { return wrong_; }
    long long errors() const { return errors_; }

    // From now on a station is back once it has answered a known code right.
    void markAllAway()
    {
        for (auto& s : stations_)
            s->back = false;
        away_ = static_cast<int>(stations_.size());
    }
    int away() const { return away_; }
    Clock::time_point lastBack() const
    {
        Clock::time_point last{};
        for (const auto& s : stations_)
            last = std::max(last, s->backAt);
        return last;
    }

    std::vector<Clock::time_point> attempts()
    {
        std::lock_guard lock(attemptsMutex_);
        return attempts_;
    }

    void close() { stations_.clear(); }
    void forgetAttempts()
    {
        std::lock_guard lock(attemptsMutex_);
        attempts_.clear();
    }

private:
    void wire(Station& s, std::size_t index)
    {
        QObject::connect(s.scans.get(), &sorvelin::ScanService::scanFinished, s.scans.get(),
                         [this, &s](const QString& code, Metrics::Result result, double seconds) {
                             const auto flying = s.expectFound.find(code);
                             if (flying == s.expectFound.end())
                                 return; // not one of ours
                             const bool known = flying->second;
                             s.expectFound.erase(flying);
                             if (result == Metrics::Result::Error) {
                                 ++errors_;
                                 return;
                             }
                             if ((result == Metrics::Result::Found) != known)
                                 ++wrong_;
                             latencies_.push_back(seconds * 1000);
                             if (!std::exchange(s.answeredOnce, true))
                                 firstLatencies_.push_back(seconds * 1000);
                             if (!s.back && known && result == Metrics::Result::Found) {
                                 s.back = true;
                                 s.backAt = Clock::now();
                                 --away_;
                             }
                         });
        // Once its link is back a station shows it can answer: the next customer's scan.
        QObject::connect(s.scans.get(), &sorvelin::ScanService::restored, s.scans.get(),
                         [this, index] { scanOne(index, true); });
        // Every connect of the firm database ends here, on the healer's thread: the attempts the server saw.
        QObject::connect(
            s.dm.get(), &TDM::connectedChanged, s.dm.get(),
            [this](bool) {
                std::lock_guard lock(attemptsMutex_);
                attempts_.push_back(Clock::now());
            },
            Qt::DirectConnection);
    }

    const Options& o_;
    QString password_;
    QStringList known_;
    std::mt19937_64 random_;
    std::vector<std::unique_ptr<Station>> stations_;
    std::vector<double> latencies_;
    std::vector<double> firstLatencies_;
    long long wrong_ = 0;
    long long errors_ = 0;
    int away_ = 0;
    std::size_t firstRound_ = SIZE_MAX;
    std::mutex attemptsMutex_;
    std::vector<Clock::time_point> attempts_;
};

// Runs the event loop for the given time, scanning at the rate.
void scanFor(Chain& chain, double rate, double seconds, const std::function<bool()>& until = {})
{
    QTimer tick;
    const double interval = 1000.0 / rate;
    QElapsedTimer clock;
    clock.start();
    long long done = 0;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(std::max(1, static_cast<int>(interval / 2)));
    QEventLoop loop;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const double elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        while (static_cast<double>(done) * interval < elapsed) {
            chain.scanRandom();
            ++done;
        }
        if (elapsed >= seconds * 1000 || (until && until()))
            loop.quit();
    });
    tick.start();
    loop.exec();
}

void waitFor(const std::function<bool()>& condition, double seconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && static_cast<double>(clock.elapsed()) < seconds * 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The stations' settings file, private to the run (it holds the password); firmalar=H without firms.
void writeSettings(const Options& o, const QString& password, bool firms)
{
    QFile settings(SettingsPath(kSettingsBaseName));
    if (!settings.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !settings.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        fail(QStringLiteral("cannot write the stations' settings"));
    settings.write(QStringLiteral("[DatabaseName]\nserver=%1\nport=%2\ndatayolu=%3\nveritabaniadi=%4\n"
                                  "username=%5\npassword=%6\ndagitikdeneme=%7\nfirmalar=%8\n")
                       .arg(o.host)
                       .arg(o.port)
                       .arg(o.folder, o.name, o.user, password, o.spread ? QStringLiteral("E") : QStringLiteral("H"),
                            firms ? QStringLiteral("E") : QStringLiteral("H"))
                       .toUtf8());
}

// scripts/fbserver.sh VERB on the private server ("stop": a clean stop; "restart": on the same port), the
// stations' event loops running meanwhile.
void serverScript(const Options& o, const QString& verb)
{
    QProcess script;
    script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    script.start(o.fbServer, {verb, o.fbDir});
    waitFor([&] { return script.state() == QProcess::NotRunning; }, 60);
    if (script.exitStatus() != QProcess::NormalExit || script.exitCode() != 0)
        fail(QStringLiteral("the server script's %1 failed").arg(verb));
}

// Least-squares slope of y over x.
double slope(const std::vector<std::pair<double, double>>& points)
{
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& [x, y] : points) {
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double n = static_cast<double>(points.size());
    const double d = n * sxx - sx * sx;
    return d == 0 ? 0 : (n * sxy - sx * sy) / d;
}

int run(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The progress lines go out as they are written, also into a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // 500 stations' journals would bury the figures; the figures say what happened.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
        // Counted: how often a station left the server alone for a minute after a dropped attach.
        static const QString minute =
            QStringLiteral("%1 sn yeniden bağlanılmayacak").arg(TDM::kRestAfterDroppedAttach.count());
        if (message.contains(minute))
            ++g_rests;
        else if (message.contains(QStringLiteral("yeniden bağlanılmayacak")))
            ++g_shortRests;
        // A login refused (isc_login) is tried again only after a minute: a server still starting that
        // refused one would keep that station away for as long.
        if (message.contains(QStringLiteral("335544472")))
            ++g_loginRefusals;
    });
    const Options o = parse(QCoreApplication::arguments());
    const QString password = readPassword(o.passwordFile);
    std::mt19937_64 random(o.seed);

    // The stations' settings file, private to this run: it holds the password.
    QTemporaryDir home;
    if (!home.isValid())
        fail(QStringLiteral("no temporary folder"));
    OverrideExecutableFolder(home.path());
    writeSettings(o, password, true);

    const QStringList known = knownBarcodes(o, password, random);
    std::printf("Sorvelin chain benchmark: %d stations on one server, %.0f scans/s in all, %.0f%% unknown codes, "
                "%s retries\n",
                o.stations, o.rate, o.unknownShare * 100, o.spread ? "spread" : "fixed");

    // What the server holds with 0, 100 and all stations attached.
    std::vector<std::pair<double, double>> memory; // attachments, KiB
    auto counter = std::make_unique<AttachmentCounter>(o, password);
    const auto measureServer = [&] {
        const int attachments = counter->count();
        const long long kib = residentKiBOf(serverPid(o));
        memory.emplace_back(attachments, static_cast<double>(kib));
        std::printf("  %d attachments: server resident %.1f MiB\n", attachments, static_cast<double>(kib) / 1024);
        return std::make_pair(attachments, kib);
    };
    Chain chain(o, password, known);
    measureServer();
    for (const int n : {std::min(100, o.stations), o.stations}) {
        if (n <= static_cast<int>(chain.size()))
            continue;
        QElapsedTimer opened;
        opened.start();
        chain.grow(n);
        std::printf("  %d stations open (%.1f s)\n", n, static_cast<double>(opened.elapsed()) / 1000);
        measureServer();
    }
    // Each station's first scan, the first run of its statement on a fresh attachment, is counted apart
    // (chain_first_scan_*): at 50 scans a second most of a 20 s steady phase would otherwise be first scans.
    // Their memory settles once the first scans have run on every attachment.
    chain.beginFirstRound();
    scanFor(chain, o.rate, 600, [&] { return chain.firstRoundAnswered(); });
    chain.latencies().clear();
    scanFor(chain, o.rate, o.seconds);
    const auto [attachments, serverKiB] = measureServer();

    std::vector<double> steady = chain.latencies();
    std::vector<double> first = chain.firstLatencies();
    std::printf("  steady: %zu scans, %lld wrong answers, %lld errors\n", steady.size(), chain.wrong(), chain.errors());

    // The server goes away and comes back, several times and in several ways: killed, stopped cleanly, and
    // stopped for longer than the longest rest between reconnects. Within half a second every station has
    // met it at a scan (all lost it at the same instant, the worst case for the retries).
    counter.reset();
    struct Restart {
        const char* how;
        bool kill;
        double downSeconds;
    };
    const double longDown = std::max(o.downSeconds, 12.0); // the fixed schedule's longest rest is 10 s
    const Restart kinds[] = {{"killed", true, o.downSeconds},
                             {"stopped", false, o.downSeconds},
                             {"killed, down long", true, longDown},
                             {"stopped, down long", false, longDown},
                             {"killed", true, o.downSeconds}};
    int restarts = 0;
    double worstBack = 0;
    int leftOut = 0;  // stations not back after one restart, at worst
    int peak = 0;     // attempts in any 100 ms after a return, at worst
    for (int r = 0; r < o.restarts; ++r) {
        const Restart& kind = kinds[r % std::size(kinds)];
        const qint64 pid = serverPid(o);
        const auto downAt = Clock::now();
        if (kind.kill) {
            ::kill(static_cast<pid_t>(pid), SIGKILL);
            waitFor([&] { return residentKiBOf(pid) == 0; }, 10);
        } else {
            serverScript(o, QStringLiteral("stop"));
        }
        chain.markAllAway();
        for (std::size_t i = 0; i < chain.size(); ++i)
            chain.scanOne(i, true);
        scanFor(chain, o.rate, kind.downSeconds);
        serverScript(o, QStringLiteral("restart"));
        const auto upAt = Clock::now();
        scanFor(chain, o.rate, 120, [&] { return chain.away() == 0; });
        const bool allBack = chain.away() == 0;
        const double back = std::chrono::duration<double>(chain.lastBack() - upAt).count();
        std::map<long long, int> per100ms;
        for (const Clock::time_point at : chain.attempts())
            if (at >= upAt)
                ++per100ms[std::chrono::duration_cast<std::chrono::milliseconds>(at - upAt).count() / 100];
        int restartPeak = 0;
        for (const auto& [tenth, count] : per100ms)
            restartPeak = std::max(restartPeak, count);
        ++restarts;
        worstBack = std::max(worstBack, back);
        leftOut = std::max(leftOut, chain.away());
        peak = std::max(peak, restartPeak);
        if (allBack)
            std::printf("  restart %d: server %s, down %.1f s, every station back in %.2f s, peak %d attempts "
                        "per 100 ms, %lld errors so far\n",
                        restarts, kind.how, std::chrono::duration<double>(upAt - downAt).count(), back, restartPeak,
                        chain.errors());
        else
            std::printf("  restart %d: server %s, down %.1f s, %d of %zu stations not back after 120 s\n",
                        restarts, kind.how, std::chrono::duration<double>(upAt - downAt).count(), chain.away(),
                        chain.size());
        // The next restart meets stations that are all back and scanning.
        scanFor(chain, o.rate, 2);
        chain.forgetAttempts();
    }

    const std::size_t stations = chain.size();
    std::printf("  closing the stations\n");
    QElapsedTimer closing;
    closing.start();
    chain.close();
    const double closeSeconds = static_cast<double>(closing.nsecsElapsed()) / 1e9;
    counter = std::make_unique<AttachmentCounter>(o, password);
    const int left = counter->count();
    counter.reset();

    // What a station costs the server with and without FIRMALAR.FDB (firmalar=H), each from a server that
    // has just started, from 100 stations to all of them.
    const auto perStation = [&](bool firms) {
        writeSettings(o, password, firms);
        serverScript(o, QStringLiteral("restart"));
        Chain sized(o, password, known);
        const int low = std::min(100, o.stations / 2);
        sized.grow(low);
        const long long atLow = residentKiBOf(serverPid(o));
        sized.grow(o.stations);
        const long long atAll = residentKiBOf(serverPid(o));
        sized.close();
        const double kib = static_cast<double>(atAll - atLow) / std::max(1, o.stations - low);
        std::printf("  %s: %.1f KiB per station (%d to %d stations)\n",
                    firms ? "with FIRMALAR.FDB" : "firmalar=H", kib, low, o.stations);
        return kib;
    };
    const double withFirms = perStation(true);
    const double withoutFirms = perStation(false);
    writeSettings(o, password, true);

    std::printf("\nchain_stations=%zu\n", stations);
    std::printf("chain_attachments=%d\n", attachments);
    std::printf("chain_scan_p50_ms=%.3f\n", bench::percentile(steady, 50));
    std::printf("chain_scan_p99_ms=%.3f\n", bench::percentile(steady, 99));
    std::printf("chain_first_scan_p50_ms=%.3f\n", bench::percentile(first, 50));
    std::printf("chain_first_scan_p99_ms=%.3f\n", bench::percentile(first, 99));
    std::printf("chain_server_rss_mib=%.1f\n", static_cast<double>(serverKiB) / 1024);
    // The first attachment to a database also makes its page cache (2048 pages in Super mode): the growth
    // per attachment is taken once both databases are open, from 100 stations to all of them.
    std::vector<std::pair<double, double>> growth(memory.begin() + 1, memory.end() - 1);
    if (growth.size() < 2)
        growth.assign(memory.begin(), memory.end() - 1);
    std::printf("chain_server_base_mib=%.1f\n", memory.front().second / 1024);
    std::printf("chain_server_kib_per_attachment=%.1f\n", slope(growth));
    std::printf("chain_restarts=%d\n", restarts);
    if (leftOut == 0)
        std::printf("chain_all_back_worst_s=%.2f\n", worstBack);
    else
        std::printf("chain_all_back_worst_s=never (%d stations not back)\n", leftOut);
    std::printf("chain_connects_peak_per_100ms=%d\n", peak);
    std::printf("chain_close_s=%.3f\n", closeSeconds);
    std::printf("chain_server_kib_per_station_with_firms=%.1f\n", withFirms);
    std::printf("chain_server_kib_per_station_without_firms=%.1f\n", withoutFirms);
    std::printf("chain_attachments_left=%d\n", left);
    std::printf("chain_rests_after_dropped_attach=%d\n", g_rests.load());
    std::printf("chain_short_rests_after_dropped_attach=%d\n", g_shortRests.load());
    std::printf("chain_logins_refused=%d\n", g_loginRefusals.load());
    std::printf("chain_wrong_answers=%lld\n", chain.wrong());
    return leftOut == 0 && left == 0 && chain.wrong() == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const sorvelin::Error& e) {
        std::fprintf(stderr, "sorvelin_bench_chain: %s\n", e.message().toUtf8().constData());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sorvelin_bench_chain: %s\n", e.what());
    }
    return 1;
}
