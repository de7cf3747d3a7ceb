// SPDX-License-Identifier: MIT
// Lookup latency of the station at three depths on one shop, in one run: bare fbclient with both
// statements prepared once (the floor), our data layer as ac_bul uses it, and the whole ac_bul in the
// real window from the Enter key to the repainted window; then start-up to Ready of the real executable
// and resident memory over a long run of lookups. Prints percentiles and ends with one figure per line.
#include "FloorLookup.h"
#include "LatencyStats.h"
#include "StartupTimer.h"

#include "DataModule/DataModule.h"
#include "DataModule/ProductLookup.h"
#include "MainForm/MainForm.h"
#include "app/Station.h"
#include "platform/Fonts.h"
#include "platform/Database.h"
#include "core/Error.h"
#include "platform/ErrorHandler.h"
#include "core/Formats.h"
#include "uSabitTanim/Settings.h"
#include "relay/Relay.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPixmap>
#include <QTemporaryDir>

#include <array>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <limits>
#include <random>
#include <stdexcept>
#include <unistd.h>

// Times a station's product lookup against one Firebird shop, first timing station starts if an
// executable is given, then sampling known barcodes, mixing in made-up ones and sending the same
// measured scans through the bare client, the data layer and the real window. run() drives this in
// a fixed order, because the first starts must come before the benchmark opens an attachment of
// its own. The window is driven by the Station class below, which sets the process-wide settings
// folder and message sink, so no two of them may live at once. Checks throw, and main turns the
// exceptions it catches into exit code 1.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using bench::percentile;

// What the lookups read ends here, so the compiler cannot leave the reading out.
volatile double g_sink = 0;

double microsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Filled by parseOptions, which checks the ranges, so the code after it uses the numbers without
// checking again. An empty station, bare, samples or rttTable means that the part was not asked
// for and is left out.
struct Options {
    bench::FbTarget firm;
    QString folder;
    QString name;
    QString station;
    QString bare; // a bare Qt Widgets program, timed interleaved with the station
    QString samples;
    QString rttTable;
    QString stationPlatform;
    int lookups = 0;
    int warmup = 0;
    int memoryMark = 0;
    int memoryLookups = 0;
    int startupRuns = 0;
    int unknownPercent = 0;
    quint64 seed = 0;
    bool startupOnly = false; // d alone, on its own server and through the relay: a quick look at the start
};

// Parses the option and checks its range in one step. An empty or non-numeric value fails in toInt
// and ends in the same exception as a value out of range, so an option whose default is empty
// becomes a required one.
int wholeNumber(const QCommandLineParser& parser, const QString& name, int low, int high)
{
    bool ok = false;
    const int value = parser.value(name).toInt(&ok);
    if (!ok || value < low || value > high)
        throw std::runtime_error(QStringLiteral("--%1 must be a whole number from %2 to %3: '%4'")
                                     .arg(name)
                                     .arg(low)
                                     .arg(high)
                                     .arg(parser.value(name))
                                     .toStdString());
    return value;
}

Options parseOptions(const QCoreApplication& app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Lookup, start-up and memory benchmark of the station"));
    parser.addHelpOption();
    // A fallback given here is what parser.value() returns when the option is missing, so an empty
    // fallback is how the code below sees that an option was not given.
    const auto add = [&](const char* name, const char* help, const char* value, const char* fallback) {
        parser.addOption(QCommandLineOption(QString::fromLatin1(name), QString::fromLatin1(help),
                                            QString::fromLatin1(value), QString::fromLatin1(fallback)));
    };
    add("host", "Firebird server address", "host", "127.0.0.1");
    // The empty default does not pass wholeNumber, so the port has to be given on the command
    // line.
    add("port", "its TCP port", "port", "");
    add("user", "database user", "user", "SYSDBA");
    add("password-file", "file whose first line is the password", "file", "");
    add("folder", "data folder holding NAME.FDB and FIRMALAR.FDB, as the server sees it", "dir", "");
    add("name", "firm database name, without .FDB", "name", "FIRMA1");
    add("station", "the station executable, for the start-up figure (none: skipped)", "path", "");
    add("bare", "a bare Qt Widgets program timed beside each start, for the ratios (none: skipped)", "path", "");
    add("station-platform", "Qt platform of the timed starts: xcb (needs DISPLAY) or offscreen", "name", "");
    add("samples", "CSV file for the latency samples (for the plot)", "file", "");
    add("rtt-table", "CSV file for the latency against the link's round-trip time (for the plot)", "file", "");
    add("lookups", "measured lookups per depth", "n", "20000");
    add("unknown-percent", "share of unknown barcodes", "percent", "10");
    add("warmup", "lookups of the floor and the layer before measuring", "n", "2000");
    add("memory-mark", "window lookups before the first memory reading (and the window's warm-up)", "n",
        "1000");
    add("memory-lookups", "window lookups before the second memory reading", "n", "100000");
    add("startup-runs", "timed starts of the station", "n", "10");
    add("seed", "seed of the barcode choice", "n", "1");
    parser.addOption(QCommandLineOption(QStringLiteral("startup-only"),
                                        QStringLiteral("only the timed starts (d), alone and on the slow link")));
    parser.process(app);

    Options o;
    o.firm.host = parser.value(QStringLiteral("host")).toStdString();
    o.firm.port = wholeNumber(parser, QStringLiteral("port"), 1, 65535);
    o.firm.user = parser.value(QStringLiteral("user")).toStdString();
    const QString passwordFile = parser.value(QStringLiteral("password-file"));
    if (passwordFile.isEmpty())
        throw std::runtime_error("--password-file is required (the password never goes on the command line)");
    QFile file(passwordFile);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the password file " + passwordFile.toStdString());
    // readLine() keeps the line end and trimmed() takes it off, together with blanks at either end
    // of the password.
    o.firm.password = QString::fromUtf8(file.readLine()).trimmed().toStdString();
    if (o.firm.password.empty())
        throw std::runtime_error("the password file is empty: " + passwordFile.toStdString());
    o.folder = QDir::cleanPath(parser.value(QStringLiteral("folder")));
    if (o.folder.isEmpty() || !QDir::isAbsolutePath(o.folder))
        throw std::runtime_error("--folder must be an absolute path");
    o.name = parser.value(QStringLiteral("name"));
    // The name is joined to the folder below: /srv/shop and FIRMA1 give /srv/shop/FIRMA1.FDB. A
    // slash in it would lead into another folder.
    if (o.name.isEmpty() || o.name.contains(u'/'))
        throw std::runtime_error("--name must be a file name without a folder");
    o.firm.path = (o.folder + u'/' + o.name + QStringLiteral(".FDB")).toStdString();
    o.station = parser.value(QStringLiteral("station"));
    o.bare = parser.value(QStringLiteral("bare"));
    o.startupOnly = parser.isSet(QStringLiteral("startup-only"));
    if (o.startupOnly && o.station.isEmpty())
        throw std::runtime_error("--startup-only needs --station");
    o.stationPlatform = parser.value(QStringLiteral("station-platform"));
    // Without an explicit choice the timed starts use a real display if DISPLAY is set. This does
    // not touch the benchmark's own window, for which run() sets offscreen.
    if (o.stationPlatform.isEmpty())
        o.stationPlatform =
            qEnvironmentVariableIsEmpty("DISPLAY") ? QStringLiteral("offscreen") : QStringLiteral("xcb");
    if (o.stationPlatform != QLatin1String("xcb") && o.stationPlatform != QLatin1String("offscreen"))
        throw std::runtime_error("--station-platform must be xcb or offscreen");
    o.samples = parser.value(QStringLiteral("samples"));
    o.rttTable = parser.value(QStringLiteral("rtt-table"));
    o.lookups = wholeNumber(parser, QStringLiteral("lookups"), 100, 10'000'000);
    o.unknownPercent = wholeNumber(parser, QStringLiteral("unknown-percent"), 0, 100);
    o.warmup = wholeNumber(parser, QStringLiteral("warmup"), 0, 10'000'000);
    o.memoryMark = wholeNumber(parser, QStringLiteral("memory-mark"), 1, 10'000'000);
    o.memoryLookups = wholeNumber(parser, QStringLiteral("memory-lookups"), 1, 100'000'000);
    o.startupRuns = wholeNumber(parser, QStringLiteral("startup-runs"), 1, 1000);
    o.seed =
        static_cast<quint64>(wholeNumber(parser, QStringLiteral("seed"), 0, std::numeric_limits<int>::max()));
    // run() lays the window's scans out as memoryMark warm-up scans, then the measured lookups,
    // then the remainder. The remainder would have a negative length if this did not hold. With
    // the defaults 1,000 + 20,000 stays below 100,000, which leaves 79,000.
    if (o.memoryLookups < o.memoryMark + o.lookups)
        throw std::runtime_error(
            "--memory-lookups must be at least --memory-mark plus --lookups: the measured "
            "window lookups lie between the two memory readings");
    return o;
}

