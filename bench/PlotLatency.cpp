// SPDX-License-Identifier: MIT
// Draws the latency distributions of a benchmark run as a PNG: the cumulative distribution of each depth
// on a log time axis, and the percentiles towards the tail, where the goals are set. With --rtt, draws
// the median latency against the link's round-trip time instead.
//   sorvelin_bench_plot SAMPLES.csv OUT.png [TITLE]
//   sorvelin_bench_plot --rtt RTT.csv OUT.png [TITLE]
#include "LatencyStats.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace {

// One curve: its legend text, its colour and its values. readSamples sorts ms, and draw depends on
// that, taking front() and back() as the extremes and an index as a rank. drawRtt instead keeps ms
// in row order, where ms[i] belongs to the i-th round-trip time, so sorting there would break the
// pairs.
struct Series {
    QString name;
    QColor colour;
    std::vector<double> ms; // sorted
};

std::vector<Series> readSamples(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error("cannot read " + path.toStdString());
    const QList<QByteArray> header = file.readLine().trimmed().split(',');
    if (header.size() != 3)
        throw std::runtime_error("expected three columns in " + path.toStdString());
    std::vector<Series> series = {
        {QStringLiteral("a floor: bare fbclient, one statement prepared once"), QColor(31, 119, 180), {}},
        {QStringLiteral("b layer: LookupProduct, as the window calls it"), QColor(255, 127, 14), {}},
        {QStringLiteral("c window: Enter to repainted window"), QColor(44, 160, 44), {}},
    };
    int line = 1;
    while (!file.atEnd()) {
        ++line;
        const QList<QByteArray> cells = file.readLine().trimmed().split(',');
        if (cells.size() != 3)
            throw std::runtime_error(
                QStringLiteral("%1:%2: expected three cells").arg(path).arg(line).toStdString());
        for (int i = 0; i < 3; ++i) {
            // The columns may differ in length: an empty cell adds nothing to its series, but its
            // comma must still be there.
            if (cells[i].isEmpty())
                continue;
            bool ok = false;
            const double micros = cells[i].toDouble(&ok);
            // Written as !(micros > 0) so that NaN is refused along with zero and negatives; the
            // log axes need values above zero.
            if (!ok || !(micros > 0))
                throw std::runtime_error(
                    QStringLiteral("%1:%2: not a positive number").arg(path).arg(line).toStdString());
            // Microseconds in the file, milliseconds from here on: 250 becomes 0.25.
            series[static_cast<std::size_t>(i)].ms.push_back(micros / 1000);
        }
    }
    for (Series& s : series)
        std::sort(s.ms.begin(), s.ms.end());
    return series;
}

// 1-2-5 steps covering [low, high].
std::vector<double> ticks(double low, double high)
{
    // Needs low above zero. For low 0.3 and high 25 the decades start at 0.1, and the result is
    // 0.5, 1, 2, 5, 10, 20. The 0.1% slack keeps a step that lies on a bound when repeated
    // multiplication has rounded it slightly past.
    std::vector<double> result;
    for (double decade = std::pow(10, std::floor(std::log10(low))); decade <= high * 10; decade *= 10) {
        for (const double step : {1.0, 2.0, 5.0}) {
            const double v = decade * step;
            if (v >= low * 0.999 && v <= high * 1.001)
                result.push_back(v);
        }
    }
    return result;
}

// Two significant digits below 1 ms (0.05, 0.2), whole numbers from 1 up, so a fraction there is
// rounded away.
QString msText(double v)
{
    return v < 1 ? QString::number(v, 'g', 2) : QString::number(v, 'f', 0);
}

// Maps plotted units to pixels inside area. A log axis is the caller's work: it passes log10
// values both as bounds and as points. Nothing is clamped, and each range must have a width above
// zero, since at() divides by it.
struct Axes {
    QRectF area;
    double xLow, xHigh, yLow, yHigh; // in plotted units
    QPointF at(double x, double y) const
    {
        // Qt's y grows downwards, so y is taken from the bottom: on a 0 to 100 axis with bottom
        // 560 and height 470, 50 lands at 560 - 235 = 325.
        return {area.left() + (x - xLow) / (xHigh - xLow) * area.width(),
                area.bottom() - (y - yLow) / (yHigh - yLow) * area.height()};
    }
};