// One barcode to scan and the answer expected for it. The measurements check their results against
// known, so a wrong flag ends the run with an exception.
struct Scan {
    std::string barcode;
    bool known = false;
};

// A valid EAN-13 that the demo shop never holds: its barcodes all start with 869.
std::string unknownBarcode(std::mt19937_64& random)
{
    std::string code = "868";
    for (int i = 0; i < 9; ++i)
        code += static_cast<char>('0' + std::uniform_int_distribution<int>(0, 9)(random));
    int sum = 0;
    // The first twelve digits are weighted 1, 3, 1, 3 and so on from the left, as EAN-13 asks. For
    // 868 followed by nine zeros the sum is 8 + 18 + 8 = 34.
    for (int i = 0; i < 12; ++i)
        sum += (code[static_cast<std::size_t>(i)] - '0') * (i % 2 == 0 ? 1 : 3);
    // The check digit fills the sum up to the next multiple of ten: 34 gives 10 - 4 = 6. The outer
    // % 10 turns the 10 that comes out of a sum such as 40 into 0, which keeps the result a single
    // digit.
    code += static_cast<char>('0' + (10 - sum % 10) % 10);
    return code;
}

// `count` scans, the given share unknown, in random order; known barcodes are taken from `known` in turn.
std::vector<Scan> makeScans(std::size_t count, int unknownPercent, const std::vector<std::string>& known,
                            std::size_t& nextKnown, std::mt19937_64& random)
{
    // Rounds down: 10 percent of 105 scans are 10 unknown ones. run() allows for this rounding
    // when it works out how many known barcodes to sample.
    const std::size_t unknown = count * static_cast<std::size_t>(unknownPercent) / 100;
    std::vector<Scan> scans;
    scans.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (i < unknown) {
            scans.push_back({unknownBarcode(random), false});
        } else {
            // nextKnown belongs to the caller and runs on from one call to the next, so a second
            // list goes on where the first stopped. The modulo starts over when the shop has fewer
            // barcodes than scans are wanted; known must not be empty, which run() checks
            // beforehand.
            scans.push_back({known[nextKnown % known.size()], true});
            ++nextKnown;
        }
    }
    // Shuffling a list with a fixed number of unknown scans, rather than drawing known or unknown
    // for each scan, keeps the share exact while the order stays random.
    std::shuffle(scans.begin(), scans.end(), random);
    return scans;
}

// Every price row on, so the lookup reads every column a scan can show.
const TFiyatBasGos& allRowsShown()
{
    // Built once on the first call and shared afterwards, so the timed lookups do not pay for
    // setting up the headings again.
    static const TFiyatBasGos headings = [] {
        TFiyatBasGos h;
        h.Goster.fill(true);
        return h;
    }();
    return headings;
}

// The data layer exactly as the window drives it: the very lookup function the window calls.
bool layerLookup(sorvelin::db::Connection& connection, const QString& key, double& sink)
{
    // The result is true when the barcode was found. The card is decided here too, so the time of
    // the layer covers LookupProduct and DecideCard, not the query alone.
    const std::optional<sorvelin::ProductRecord> record = sorvelin::LookupProduct(connection, key);
    if (!record)
        return false;
    const sorvelin::ProductCard card_ = sorvelin::DecideCard(*record, allRowsShown());
    const sorvelin::ProductCard* card = &card_;
    // Text lengths, currency and prices are added to the sink so that the card's contents are
    // really used. The caller hands the total on to g_sink.
    sink += static_cast<double>(card->urunAdi.size() + card->birim.size() + card->doviz);
    for (const double price : card->price)
        sink += price;
    return true;
}

struct Figures {
    double p50 = 0, p90 = 0, p99 = 0;
};

// percentile() takes its samples by value and sorts that copy, so the vector here stays in the
// order of measurement. writeSamples needs that order to put the three depths of one scan into one
// row.
Figures figuresOf(const std::vector<double>& micros)
{
    return {percentile(micros, 50), percentile(micros, 90), percentile(micros, 99)};
}

// Takes microseconds and prints milliseconds, so a median of 250 appears as 0.250 ms.
void printRow(const char* label, const std::vector<double>& micros)
{
    const Figures f = figuresOf(micros);
    std::printf("%-58s p50=%8.3f ms  p90=%8.3f ms  p99=%8.3f ms\n", label, f.p50 / 1000, f.p90 / 1000,
                f.p99 / 1000);
}

// By nearest rank, so the result is a value that was really measured, not a mean of two. Of 10
// values it is the 5th smallest, of 20 the 10th. An empty list gives 0, which a caller must not
// divide by.
double median(std::vector<double> values)
{
    return percentile(std::move(values), 50);
}

// ---- a and b --------------------------------------------------------------------------------------------

struct LayerAndFloor {
    // Both vectors are in microseconds, and entry i of each belongs to scan i of the measured
    // list, whichever of the two ran first.
    std::vector<double> floor;
    std::vector<double> layer;
};

// Uses the caller's floor attachment and opens a connection of its own for the layer, closed again
// when the function returns. The warm-up scans go through both untimed, so that what the first
// lookups cost extra stays out of the samples.
LayerAndFloor measureFloorAndLayer(const Options& o, bench::FloorLookup& floor,
                                   const std::vector<Scan>& warmup, const std::vector<Scan>& measured)
{
    sorvelin::db::Connection connection;
    connection.setServer(QString::fromStdString(o.firm.host));
    connection.setPort(o.firm.port);
    connection.setUsername(QString::fromStdString(o.firm.user));
    connection.setPassword(QString::fromStdString(o.firm.password));
    connection.setDatabase(QString::fromStdString(o.firm.path));
    connection.open();

    bench::FloorRow row;
    double sink = 0;
    for (const Scan& scan : warmup) {
        floor.lookup(scan.barcode, row);
        layerLookup(connection, QString::fromStdString(scan.barcode), sink);
    }

    // Interleaved, each going first every other time, so both meet the same load from whatever else
    // runs on the machine, and the same share of pages the other one has just read.
    LayerAndFloor result;
    result.floor.reserve(measured.size());
    result.layer.reserve(measured.size());
    std::size_t floorFound = 0, layerFound = 0, known = 0;
    for (std::size_t i = 0; i < measured.size(); ++i) {
        const Scan& scan = measured[i];
        known += scan.known ? 1 : 0;
        const auto runFloor = [&] {
            // The clock covers the lookup alone. Adding up row.found and the price comes after the
            // sample is stored and does not count.
            const Clock::time_point start = Clock::now();
            floor.lookup(scan.barcode, row);
            result.floor.push_back(microsSince(start));
            floorFound += row.found ? 1 : 0;
            sink += row.prices[0];
        };
        const auto runLayer = [&] {
            const Clock::time_point start = Clock::now();
            // Turning the barcode into a QString and trimming it lies inside the timed span, so it
            // counts as part of the layer's cost. The floor takes the std::string as it is.
            const QString key = TrimControl(QString::fromStdString(scan.barcode));
            const bool found = layerLookup(connection, key, sink);
            result.layer.push_back(microsSince(start));
            layerFound += found ? 1 : 0;
        };
        if (i % 2 == 0) {
            runFloor();
            runLayer();
        } else {
            runLayer();
            runFloor();
        }
    }
    // Both paths must find as many barcodes as were sampled from the shop, 18,000 of 20,000 with
    // the defaults. Without this check a run against a changed shop would time quick misses and
    // report them as lookups.
    if (floorFound != known || layerFound != known)
        throw std::runtime_error("found " + std::to_string(floorFound) + " (floor) and " +
                                 std::to_string(layerFound) + " (layer) of " + std::to_string(known) +
                                 " known barcodes: the shop does not hold what was sampled");
    std::printf("  floor and layer found %zu of %zu barcodes (%zu unknown); prepares by the layer: %llu\n",
                floorFound, measured.size(), measured.size() - known,
                static_cast<unsigned long long>(connection.prepareCount()));
    // The write to a volatile variable has to be carried out, which keeps the sums above, and with
    // them the reads, from being dropped.
    g_sink = sink;
    return result;
}

// ---- c and e --------------------------------------------------------------------------------------------

struct WindowFigures {
    std::vector<double> enterToPaint;
    std::vector<double> handler, layout, paint; // the parts of enterToPaint
    double createToShownMs = 0, shownToReadyMs = 0;
    std::int64_t rssAtMark = 0;
    std::int64_t rssAtEnd = 0;
    std::vector<std::pair<std::size_t, std::int64_t>> rssTrail; // (lookups done, KiB)
    double seconds = 0;
};

// The file name is appended to folder as it stands, so folder must end in a slash. Port 0 means
// the server's own port; a relay's port is passed to lead the station through the relay.
void writeStationSettings(const QString& folder, const Options& o, int port = 0)
{
    QFile file(folder + QStringLiteral("dvayarlar.ini"));
    // Holds the password, as a station's settings file does: readable by this user only.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + file.fileName().toStdString());
    // Set while the file is still empty, so the permissions are already narrowed when the password
    // is written.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The last arg() fills %3 to %6 in one pass. With four separate calls, a password or folder
    // containing text such as %5 would itself be taken for a place to fill in.
    const QString text = QStringLiteral("[DatabaseName]\nserver=%1\nport=%2\ndatayolu=%3\nveritabaniadi=%4\n"
                                        "username=%5\npassword=%6\n")
                             .arg(QString::fromStdString(o.firm.host))
                             .arg(port > 0 ? port : o.firm.port)
                             .arg(o.folder, o.name, QString::fromStdString(o.firm.user),
                                  QString::fromStdString(o.firm.password));
    // write() may only fill the buffer, so an error such as a full disk can show up first in
    // flush(). Both results are needed to know that the settings arrived.
    if (file.write(text.toUtf8()) < 0 || !file.flush())
        throw std::runtime_error("cannot write " + file.fileName().toStdString());
}

// sendEvent() calls the window's handlers directly and returns when they are done, so whatever the
// key press does synchronously has happened by then. The digit 7 becomes Key_0 + 7, which is
// Key_7; the character also travels as the event's text.
void sendKey(QWidget& window, QChar c)
{
    const int key = c == u'\r' ? int(Qt::Key_Return) : int(Qt::Key_0) + (c.isDigit() ? c.digitValue() : 0);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(&window, &press);
}