// Called after the curves, so that the border lies over their ends. It leaves a black pen and a
// font that is not bold, which the legend then uses.
void frame(QPainter& p, const Axes& a, const QString& title, const QString& xLabel, const QString& yLabel)
{
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(a.area);
    QFont f = p.font();
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(a.area.left(), a.area.top() - 30, a.area.width(), 24), Qt::AlignCenter, title);
    f.setBold(false);
    p.setFont(f);
    p.drawText(QRectF(a.area.left(), a.area.bottom() + 26, a.area.width(), 22), Qt::AlignCenter, xLabel);
    p.save();
    // The origin moves to the middle of the label before the turn, so the text rectangle is
    // centred on zero and its width is the height of the plot. restore() undoes both steps.
    p.translate(a.area.left() - 56, a.area.center().y());
    p.rotate(-90);
    p.drawText(QRectF(-a.area.height() / 2, -12, a.area.height(), 24), Qt::AlignCenter, yLabel);
    p.restore();
}

void gridLine(QPainter& p, QPointF from, QPointF to)
{
    // The pen stays light grey afterwards, so callers set black again before they write a tick's
    // text.
    p.setPen(QPen(QColor(220, 220, 220), 1));
    p.drawLine(from, to);
}

// Joins the points in the order given, so callers pass them by rising x. A series without points
// gives an empty path and draws nothing.
void curve(QPainter& p, const Axes& a, const std::vector<QPointF>& points, const QColor& colour)
{
    QPainterPath path;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const QPointF at = a.at(points[i].x(), points[i].y());
        if (i == 0)
            path.moveTo(at);
        else
            path.lineTo(at);
    }
    p.setPen(QPen(colour, 2));
    // With a brush set, drawPath would also fill the area under the curve.
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// A white picture and a painter on it with the plots' font.
struct Canvas {
    // Declared before the painter, so it is destroyed after it: a painter must not outlive the
    // image it paints on, also when an exception leaves draw or drawRtt early.
    QImage image;
    QPainter painter;
    Canvas(int width, int height) : image(width, height, QImage::Format_RGB32)
    {
        image.fill(Qt::white);
        painter.begin(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(14);
        painter.setFont(font);
    }
};

void draw(const std::vector<Series>& series, const QString& out, const QString& title)
{
    // Start values that any sample replaces. Samples are above zero, so high still at 0 means that
    // every series was empty.
    double low = 1e300, high = 0;
    for (const Series& s : series) {
        if (s.ms.empty())
            continue;
        low = std::min(low, s.ms.front());
        high = std::max(high, s.ms.back());
    }
    if (high <= 0)
        throw std::runtime_error("no samples to plot");
    high = std::max(high, 25.0); // the window's goal, 16 ms, stays in view
    const std::vector<double> timeTicks = ticks(low, high);
    // ticks() may return a step up to 0.1% outside the range; widening the axis to it keeps its
    // grid line inside the frame.
    const double logLow = std::log10(std::min(low, timeTicks.front()));
    const double logHigh = std::log10(std::max(high, timeTicks.back()));

    Canvas canvas(1500, 710);
    QImage& image = canvas.image;
    QPainter& p = canvas.painter;
    const QFont font = p.font();

    QFont titleFont = font;
    titleFont.setPixelSize(18);
    titleFont.setBold(true);
    p.setFont(titleFont);
    p.drawText(QRectF(0, 8, image.width(), 28), Qt::AlignCenter, title);
    p.setFont(font);

    // Left: cumulative share of lookups done within a time.
    const Axes cdf{QRectF(90, 90, 610, 470), logLow, logHigh, 0, 100};
    for (const double t : timeTicks) {
        gridLine(p, cdf.at(std::log10(t), 0), cdf.at(std::log10(t), 100));
        p.setPen(Qt::black);
        p.drawText(QRectF(cdf.at(std::log10(t), 0).x() - 30, cdf.area.bottom() + 4, 60, 18), Qt::AlignCenter,
                   msText(t));
    }
    for (int y = 0; y <= 100; y += 10) {
        gridLine(p, cdf.at(logLow, y), cdf.at(logHigh, y));
        p.setPen(Qt::black);
        p.drawText(QRectF(cdf.area.left() - 46, cdf.at(logLow, y).y() - 9, 40, 18),
                   Qt::AlignRight | Qt::AlignVCenter, QString::number(y) + u'%');
    }
    for (const Series& s : series) {
        std::vector<QPointF> points;
        const std::size_t n = s.ms.size();
        // At most a few thousand points a curve: 6000 samples give step 2.
        const std::size_t step = std::max<std::size_t>(1, n / 3000);
        // Sample i stands at the share (i + 1) / n: of 10 samples the first is at 10% and the last
        // at 100%.
        for (std::size_t i = 0; i < n; i += step)
            points.emplace_back(std::log10(s.ms[i]),
                                100.0 * static_cast<double>(i + 1) / static_cast<double>(n));
        // The step can jump over the slowest sample (with 6000 samples the loop ends at index
        // 5998), so the end at 100% is added by hand.
        if (n > 0)
            points.emplace_back(std::log10(s.ms.back()), 100.0);
        curve(p, cdf, points, s.colour);
    }
    frame(p, cdf, QStringLiteral("Share of lookups done within a time"), QStringLiteral("latency, ms (log)"),
          QStringLiteral("lookups"));

    // Right: latency at each percentile, the tail spread out (x = -log10(1 - p)).
    std::size_t most = 0;
    for (const Series& s : series)
        most = std::max(most, s.ms.size());
    // The last of n samples lands at x = log10(n), so the longest series sets the width: 10,000
    // samples give 4.1. The floor of 10 keeps the marks up to 90 in view for very small runs.
    const double tailHigh = std::log10(static_cast<double>(std::max<std::size_t>(most, 10))) + 0.1;
    const Axes tail{QRectF(860, 90, 610, 470), 0, tailHigh, logLow, logHigh};
    const struct {
        double p;
        const char* label;
    } marks[] = {{0, "0"}, {0.5, "50"}, {0.9, "90"}, {0.99, "99"}, {0.999, "99.9"}, {0.9999, "99.99"}};
    for (const auto& m : marks) {
        // Each further nine moves one unit to the right: 0.9 is at 1, 0.99 at 2, 0.999 at 3.
        const double x = -std::log10(1 - m.p);
        // Marks beyond the data are left out: with 500 samples the axis ends near 2.8, so 99.9 and
        // 99.99 are not drawn.
        if (x > tailHigh + 1e-9)
            continue;
        gridLine(p, tail.at(x, logLow), tail.at(x, logHigh));
        p.setPen(Qt::black);
        p.drawText(QRectF(tail.at(x, logLow).x() - 30, tail.area.bottom() + 4, 60, 18), Qt::AlignCenter,
                   QString::fromLatin1(m.label));
    }
    for (const double t : timeTicks) {
        gridLine(p, tail.at(0, std::log10(t)), tail.at(tailHigh, std::log10(t)));
        p.setPen(Qt::black);
        p.drawText(QRectF(tail.area.left() - 56, tail.at(0, std::log10(t)).y() - 9, 50, 18),
                   Qt::AlignRight | Qt::AlignVCenter, msText(t));
    }
    p.setPen(QPen(QColor(200, 0, 0), 1.5, Qt::DashLine));
    p.drawLine(tail.at(0, std::log10(16.0)), tail.at(tailHigh, std::log10(16.0)));
    p.drawText(QRectF(tail.area.left() + 6, tail.at(0, std::log10(16.0)).y() - 20, 300, 18),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("16 ms: goal for c at p99"));
    for (const Series& s : series) {
        std::vector<QPointF> points;
        const std::size_t n = s.ms.size();
        for (std::size_t i = 0; i < n; ++i) {
            // The rank here is i / n, not (i + 1) / n as on the left: the last sample would
            // otherwise need the logarithm of zero.
            const double x = -std::log10(1.0 - static_cast<double>(i) / static_cast<double>(n));
            // Dense where the percentiles crowd, every sample in the tail.
            if (i % std::max<std::size_t>(1, n / 2000) != 0 && x < 2)
                continue;
            points.emplace_back(x, std::log10(s.ms[i]));
        }
        curve(p, tail, points, s.colour);
    }
    frame(p, tail, QStringLiteral("Latency at each percentile"), QStringLiteral("percentile (log of 1 - p)"),
          QStringLiteral("latency, ms (log)"));

    // Legend with the run's own figures.
    double y = 640;
    for (const Series& s : series) {
        p.setPen(QPen(s.colour, 4));
        p.drawLine(QPointF(120, y), QPointF(160, y));
        p.setPen(Qt::black);
        // Each arg() also searches the text inserted before it, so a series name must not hold a %
        // followed by a digit.
        const QString text = QStringLiteral("%1   n=%2   p50 %3 ms   p90 %4 ms   p99 %5 ms")
                                 .arg(s.name)
                                 .arg(s.ms.size())
                                 .arg(bench::percentile(s.ms, 50), 0, 'f', 3)
                                 .arg(bench::percentile(s.ms, 90), 0, 'f', 3)
                                 .arg(bench::percentile(s.ms, 99), 0, 'f', 3);
        p.drawText(QRectF(172, y - 10, 1200, 20), Qt::AlignLeft | Qt::AlignVCenter, text);
        y += 22;
    }
    // Painting has to be finished before the image is saved.
    p.end();
    if (!image.save(out, "PNG"))
        throw std::runtime_error("cannot write " + out.toStdString());
}

// rtt_ms,window_ms,one_statement_ms,two_queries_ms per line, after a header.
void drawRtt(const QString& path, const QString& out, const QString& title)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error("cannot read " + path.toStdString());
    // The header is skipped without a check; only the data rows must have four cells.
    file.readLine();
    std::vector<Series> series = {
        {QStringLiteral("window, one statement: Enter to painted"), QColor(44, 160, 44), {}},
        {QStringLiteral("bare client, one statement"), QColor(31, 119, 180), {}},
        {QStringLiteral("bare client, the old two queries"), QColor(214, 39, 40), {}},
    };
    std::vector<double> rtts;
    while (!file.atEnd()) {
        const QList<QByteArray> cells = file.readLine().trimmed().split(',');
        if (cells.size() != 4)
            throw std::runtime_error("expected four cells in " + path.toStdString());
        rtts.push_back(cells[0].toDouble());
        // Cell 0 is the round-trip time and cell i + 1 belongs to series i, so every row adds one
        // value to rtts and one to each series, and the lengths stay equal.
        for (std::size_t i = 0; i < 3; ++i)
            series[i].ms.push_back(cells[static_cast<qsizetype>(i) + 1].toDouble());
    }
    if (rtts.empty())
        throw std::runtime_error("no rows in " + path.toStdString());
    double high = 0;
    for (const Series& s : series)
        high = std::max(high, *std::max_element(s.ms.begin(), s.ms.end()));
    // Rounded up to a multiple of 20, the spacing of the grid below, so the top line meets the
    // frame: 47 becomes 60, and 60 stays.
    high = std::ceil(high / 20) * 20;