// Counts the paints of the window's widgets, to be sure a timed scan really painted something.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    // Only counts. It returns the base class's false, so the event still reaches its widget and
    // the paint takes place.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// A station as the entry makes it, in a folder of its own whose settings point at `port` (the server,
// or a relay in front of it): data module, window, opening sequence to Ready.
class Station {
public:
    // Returns once the window is ready, and throws otherwise. The settings file and the folder
    // override come before sorvelin::Station is made, so that it starts with this folder's
    // settings.
    Station(const Options& o, int port)
    {
        if (!dir_.isValid())
            throw std::runtime_error("cannot make a station folder");
        writeStationSettings(dir_.path() + u'/', o, port);
        OverrideExecutableFolder(dir_.path() + u'/');
        // Messages are collected instead of shown, because a message box would wait for a click
        // that nobody makes here. The list is not emptied later, so a message from the opening
        // also fails the first scan.
        sorvelin::SetMessageSink([this](const QString& text) { messages_ << text; });

        const Clock::time_point creating = Clock::now();
        station_ = std::make_unique<sorvelin::Station>();
        form_ = &station_->window();
        form_->setWindowTitle(QStringLiteral("DorVAKEN Sorvelin"));
        bool opened = false;
        Clock::time_point openedAt;
        QObject::connect(&form_->model(), &sorvelin::ScreenModel::openingFinished, [&] {
            opened = true;
            openedAt = Clock::now();
        });
        station_->show();
        // Delivers the layout and update requests still posted after show(), so their time counts
        // towards createToShownMs and not towards the opening that follows.
        flush();
        const Clock::time_point shownAt = Clock::now();
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
        while (!opened && Clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        createToShownMs = std::chrono::duration<double, std::milli>(shownAt - creating).count();
        shownToReadyMs = std::chrono::duration<double, std::milli>(openedAt - shownAt).count();
        // The form's own state decides. Running into the 60-second limit and an opening that
        // finished without reaching Ready therefore end in the same exception, with the collected
        // messages as the explanation.
        if (!form_->isReady())
            throw std::runtime_error("the window did not become ready: " +
                                     messages_.join(QStringLiteral(" / ")).toStdString());
        QCoreApplication::processEvents();
        // shownProduct() reads the outcome of a scan from this widget: it is visible while no
        // product is shown and hidden while one is. A renamed widget is reported here rather than
        // as a null pointer later.
        idle_ = form_->findChild<QWidget*>(QStringLiteral("PN_Resim"));
        if (!idle_)
            throw std::runtime_error("no PN_Resim in the window");
        // The counter goes onto the child widgets that exist at this point. Widgets created later
        // are not counted, and neither are paints of the window itself, which is not among its own
        // children.
        for (QWidget* child : form_->findChildren<QWidget*>())
            child->installEventFilter(&paints_);
        QObject::connect(&station_->scans(), &sorvelin::DatabaseScanService::scanFinished,
                         [this](const QString& code, sorvelin::ScanResult, double) {
                             lastFinished_ = code;
                         });
    }
    // The station goes first, while the sink, the message list and the paint counter it may still
    // use are alive. The sink is cleared next because it captures this object, and the folder
    // override last, when no station reads from it any more.
    ~Station()
    {
        form_ = nullptr;
        station_.reset();
        sorvelin::SetMessageSink({});
        OverrideExecutableFolder(QString());
    }
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    struct Timing {
        double handler = 0, layout = 0, paint = 0; // microseconds
        double total() const { return handler + layout + paint; }
    };

    // Types the scan as a scanner does and times Enter: the key handler with its lookup, the re-layout
    // of the panels shown and hidden, and the repaint of what changed, flushed to the platform's window.
    // A scan that meets a lost link is answered once the link is made again: `wait` bounds how long that
    // may take; without it the answer must come with Enter, as it does on a working link.
    Timing scan(const Scan& s, std::chrono::milliseconds wait = std::chrono::milliseconds(0))
    {
        // The digits are typed before the clock starts, so the timing begins with Enter.
        for (const char c : s.barcode)
            sendKey(*form_, QLatin1Char(c));
        const int paintsBefore = paints_.paints;
        // Cleared before Enter, so that scanning the same barcode twice in a row cannot pass off
        // the first answer as the second.
        lastFinished_.clear();
        const QString code = QString::fromStdString(s.barcode);
        const Clock::time_point start = Clock::now();
        sendKey(*form_, u'\r');
        // With the default wait of zero the deadline has passed by the time the loop tests it, so
        // the loop body is not entered and the answer must have arrived inside sendKey().
        const Clock::time_point deadline = Clock::now() + wait;
        while (lastFinished_ != code && Clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        const Clock::time_point looked = Clock::now();
        // The view still showing the scan before would otherwise pass for this one's answer.
        if (lastFinished_ != code)
            throw std::runtime_error("barcode " + s.barcode + " was not answered");
        // A null receiver means the posted events of this type for all objects of the thread.
        // Layouts come before updates, because a layout moves and resizes widgets and the repaint
        // should meet them at their final place.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const Clock::time_point laidOut = Clock::now();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        const Clock::time_point end = Clock::now();

        // These checks come after the end time was taken, so they cost the sample nothing. They
        // make sure that a scan enters the figures only if the window answered it as expected.
        if (!messages_.isEmpty())
            throw std::runtime_error("the window showed: " + messages_.join(QStringLiteral(" / ")).toStdString());
        if (shownProduct() != s.known)
            throw std::runtime_error("barcode " + s.barcode + (s.known ? " was not shown" : " was shown"));
        // Paints are demanded of known barcodes only. After an unknown one the window may already
        // look as it should and have nothing to repaint.
        if (s.known && paints_.paints == paintsBefore)
            throw std::runtime_error("barcode " + s.barcode + " painted nothing");
        const auto micros = [](Clock::time_point from, Clock::time_point to) {
            return std::chrono::duration<double, std::micro>(to - from).count();
        };
        // The three spans share their end points, so total() is exactly the time from Enter to the
        // end of the repaint, with no gap between them.
        return {micros(start, looked), micros(looked, laidOut), micros(laidOut, end)};
    }

    // isVisibleTo() asks whether the widget would be visible if the form were, so the answer does
    // not depend on the state of the form itself.
    bool shownProduct() const { return !idle_->isVisibleTo(form_); }
    // Whatever is still due: layouts and paints.
    void flush()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }

    double createToShownMs = 0, shownToReadyMs = 0;

private:
    QTemporaryDir dir_;
    QStringList messages_;
    QString lastFinished_;
    PaintCounter paints_;
    std::unique_ptr<sorvelin::Station> station_;
    TfrMainForm* form_ = nullptr;
    QWidget* idle_ = nullptr;
};

WindowFigures measureWindow(const Options& o, const std::vector<Scan>& scans, std::size_t measuredFirst,
                            std::size_t measuredCount)
{
    WindowFigures figures;
    Station station(o, o.firm.port);
    figures.createToShownMs = station.createToShownMs;
    figures.shownToReadyMs = station.shownToReadyMs;

    figures.enterToPaint.reserve(measuredCount);
    std::size_t shown = 0, known = 0;
    const Clock::time_point begin = Clock::now();
    for (std::size_t i = 0; i < scans.size(); ++i) {
        const Scan& scan = scans[i];
        const Station::Timing t = station.scan(scan);
        // With the defaults these are the scans with index 1,000 to 20,999. The scans before and
        // after go through the same code and checks, but their times are dropped.
        if (i >= measuredFirst && i < measuredFirst + measuredCount) {
            figures.enterToPaint.push_back(t.total());
            figures.handler.push_back(t.handler);
            figures.layout.push_back(t.layout);
            figures.paint.push_back(t.paint);
            shown += station.shownProduct() ? 1 : 0;
            known += scan.known ? 1 : 0;
        }
        // What the event loop does between two scans: countdown and clock ticks.
        QCoreApplication::processEvents();

        // Counts finished scans, so the default mark of 1,000 is read after the scan with index
        // 999, just before the first measured one. The trail below then takes a reading every
        // tenth of the run: at 10,000, 20,000 and so on up to 100,000.
        const std::size_t done = i + 1;
        if (done == static_cast<std::size_t>(o.memoryMark))
            figures.rssAtMark = bench::residentKiB();
        // A few readings between the two, to tell steady growth from a step.
        if (done > static_cast<std::size_t>(o.memoryMark) &&
            done % std::max<std::size_t>(1, scans.size() / 10) == 0)
            figures.rssTrail.emplace_back(done, bench::residentKiB());
    }
    figures.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    // Read while the station still exists, so that both readings include the window and its
    // connection and their difference shows what the lookups added.
    figures.rssAtEnd = bench::residentKiB();
    std::printf("  window showed %zu of %zu measured barcodes (%zu unknown)\n", shown, measuredCount,
                measuredCount - known);
    return figures;
}

// ---- f: round trips and slow links, through the project's relay ------------------------------------------

struct SlowLinkFigures {
    // The four vectors at the end run in parallel: entry i of the three medians belongs to the
    // delay in rttMs[i].
    double scanRoundTrips = 0;       // median exchanges of a known-barcode scan
    std::uint64_t firstScanRoundTrips = 0;
    std::uint64_t reconnectScanRoundTrips = 0;
    std::vector<int> rttMs;          // the link's round-trip delays measured
    std::vector<double> windowP50;   // window, Enter to painted, per RTT (ms)
    std::vector<double> joinedP50;   // bare client, one statement, per RTT (ms)
    std::vector<double> twoQueryP50; // bare client, the old two queries, per RTT (ms)
};

SlowLinkFigures measureSlowLinks(const Options& o, const std::vector<Scan>& scans)
{
    SlowLinkFigures f;
    sorvelin::relay::Relay relay(static_cast<std::uint16_t>(o.firm.port));
    std::vector<Scan> known;
    for (const Scan& s : scans) {
        if (s.known)
            known.push_back(s);
    }
    if (known.size() < 20)
        throw std::runtime_error("too few known barcodes for the slow-link figures");
    {
        Station station(o, relay.port());
        // First scan after Ready, then steady scans, then the first after every link was reset, as a
        // server restart leaves them.
        relay.resetCounters();
        station.scan(known[0]);
        f.firstScanRoundTrips = relay.exchanges();
        std::vector<double> perScan;
        for (std::size_t i = 1; i < 21; ++i) {
            // Set back before each scan, so exchanges() afterwards holds the round trips of that
            // scan alone.
            relay.resetCounters();
            station.scan(known[i]);
            perScan.push_back(static_cast<double>(relay.exchanges()));
        }
        f.scanRoundTrips = median(perScan);
        // Reset breaks the links and Pass lets new ones through again. The counters are cleared
        // after both, so the figure holds what the next scan needs, including making the
        // connection again.
        relay.setMode(sorvelin::relay::Mode::Reset);
        relay.setMode(sorvelin::relay::Mode::Pass);
        relay.resetCounters();
        // This scan meets a broken link, so its answer may come after Enter has returned. The 30
        // seconds bound the wait for it.
        station.scan(known[21 % known.size()], std::chrono::seconds(30));
        f.reconnectScanRoundTrips = relay.exchanges();
    }

    bench::FbTarget throughRelay = o.firm;
    throughRelay.port = relay.port();
    // At most 60 scans per delay keep the slow settings short. known is a selection from scans, so
    // an index below its size is also valid for scans, from which the loops take known and unknown
    // barcodes as they come.
    const std::size_t perRtt = std::min<std::size_t>(known.size(), 60);
    for (const int rtt : {0, 10, 30, 60}) {
        // The relay takes the delay of one direction, half the round trip: 30 ms gives 30 * 500 =
        // 15,000 microseconds each way.
        relay.setDelay(std::chrono::microseconds(rtt * 500));
        f.rttMs.push_back(rtt);
        std::vector<double> window, joined, two;
        {
            // A new station for each delay, opened with that delay in force. The inner scope
            // closes it before the bare client attaches, so the two do not share the link.
            Station station(o, relay.port());
            for (std::size_t i = 0; i < perRtt; ++i) {
                window.push_back(station.scan(scans[i]).total() / 1000);
                QCoreApplication::processEvents();
            }
        }
        // Attaching and preparing go through the delayed link as well, but happen before the clock
        // starts, so the samples hold the execution of the statements alone.
        bench::FloorLookup floor(throughRelay);
        bench::FloorRow row;
        for (std::size_t i = 0; i < perRtt; ++i) {
            Clock::time_point start = Clock::now();
            floor.lookup(scans[i].barcode, row);
            joined.push_back(microsSince(start) / 1000);
            start = Clock::now();
            floor.lookupTwoQueries(scans[i].barcode, row);
            two.push_back(microsSince(start) / 1000);
        }
        f.windowP50.push_back(median(window));
        f.joinedP50.push_back(median(joined));
        f.twoQueryP50.push_back(median(two));
        std::printf("  RTT %2d ms: window %.2f ms, bare one statement %.2f ms, bare two queries %.2f ms (p50)\n",
                    rtt, f.windowP50.back(), f.joinedP50.back(), f.twoQueryP50.back());
    }
    relay.setDelay(std::chrono::microseconds(0));
    return f;
}

// One row per delay. QByteArray::number() writes a decimal point whatever the locale, so the
// commas between the columns stay unambiguous.
void writeRttTable(const QString& path, const SlowLinkFigures& f)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        throw std::runtime_error("cannot write " + path.toStdString());
    QByteArray text = "rtt_ms,window_ms,one_statement_ms,two_queries_ms\n";
    for (std::size_t i = 0; i < f.rttMs.size(); ++i)
        text += QByteArray::number(f.rttMs[i]) + ',' + QByteArray::number(f.windowP50[i], 'f', 3) + ',' +
                QByteArray::number(f.joinedP50[i], 'f', 3) + ',' + QByteArray::number(f.twoQueryP50[i], 'f', 3) +
                '\n';
    if (file.write(text) < 0 || !file.flush())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// ---- d --------------------------------------------------------------------------------------------------

struct StartupFigures {
    std::vector<double> ms;
    std::vector<double> bareMs; // the bare program's starts, each right after one of the station's
};

StartupFigures measureStartup(const Options& o, const QString& stationExecutable, int runs)
{
    std::vector<std::string> environment;
    // Copies the environment without these two variables before setting them anew. run() has
    // already put offscreen into this process's own environment, and with two entries of one name
    // it would be unclear which one the started program uses.
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("QT_QPA_PLATFORM=", 0) == 0 || entry.rfind("SORVELIN_REPORT_READY=", 0) == 0)
            continue;
        environment.push_back(entry);
    }
    environment.push_back("QT_QPA_PLATFORM=" + o.stationPlatform.toStdString());
    environment.push_back("SORVELIN_REPORT_READY=1");

    StartupFigures figures;
    // The first start pays for reading the executable and its libraries from disk; a station is
    // started often enough to find them cached.
    for (int i = -1; i < runs; ++i) {
        // The loop begins at -1, so 10 runs make 11 starts, the first of which is not recorded.
        // The bare program follows the same rule, so ms and bareMs end up equally long when a bare
        // program is given.
        const bench::StartupRun run = bench::timeStartup(stationExecutable.toStdString(), environment, 60000);
        if (!run.ready)
            throw std::runtime_error(
                "the station did not report ready within 60 s (a message box?); it wrote:\n" + run.output);
        if (i >= 0)
            figures.ms.push_back(run.ms);
        // Right after, under the same load: the ratio of the two is what the load moves least.
        if (o.bare.isEmpty())
            continue;
        const bench::StartupRun bare = bench::timeStartup(o.bare.toStdString(), environment, 60000);
        if (!bare.ready)
            throw std::runtime_error("the bare Qt program did not paint within 60 s; it wrote:\n" + bare.output);
        if (i >= 0)
            figures.bareMs.push_back(bare.ms);
    }
    return figures;
}

// A station folder holding a copy of the executable alone and its settings, as a station is installed.
QString makeStationCopy(const QTemporaryDir& dir, const Options& o, int port = 0)
{
    // The copy and its settings live in the caller's temporary directory, which is deleted with
    // its object. dir must therefore outlive every start of the returned executable.
    const QString folder = dir.path() + u'/';
    const QString copy = folder + QStringLiteral("sorvelin");
    if (!QFile::copy(o.station, copy))
        throw std::runtime_error("cannot copy the station executable " + o.station.toStdString());
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    writeStationSettings(folder, o, port);
    return copy;
}

// d through the relay at 30 ms round trip, as a station on a VPN starts.
StartupFigures measureStartupOnSlowLink(const Options& o)
{
    sorvelin::relay::Relay relay(static_cast<std::uint16_t>(o.firm.port));
    relay.setDelay(std::chrono::microseconds(15000));
    QTemporaryDir wanDir;
    if (!wanDir.isValid())
        throw std::runtime_error("cannot make a station folder");
    // The starts run to their end before relay and wanDir are destroyed, so the link and the
    // folder are there for the whole measurement.
    return measureStartup(o, makeStationCopy(wanDir, o, relay.port()), o.startupRuns);
}

// The d lines of the report; shared is null when those starts were not made.
void printStartupRows(const Options& o, const StartupFigures& alone, const StartupFigures* shared,
                      const StartupFigures& wan)
{
    // Joins the single runs in the order they were made, rounded to whole milliseconds: 412.6 and
    // 398.2 become "413 398". A drift over the runs stays visible beside the median.
    const auto list = [](const std::vector<double>& ms) {
        std::string text;
        for (const double v : ms) {
            if (!text.empty())
                text += ' ';
            text += std::to_string(std::lround(v));
        }
        return text;
    };
    const QByteArray platform = o.stationPlatform.toUtf8();
    std::printf("d start-up to Ready (%s), the station alone on the server: median %.1f ms [%s]\n",
                platform.constData(), median(alone.ms), list(alone.ms).c_str());
    if (shared)
        std::printf("d start-up to Ready (%s), files held open by another attachment: median %.1f ms [%s]\n",
                    platform.constData(), median(shared->ms), list(shared->ms).c_str());
    std::printf("d start-up to Ready (%s), through a link of 30 ms round trip: median %.1f ms [%s]\n",
                platform.constData(), median(wan.ms), list(wan.ms).c_str());
    if (!o.bare.isEmpty())
        std::printf("d a bare Qt Widgets window to its first paint, after each start above: medians %.1f, "
                    "%.1f ms [%s] [%s]\n",
                    median(alone.bareMs), median(wan.bareMs), list(alone.bareMs).c_str(), list(wan.bareMs).c_str());
}