    Canvas canvas(1000, 640);
    QImage& image = canvas.image;
    QPainter& p = canvas.painter;
    // The last row sets the right edge, so the rows must come in rising order of round-trip time.
    const Axes a{QRectF(90, 70, 860, 430), 0, rtts.back(), 0, high};
    for (const double r : rtts) {
        gridLine(p, a.at(r, 0), a.at(r, high));
        p.setPen(Qt::black);
        p.drawText(QRectF(a.at(r, 0).x() - 30, a.area.bottom() + 4, 60, 18), Qt::AlignCenter, msText(r));
    }
    for (double y = 0; y <= high; y += 20) {
        gridLine(p, a.at(0, y), a.at(rtts.back(), y));
        p.setPen(Qt::black);
        p.drawText(QRectF(a.area.left() - 56, a.at(0, y).y() - 9, 50, 18), Qt::AlignRight | Qt::AlignVCenter,
                   msText(y));
    }
    for (const Series& s : series) {
        std::vector<QPointF> points;
        for (std::size_t i = 0; i < rtts.size(); ++i)
            points.emplace_back(rtts[i], s.ms[i]);
        curve(p, a, points, s.colour);
    }
    frame(p, a, title, QStringLiteral("round-trip time of the link, ms"), QStringLiteral("median latency, ms"));
    double y = 560;
    for (const Series& s : series) {
        p.setPen(QPen(s.colour, 4));
        p.drawLine(QPointF(120, y), QPointF(160, y));
        p.setPen(Qt::black);
        // The legend repeats the plotted values, as in "10 ms: 23.4", for reading exact figures.
        QString values;
        for (std::size_t i = 0; i < rtts.size(); ++i)
            values += QStringLiteral("   %1 ms: %2").arg(rtts[i]).arg(s.ms[i], 0, 'f', 1);
        p.drawText(QRectF(172, y - 10, 800, 20), Qt::AlignLeft | Qt::AlignVCenter, s.name + values);
        y += 22;
    }
    p.end();
    if (!image.save(out, "PNG"))
        throw std::runtime_error("cannot write " + out.toStdString());
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before the application object, which picks its platform then. A value set by the
    // user wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    const bool rtt = args.size() > 1 && args[1] == QLatin1String("--rtt");
    // With the switch gone, both forms have input, output and title at 1, 2 and 3.
    if (rtt)
        args.removeAt(1);
    if (args.size() < 3 || args.size() > 4) {
        std::fprintf(stderr, "usage: sorvelin_bench_plot [--rtt] SAMPLES.csv OUT.png [TITLE]\n");
        // Exit code 2 is wrong usage; 1 is a run that failed on its files or data.
        return 2;
    }
    try {
        if (rtt)
            drawRtt(args[1], args[2], args.size() == 4 ? args[3] : QStringLiteral("Sorvelin: latency on a slow link"));
        else
            draw(readSamples(args[1]), args[2],
             args.size() == 4 ? args[3] : QStringLiteral("Sorvelin: lookup latency"));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sorvelin_bench_plot: %s\n", e.what());
        return 1;
    }
    return 0;
}