// The window waits this long after it first shows before it connects (its opening timer): a fixed part of
// every start that no bare window has. The ratio without it says what the rest of the start costs.
constexpr double kOpeningTimerMs = 100;

void printStartupRatios(const char* prefix, const StartupFigures& figures)
{
    const double bare = median(figures.bareMs);
    std::printf("%sstartup_over_bare_qt=%.2f\n", prefix, median(figures.ms) / bare);
    std::printf("%sstartup_beyond_opening_timer_over_bare_qt=%.2f\n", prefix,
                (median(figures.ms) - kOpeningTimerMs) / bare);
}

// The start-up figures alone, for a quick look at the start (--startup-only).
int runStartupOnly(const Options& o, const StartupFigures& alone)
{
    const StartupFigures wan = measureStartupOnSlowLink(o);
    std::puts("");
    printStartupRows(o, alone, nullptr, wan);
    std::puts("");
    std::printf("startup_to_ready_ms=%.1f\n", median(alone.ms));
    if (!o.bare.isEmpty())
        printStartupRatios("", alone);
    std::printf("wan30_startup_to_ready_ms=%.1f\n", median(wan.ms));
    if (!o.bare.isEmpty())
        printStartupRatios("wan30_", wan);
    std::fflush(stdout);
    return 0;
}

void writeSamples(const QString& path, const LayerAndFloor& ab, const std::vector<double>& window)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        throw std::runtime_error("cannot write " + path.toStdString());
    QByteArray text = "floor_us,layer_us,window_us\n";
    // Row i holds the same scan in all three columns, since run() gives the window the measured
    // list in the order used for floor and layer. A shorter column would leave its cells empty
    // rather than shift the others.
    const std::size_t rows = std::max({ab.floor.size(), ab.layer.size(), window.size()});
    const auto cell = [](const std::vector<double>& v, std::size_t i) {
        return i < v.size() ? QByteArray::number(v[i], 'f', 1) : QByteArray();
    };
    for (std::size_t i = 0; i < rows; ++i)
        text += cell(ab.floor, i) + ',' + cell(ab.layer, i) + ',' + cell(window, i) + '\n';
    if (file.write(text) < 0 || !file.flush())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// The offscreen platform warns each time the window's size limits change, which a lookup's re-layout
// does; a real display takes them silently. Everything else is passed on.
QtMessageHandler previousHandler = nullptr;

void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Compares the whole text, so only this exact warning is swallowed.
    if (message == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
}

int run(int argc, char** argv)
{
    previousHandler = qInstallMessageHandler(quietHandler);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // progress shows through a pipe
    // The window is measured offscreen; the timed starts get the platform asked for.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ApplyNumberFormats();
    // QT_QPA_PLATFORM must be set by now, because Qt chooses its platform plugin while the
    // application object is constructed. The options are parsed afterwards, since the parser takes
    // its arguments from that object.
    sorvelin::Application app(argc, argv);
    sorvelin::RegisterFontSubstitutes();
    const Options o = parseOptions(app);
    // The one source of randomness, used in turn for the sample, the measured scans and the rest.
    // Changing the order of those calls changes which barcodes a given seed produces.
    std::mt19937_64 random(o.seed);

    const Clock::time_point runStart = Clock::now();
    std::printf("Sorvelin lookup benchmark: %s, %ld cores online, Qt %s\n", o.firm.path.c_str(),
                sysconf(_SC_NPROCESSORS_ONLN), qVersion());

    // d, with the station the only attachment: the server opens both files for it.
    StartupFigures startupAlone, startupShared;
    // Declared at this level because the copy in it is started twice, here and again later with
    // the databases held open.
    QTemporaryDir stationDir;
    QString stationCopy;
    if (!o.station.isEmpty()) {
        if (!stationDir.isValid())
            throw std::runtime_error("cannot make a station folder");
        stationCopy = makeStationCopy(stationDir, o);
        startupAlone = measureStartup(o, stationCopy, o.startupRuns);
        if (o.startupOnly)
            return runStartupOnly(o, startupAlone);
    }

    // From here until run() returns the benchmark itself has the firm database open, which is why
    // the starts with the station alone had to come first.
    bench::FloorLookup floor(o.firm);
    const std::int64_t products = floor.scalar("SELECT COUNT(*) FROM STOKKART");
    // Enough scans for the longer of the two uses: the window's whole run, or warm-up plus
    // measured lookups for floor and layer. The defaults give max(100,000, 22,000) = 100,000.
    const std::size_t pool = static_cast<std::size_t>(std::max(o.memoryLookups, o.lookups + o.warmup));
    // The extra one covers rounding, since makeScans rounds down separately for the measured scans
    // and the rest. With a pool of 201, 105 of them measured, and 10 percent unknown, the two
    // lists hold 10 + 9 = 19 unknown and 182 known scans, while 201 - 20 alone would give 181.
    const std::size_t knownNeeded = pool - pool * static_cast<std::size_t>(o.unknownPercent) / 100 + 1;
    std::uint64_t barcodes = 0;
    const Clock::time_point sampleStart = Clock::now();
    const std::vector<std::string> known = floor.sampleBarcodes(knownNeeded, random, &barcodes);
    if (known.empty())
        throw std::runtime_error("the shop holds no barcodes");
    std::printf("Shop: %lld products, %llu barcodes; %zu known barcodes picked in %.1f s\n",
                static_cast<long long>(products), static_cast<unsigned long long>(barcodes), known.size(),
                std::chrono::duration<double>(Clock::now() - sampleStart).count());

    std::size_t nextKnown = 0;
    const std::size_t measuredCount = static_cast<std::size_t>(o.lookups);
    // Made once and used for floor, layer, window and slow links alike, so the depths are compared
    // on the same barcodes.
    const std::vector<Scan> measured = makeScans(measuredCount, o.unknownPercent, known, nextKnown, random);
    const std::vector<Scan> rest =
        makeScans(pool - measuredCount, o.unknownPercent, known, nextKnown, random);

    std::printf("a, b: %d lookups each, interleaved, %d unknown, after %d of each to warm up\n", o.lookups,
                o.lookups * o.unknownPercent / 100, o.warmup);
    const std::vector<Scan> warmup(rest.begin(),
                                   rest.begin() + std::min<std::ptrdiff_t>(o.warmup, std::ssize(rest)));
    const LayerAndFloor ab = measureFloorAndLayer(o, floor, warmup, measured);

    // d again, with both files held open by another attachment, as a shop's accounting program holds them.
    if (!o.station.isEmpty()) {
        // The floor lookup still has the firm database open, so only FIRMALAR.FDB needs an
        // attachment here. It is released at the end of this block, after the last of these
        // starts.
        bench::FbTarget firms = o.firm;
        firms.path = (o.folder + QStringLiteral("/FIRMALAR.FDB")).toStdString();
        const bench::HeldAttachment heldFirms(firms);
        startupShared = measureStartup(o, stationCopy, o.startupRuns);
    }

    // c and e: the window's first memoryMark lookups warm it up; the measured ones come next, then the
    // rest up to memoryLookups.
    std::vector<Scan> windowScans;
    windowScans.reserve(static_cast<std::size_t>(o.memoryLookups));
    // The order must match measureWindow's arguments below: the measured scans have to begin
    // exactly at index memoryMark.
    windowScans.insert(windowScans.end(), rest.begin(), rest.begin() + o.memoryMark);
    windowScans.insert(windowScans.end(), measured.begin(), measured.end());
    // With the defaults rest holds 80,000 scans, of which the first 1,000 are used above and
    // 79,000 follow here, making 100,000 in total. The check at the end of parseOptions keeps this
    // range from running backwards.
    windowScans.insert(windowScans.end(), rest.begin() + o.memoryMark,
                       rest.begin() + (o.memoryLookups - o.lookups));
    std::printf("c, e: %zu window lookups, offscreen, %d unknown among the %d measured\n", windowScans.size(),
                o.lookups * o.unknownPercent / 100, o.lookups);
    const WindowFigures window =
        measureWindow(o, windowScans, static_cast<std::size_t>(o.memoryMark), measuredCount);
    std::printf("  %zu window lookups in %.1f s\n", windowScans.size(), window.seconds);

    std::printf("f: round trips and slow links through a relay on 127.0.0.1\n");
    const SlowLinkFigures slow = measureSlowLinks(o, measured);
    if (!o.rttTable.isEmpty())
        writeRttTable(o.rttTable, slow);
    StartupFigures startupWan;
    if (!o.station.isEmpty())
        startupWan = measureStartupOnSlowLink(o);

    std::puts("");
    printRow("a floor: bare fbclient, one statement prepared once", ab.floor);
    printRow("b layer: LookupProduct, as the window calls it", ab.layer);
    printRow("c window: Enter to the changed areas repainted and flushed", window.enterToPaint);
    std::printf("b - a at p50: %.1f us per lookup\n", percentile(ab.layer, 50) - percentile(ab.floor, 50));
    // The percentiles are taken for each part on its own. The slowest layouts need not belong to
    // the scans with the slowest handlers, so the parts need not add up to the figures of line c.
    std::printf(
        "c in parts (p50 / p99): key handler with the lookup %.3f / %.3f ms, re-layout %.3f / %.3f ms, "
        "repaint and flush %.3f / %.3f ms\n",
        percentile(window.handler, 50) / 1000, percentile(window.handler, 99) / 1000,
        percentile(window.layout, 50) / 1000, percentile(window.layout, 99) / 1000,
        percentile(window.paint, 50) / 1000, percentile(window.paint, 99) / 1000);
    std::printf(
        "window in-process (offscreen): data module and window created, shown and painted in %.1f ms; "
        "opening sequence to Ready %.1f ms after that\n",
        window.createToShownMs, window.shownToReadyMs);
    std::printf("e resident memory after %d window lookups: %lld KiB; after %d: %lld KiB\n", o.memoryMark,
                static_cast<long long>(window.rssAtMark), o.memoryLookups,
                static_cast<long long>(window.rssAtEnd));
    std::string trail;
    for (const auto& [done, kib] : window.rssTrail)
        trail += QStringLiteral(" %1:%2").arg(done).arg(kib).toStdString();
    std::printf("  resident KiB along the run:%s\n", trail.c_str());
    if (!o.station.isEmpty())
        printStartupRows(o, startupAlone, &startupShared, startupWan);
    if (!o.samples.isEmpty())
        writeSamples(o.samples, ab, window.enterToPaint);
    std::printf("Whole run: %.0f s\n\n", std::chrono::duration<double>(Clock::now() - runStart).count());

    // From here on each line is a name, an equals sign and a number, easy for a script to pick
    // out. Figures that need the station or the bare program are left out, not printed as zero,
    // when that program was not given.
    std::printf("ratio_layer_over_floor_p50=%.3f\n", percentile(ab.layer, 50) / percentile(ab.floor, 50));
    std::printf("window_enter_to_paint_p99_ms=%.3f\n", percentile(window.enterToPaint, 99) / 1000);
    // The growth between the two readings, which leaves out the opening and the warm-up scans. It
    // is signed and comes out negative when the process has given memory back.
    std::printf("rss_growth_kib=%lld\n", static_cast<long long>(window.rssAtEnd - window.rssAtMark));
    if (!o.station.isEmpty())
        std::printf("startup_to_ready_ms=%.1f\n", median(startupAlone.ms));
    if (!o.station.isEmpty() && !o.bare.isEmpty())
        printStartupRatios("", startupAlone);
    std::printf("scan_round_trips=%g\n", slow.scanRoundTrips);
    std::printf("first_scan_round_trips=%llu\n", static_cast<unsigned long long>(slow.firstScanRoundTrips));
    std::printf("reconnect_scan_round_trips=%llu\n",
                static_cast<unsigned long long>(slow.reconnectScanRoundTrips));
    for (std::size_t i = 0; i < slow.rttMs.size(); ++i) {
        // Takes the entry measured at 30 ms, the same round trip as the slow-link starts, so the
        // two wan30 figures describe one kind of link. Removing 30 from the list of delays would
        // make this line disappear without an error.
        if (slow.rttMs[i] == 30)
            std::printf("wan30_enter_to_paint_p50_ms=%.3f\n", slow.windowP50[i]);
    }
    if (!o.station.isEmpty())
        std::printf("wan30_startup_to_ready_ms=%.1f\n", median(startupWan.ms));
    if (!o.station.isEmpty() && !o.bare.isEmpty())
        printStartupRatios("wan30_", startupWan);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Catching here unwinds run(), so its temporary station folders, which hold the password in
    // their settings, are removed after a failure too. The message goes to stderr and stays apart
    // from the figures on stdout.
    try {
        return run(argc, argv);
    } catch (const sorvelin::Error& e) {
        std::fprintf(stderr, "sorvelin_bench: %s\n", e.message().toUtf8().constData());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sorvelin_bench: %s\n", e.what());
    }
    return 1;
}
