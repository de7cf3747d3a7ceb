// SPDX-License-Identifier: MIT
// Draws the idle picture and the small logo of the price-check window, and optionally a preview of both
// as the window shows them.

#include <QColor>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRadialGradient>
#include <QStringList>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr QSize kIdleSize{1792, 1024};
// The logo has to fit kLogoFrame: 240 by 40 inside 249 by 54 leaves 4 pixels at the left and 7
// above and below.
constexpr QSize kLogoSize{240, 40};

// The window's idle layer at design size, and where the logo's frame sits in it.
constexpr QSize kLayerSize{1226, 660};
constexpr QRect kLogoFrame{934, 31, 249, 54};
constexpr int kLayerBorder = 2;

// An absolute path with its closing slash, because loadFonts appends the bare file names to it.
const QString kFontDir = QStringLiteral("/usr/share/fonts/truetype/dejavu/");

// Family names as Qt reports them after loading. loadFonts fills both, and the drawing functions
// expect that it has succeeded.
struct Fonts {
    QString sans;
    QString mono;
};

namespace colour {
const QColor navy{0x07, 0x16, 0x2C};
const QColor deepBlue{0x0A, 0x2A, 0x4E};
const QColor ocean{0x0B, 0x4A, 0x62};
const QColor teal{0x2D, 0xD4, 0xBF};
const QColor tealSoft{0x99, 0xF6, 0xE4};
const QColor sky{0x38, 0xBD, 0xF8};
const QColor ink{0x0B, 0x1B, 0x2E};
const QColor textSoft{0xD4, 0xE4, 0xF1};
const QColor laser{0xFF, 0x33, 0x3D};
} // namespace colour

// Takes the colour by value, so the shared palette constants keep their own alpha.
QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

// Registers the font files by path, so the output never depends on which fonts fontconfig prefers.
bool loadFonts(Fonts& fonts)
{
    // The order matters: the family names are picked by position below, 0 for sans and 2 for mono.
    // The bold file's family name is not read, but the file has to be registered so that setBold
    // finds a real bold face.
    const QStringList files{QStringLiteral("DejaVuSans.ttf"), QStringLiteral("DejaVuSans-Bold.ttf"),
                            QStringLiteral("DejaVuSansMono.ttf")};
    QStringList families;
    for (const QString& file : files) {
        const int id = QFontDatabase::addApplicationFont(kFontDir + file);
        if (id < 0) {
            std::fprintf(stderr, "make_pictures: cannot load font %s (install fonts-dejavu-core)\n",
                         qPrintable(kFontDir + file));
            return false;
        }
        families << QFontDatabase::applicationFontFamilies(id).value(0);
    }
    fonts.sans = families.at(0);
    fonts.mono = families.at(2);
    return true;
}

// Sizes are in pixels, so the pictures do not change with the screen's DPI. Letter spacing is in
// pixels too, may be negative to tighten the text, and 0 leaves the font's own spacing.
QFont font(const QString& family, int pixelSize, bool bold, qreal letterSpacing = 0)
{
    QFont f(family);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    if (letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

// One box pass over a row or column; pixels beyond the ends count as transparent.
void boxPass(std::vector<QRgb>& line, std::vector<QRgb>& scratch, int n, int radius)
{
    // The window covers the pixel and radius neighbours on each side. Sums are kept running, so
    // the cost per pixel does not grow with the radius. With radius 1 the span is 3, and a line of
    // 0, 30, 0 becomes 10, 10, 10.
    const int span = 2 * radius + 1;
    int a = 0, r = 0, g = 0, b = 0;
    const auto take = [&](QRgb c, int sign) {
        a += sign * qAlpha(c);
        r += sign * qRed(c);
        g += sign * qGreen(c);
        b += sign * qBlue(c);
    };
    // Loads the part of the first window that lies ahead of pixel 0, except its last pixel, which
    // the main loop adds. The min keeps a radius larger than the line from reading past its end.
    for (int i = 0; i < std::min(radius, n); ++i)
        take(line[i], 1);
    for (int i = 0; i < n; ++i) {
        if (i + radius < n)
            take(line[i + radius], 1);
        // Divides by the full span at the ends too, where fewer pixels were added; that is how the
        // outside counts as transparent.
        scratch[i] = qRgba(r / span, g / span, b / span, a / span);
        if (i - radius >= 0)
            take(line[i - radius], -1);
    }
    // The result is collected apart and copied back at the end, because the window still needs the
    // original pixels it is about to drop.
    std::copy_n(scratch.begin(), n, line.begin());
}

// Three box passes come close enough to a Gaussian for shadows and glows.
QImage blurred(QImage image, int radius)
{
    // Averaging the channels separately is right just for premultiplied pixels. With plain ARGB
    // the colour stored under transparent pixels would bleed into the edges.
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width();
    const int h = image.height();
    // Sized for the longer side, so the same two buffers serve rows and columns.
    std::vector<QRgb> line(std::max(w, h));
    std::vector<QRgb> scratch(line.size());
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            std::copy_n(row, w, line.begin());
            boxPass(line, scratch, w, radius);
            std::copy_n(line.begin(), w, row);
        }
        for (int x = 0; x < w; ++x) {
            for (int y = 0; y < h; ++y)
                line[y] = reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
            boxPass(line, scratch, h, radius);
            for (int y = 0; y < h; ++y)
                reinterpret_cast<QRgb*>(image.scanLine(y))[x] = line[y];
        }
    }
    return image;
}

// Paints a blurred copy of `shape`, in the painter's current coordinates: shadows and glows.
void paintSoft(QPainter& p, const QPainterPath& shape, const QColor& fill, int radius, QPointF offset = {})
{
    // The shape is mapped to device pixels first, so offset and radius are device pixels too. A
    // shadow offset of (0, 26) falls straight down even when the shape itself is rotated.
    const QPainterPath onDevice = p.worldTransform().map(shape).translated(offset);
    // Each of the three box passes spreads the shape by radius, so 3 * radius holds the whole
    // blur, with 2 pixels spare. For radius 14 the margin is 44; a smaller one would cut the soft
    // edge off square.
    const int margin = 3 * radius + 2;
    const QRect box = onDevice.boundingRect().toAlignedRect().adjusted(-margin, -margin, margin, margin);
    QImage layer(box.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the layer is blurred. The translation moves the
        // box's corner to the layer's origin.
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::Antialiasing);
        lp.translate(-box.topLeft());
        lp.fillPath(onDevice, fill);
    }
    p.save();
    // The layer is already in device pixels; with the caller's transform still set it would be
    // moved and scaled twice.
    p.resetTransform();
    p.drawImage(box.topLeft(), blurred(layer, radius));
    p.restore();
}

// Rounds every corner of a polygonal outline by growing it with a round-joined stroke.
QPainterPath rounded(const QPainterPath& outline, qreal radius)
{
    // A stroke lies half inside and half outside the outline, so a width of 2 * radius grows the
    // shape by radius on each side. Callers get a larger shape than they pass: the tag's right
    // edge at 270 ends up at 292 with radius 22.
    QPainterPathStroker stroker;
    stroker.setWidth(2 * radius);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setCapStyle(Qt::RoundCap);
    return outline.united(stroker.createStroke(outline)).simplified();
}

QPainterPath polygonPath(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    // Closing the outline gives the last corner a proper join when rounded strokes it; otherwise
    // it would be treated as two loose ends.
    path.closeSubpath();
    return path;
}

// Turns text into an outline, so it can be filled with a gradient, merged with other text and
// handed to paintSoft.
QPainterPath textPath(const QFont& f, QPointF baseline, const QString& text)
{
    QPainterPath path;
    path.addText(baseline, f, text);
    return path;
}

// ---- barcode ---------------------------------------------------------------------------------------

// EAN-13 as 95 modules, '1' for a bar, with the check digit appended to the twelve given digits.
struct Ean13 {
    QString digits;
    // 3 start + 6 * 7 + 5 centre + 6 * 7 + 3 end modules make 95, which paintBarcode relies on
    // when it indexes the string.
    QString modules;
};

// Expects at least twelve characters, all digits: they are read by position without a check, and
// digitValue gives -1 for anything else.
Ean13 ean13(const QString& twelve)
{
    static const std::array<const char*, 10> left{"0001101", "0011001", "0010011", "0111101", "0100011",
                                                  "0110001", "0101111", "0111011", "0110111", "0001011"};
    static const std::array<const char*, 10> parity{"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                                    "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};
    int sum = 0;
    // Digits at even positions count once and those at odd positions three times. For 869053247106
    // that is 31 + 3 * 20 = 91, so the check digit is 9. The outer % 10 below turns the 10 that a
    // sum ending in 0 would give into 0.
    for (int i = 0; i < 12; ++i)
        sum += twelve.at(i).digitValue() * (i % 2 == 0 ? 1 : 3);
    Ean13 code;
    code.digits = twelve + QString::number((10 - sum % 10) % 10);

    // A right-hand code is the left-hand one with bars and spaces swapped: 0 goes from 0001101 to
    // 1110010. The G code used further down is this one read backwards, 0100111, so a single table
    // serves all three sets.
    const auto rightCode = [&](int d) {
        QString bits = QString::fromLatin1(left[d]);
        for (QChar& c : bits)
            c = c == u'0' ? u'1' : u'0';
        return bits;
    };
    // The first digit gets no bars of its own. It selects the mix of L and G codes for the next
    // six digits; a leading 8 picks LGLGGL.
    const int first = code.digits.at(0).digitValue();
    code.modules = QStringLiteral("101");
    for (int i = 1; i <= 6; ++i) {
        const int d = code.digits.at(i).digitValue();
        if (parity[first][i - 1] == 'L') {
            code.modules += QString::fromLatin1(left[d]);
        } else {
            QString g = rightCode(d);
            std::reverse(g.begin(), g.end());
            code.modules += g;
        }
    }
    code.modules += QStringLiteral("01010");
    for (int i = 7; i <= 12; ++i)
        code.modules += rightCode(code.digits.at(i).digitValue());
    code.modules += QStringLiteral("101");
    return code;
}

bool isGuardModule(int m)
{
    // The guards are the start (0 to 2), the centre (45 to 49) and the end (92 to 94), with 42
    // digit modules between each pair.
    return m < 3 || (m >= 45 && m < 50) || m >= 92;
}

// Draws the code with its human-readable digits; `area` holds the 95 modules, digits go below.
void paintBarcode(QPainter& p, const Ean13& code, const QRectF& area, const Fonts& fonts, const QColor& ink)
{
    const qreal module = area.width() / 95.0;
    const qreal guardDrop = 5 * module;
    const qreal barBottom = area.bottom() - guardDrop;
    // Neighbouring bar modules are drawn as one rectangle, since separate ones would show fine
    // antialiasing seams once the tag is rotated. The loop advances m itself, by one for a space
    // and to the end of the run for a bar.
    for (int m = 0; m < 95;) {
        if (code.modules.at(m) != u'1') {
            ++m;
            continue;
        }
        int end = m;
        // A run also stops where guard and digit modules meet, because guard bars reach lower than
        // the others.
        while (end < 95 && code.modules.at(end) == u'1' && isGuardModule(end) == isGuardModule(m))
            ++end;
        const qreal bottom = isGuardModule(m) ? area.bottom() : barBottom;
        p.fillRect(QRectF(area.left() + m * module, area.top(), (end - m) * module, bottom - area.top()),
                   ink);
        m = end;
    }

    const QFont digitFont = font(fonts.mono, int(module * 8.5), false);
    p.setFont(digitFont);
    p.setPen(ink);
    // The digits start one module below the short bars and so stand between the longer guards. On
    // the tag, 380 units wide, a module is 4, the guard drop 20 and the digit font 34 pixels.
    const qreal digitTop = barBottom + module;
    const qreal digitHeight = module * 9;
    const auto drawDigits = [&](int from, int count, qreal left, qreal width) {
        p.drawText(QRectF(left, digitTop, width, digitHeight), Qt::AlignCenter, code.digits.mid(from, count));
    };
    // The first digit stands left of the start guard, outside area, so the caller has to leave
    // about 10 modules free there. The other two groups are centred under their 42 modules.
    drawDigits(0, 1, area.left() - 10 * module, 8 * module);
    drawDigits(1, 6, area.left() + 3 * module, 42 * module);
    drawDigits(7, 6, area.left() + 50 * module, 42 * module);
}

// Drops the lowest bit of each channel: the steps stay below what the eye sees on these dark blues, and
// the smooth gradients then compress about a quarter smaller.
void dropLowestBit(QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Odd values go up by one, so 7 becomes 8 and 6 stays. 255 would become 256 and is
            // held at 255, which keeps pure white white.
            const auto even = [](int v) { return std::min(255, (v + 1) & ~1); };
            // qRgb sets full alpha, so this is meant for opaque pictures; makeIdle converts to
            // RGB32 before calling.
            row[x] = qRgb(even(qRed(row[x])), even(qGreen(row[x])), even(qBlue(row[x])));
        }
    }
}

// ---- idle picture ----------------------------------------------------------------------------------

void paintBackground(QPainter& p)
{
    const QRectF all(QPointF(0, 0), QSizeF(kIdleSize));
    QLinearGradient base(0, 0, all.width(), all.height());
    base.setColorAt(0.0, colour::navy);
    base.setColorAt(0.45, colour::deepBlue);
    base.setColorAt(1.0, colour::ocean);
    // The three colours are opaque and cover the whole picture. That matters because makeIdle does
    // not clear its new image; a translucent base would let arbitrary memory show through.
    p.fillRect(all, base);

    // Soft light behind the scanner scene, so the eye lands there after the headline.
    QRadialGradient glow(QPointF(1320, 640), 620);
    glow.setColorAt(0.0, withAlpha(colour::sky, 70));
    glow.setColorAt(0.5, withAlpha(colour::teal, 22));
    glow.setColorAt(1.0, withAlpha(colour::teal, 0));
    p.fillRect(all, glow);

    // Large quiet rings and discs; they give depth without competing with the text.
    p.setPen(Qt::NoPen);
    // Alpha halves at 70 % of the radius and reaches 0 at the rim, so no edge shows. Centres may
    // lie outside the picture, where the painter clips them.
    const auto disc = [&](QPointF centre, qreal radius, const QColor& c, int alpha) {
        QRadialGradient g(centre, radius);
        g.setColorAt(0.0, withAlpha(c, alpha));
        g.setColorAt(0.7, withAlpha(c, alpha / 2));
        g.setColorAt(1.0, withAlpha(c, 0));
        p.setBrush(g);
        p.drawEllipse(centre, radius, radius);
    };
    disc(QPointF(180, 1010), 420, colour::teal, 40);
    disc(QPointF(860, -120), 380, colour::sky, 26);
    disc(QPointF(1700, 1000), 360, colour::teal, 34);

    // Without this the rings would be filled with the last disc's gradient.
    p.setBrush(Qt::NoBrush);
    const auto ring = [&](QPointF centre, qreal radius, int alpha, qreal width) {
        p.setPen(QPen(withAlpha(colour::tealSoft, alpha), width));
        p.drawEllipse(centre, radius, radius);
    };
    ring(QPointF(1320, 640), 430, 18, 2);
    ring(QPointF(1320, 640), 540, 10, 2);
    ring(QPointF(40, 980), 300, 12, 2);

    // A faint diagonal sweep, the same direction as the scanner's beam.
    QPainterPath band = polygonPath({{560, 1024}, {900, 1024}, {1420, 0}, {1080, 0}});
    QLinearGradient bandFill(560, 1024, 1420, 0);
    bandFill.setColorAt(0.0, QColor(255, 255, 255, 0));
    bandFill.setColorAt(0.5, QColor(255, 255, 255, 10));
    bandFill.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.fillPath(band, bandFill);

    // Dark edges: the window leaves black margins beside the picture, and the logo sits top right.
    const auto edge = [&](qreal x0, qreal x1) {
        // The gradient is horizontal and runs from x0 towards x1, in either direction. Beyond x1
        // it stays at its transparent last colour, so filling the whole picture darkens just the
        // 200 pixels at that side.
        QLinearGradient g(x0, 0, x1, 0);
        g.setColorAt(0.0, QColor(2, 8, 18, 230));
        g.setColorAt(1.0, QColor(2, 8, 18, 0));
        p.fillRect(all, g);
    };
    edge(0, 200);
    edge(all.width(), all.width() - 200);
    QRadialGradient corner(QPointF(all.width(), 0), 700);
    corner.setColorAt(0.0, QColor(2, 8, 18, 200));
    corner.setColorAt(1.0, QColor(2, 8, 18, 0));
    p.fillRect(all, corner);
}

void paintInvitation(QPainter& p, const Fonts& fonts)
{
    const qreal left = 150;

    const QFont overline = font(fonts.sans, 30, true, 7);
    p.setFont(overline);
    p.setPen(colour::teal);
    p.drawText(QPointF(left + 4, 250), QStringLiteral("HOŞ GELDİNİZ"));

    const QFont headline = font(fonts.sans, 172, true, -3);
    const QString first = QStringLiteral("Fiyat ");
    const QString second = QStringLiteral("Gör");
    const QPointF baseline(left - 6, 420);
    // The second word starts where the first one's advance ends, and the blank at the end of
    // 'Fiyat ' is part of that advance. The words are separate paths because they get different
    // fills.
    const qreal secondX = baseline.x() + QFontMetricsF(headline).horizontalAdvance(first);
    const QPainterPath firstPath = textPath(headline, baseline, first);
    const QPainterPath secondPath = textPath(headline, QPointF(secondX, baseline.y()), second);
    // One shadow for both words, painted before either fill. A shadow made for the second word
    // alone would fall on the first.
    paintSoft(p, firstPath.united(secondPath), QColor(0, 0, 0, 120), 14, QPointF(0, 10));
    p.fillPath(firstPath, Qt::white);
    QLinearGradient accent(secondX, 300, secondX + 360, 420);
    accent.setColorAt(0.0, colour::tealSoft);
    accent.setColorAt(1.0, colour::teal);
    p.fillPath(secondPath, accent);

    QPainterPath bar;
    bar.addRoundedRect(QRectF(left, 468, 150, 10), 5, 5);
    QLinearGradient barFill(left, 0, left + 150, 0);
    barFill.setColorAt(0.0, colour::teal);
    barFill.setColorAt(1.0, colour::sky);
    p.fillPath(bar, barFill);

    const QFont lead = font(fonts.sans, 50, false);
    p.setFont(lead);
    p.setPen(colour::textSoft);
    p.drawText(QPointF(left, 566), QStringLiteral("Fiyatını öğrenmek için ürünün"));
    p.drawText(QPointF(left, 632), QStringLiteral("barkodunu okutunuz."));

    const QStringList steps{QStringLiteral("Barkodu bulun"), QStringLiteral("Okuyucuya yaklaştırın"),
                            QStringLiteral("Fiyatı ekranda görün")};
    const QFont number = font(fonts.sans, 30, true);
    const QFont stepFont = font(fonts.sans, 38, false);
    for (int i = 0; i < steps.size(); ++i) {
        // Rows are centred at 730, 812 and 894. Badge and text are both laid out around this line,
        // so they move together.
        const qreal centreY = 730 + i * 82;
        const QRectF badge(left, centreY - 28, 56, 56);
        // Pen and brush are set again on each turn, since the text of the step before has left its
        // own pen behind.
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(colour::teal, 40));
        p.drawEllipse(badge);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(colour::teal, 3));
        // Drawn in by half the pen width of 3, so the ring stays inside the badge's 56 pixels.
        p.drawEllipse(badge.adjusted(1.5, 1.5, -1.5, -1.5));
        p.setFont(number);
        p.setPen(colour::tealSoft);
        p.drawText(badge, Qt::AlignCenter, QString::number(i + 1));
        p.setFont(stepFont);
        p.setPen(Qt::white);
        p.drawText(QRectF(left + 84, centreY - 30, 800, 60), Qt::AlignLeft | Qt::AlignVCenter, steps.at(i));
    }
}

// Two end points in device pixels, so that the beam can join the tag and the scanner although each
// is drawn under its own transform.
struct Segment {
    QPointF a;
    QPointF b;
};

// The price tag with its barcode; returns where the laser crosses it, on the device.
Segment paintTag(QPainter& p, const Fonts& fonts, const QTransform& place)
{
    p.save();
    // Replaces the painter's transform instead of adding to it; save and restore bring the
    // caller's back.
    p.setTransform(place);

    // Rounding by 22 grows the tag to y = -210 and 210, which is where the paper gradient below
    // begins and ends.
    const QPainterPath outline = rounded(
        polygonPath({{-262, -128}, {-196, -188}, {270, -188}, {270, 188}, {-196, 188}, {-262, 128}}), 22);
    QPainterPath hole;
    hole.addEllipse(QPointF(-205, 0), 20, 20);
    // The hole is cut out of the shape itself, so the paper fill leaves the background and shadow
    // visible through it.
    const QPainterPath tag = outline.subtracted(hole);

    paintSoft(p, tag, QColor(0, 0, 0, 150), 22, QPointF(0, 26));
    QLinearGradient paper(0, -210, 0, 210);
    paper.setColorAt(0.0, QColor(0xFF, 0xFF, 0xFF));
    paper.setColorAt(1.0, QColor(0xE3, 0xEC, 0xF3));
    p.fillPath(tag, paper);
    p.setPen(QPen(QColor(0xB8, 0xC7, 0xD4), 4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(-205, 0), 22, 22);

    // A coloured band on top makes it read as a shop's shelf tag rather than a blank card.
    QPainterPath band;
    band.addRect(QRectF(-290, -220, 600, 70));
    // Cutting the band with the tag's shape makes it follow the rounded corners; the rectangle
    // itself is larger than the tag on purpose-free sides and top.
    p.fillPath(tag.intersected(band), colour::teal);

    const QRectF codeArea(-130, -118, 380, 250);
    paintBarcode(p, ean13(QStringLiteral("869053247106")), codeArea, fonts, colour::ink);

    const qreal laserY = -10;
    // Runs a little past the bars on both sides, from -150 to 262 against -130 to 250. The points
    // are mapped with place here because the caller draws the beam without the tag's transform.
    const Segment crossing{place.map(QPointF(-150, laserY)), place.map(QPointF(262, laserY))};
    p.restore();
    return crossing;
}

// A handheld scanner, drawn with its window facing -x; returns the window's edge, on the device.
Segment scannerWindow(const QTransform& place)
{
    // x = -18 lies just inside the window, which paintScanner draws from -22, so the scanner
    // covers the beam's start. Keep the two in step when moving the window.
    return {place.map(QPointF(-18, -58)), place.map(QPointF(-18, 58))};
}

void paintScanner(QPainter& p, const QTransform& place)
{
    p.save();
    p.setTransform(place);

    const QPainterPath head = rounded(polygonPath({{0, -74},
                                                   {70, -76},
                                                   {300, -52},
                                                   {340, -40},
                                                   {352, -10},
                                                   {345, 25},
                                                   {320, 44},
                                                   {70, 62},
                                                   {0, 74}}),
                                      16);
    const QPainterPath handle = rounded(polygonPath({{196, 30}, {306, 30}, {396, 292}, {306, 304}}), 24);
    const QPainterPath trigger = rounded(polygonPath({{128, 56}, {160, 56}, {176, 124}, {154, 130}}), 10);
    // Merged into one shape, so the shadow, the shell gradient and the outline show no seams where
    // head, handle and trigger overlap.
    const QPainterPath body = head.united(handle).united(trigger);

    paintSoft(p, body, QColor(0, 0, 0, 150), 18, QPointF(8, 22));

    QLinearGradient shell(0, -80, 0, 320);
    shell.setColorAt(0.0, QColor(0x3A, 0x4B, 0x63));
    shell.setColorAt(0.35, QColor(0x22, 0x2F, 0x42));
    shell.setColorAt(1.0, QColor(0x10, 0x18, 0x26));
    p.fillPath(body, shell);
    p.setPen(QPen(QColor(0x5B, 0x6E, 0x88), 3));
    p.setBrush(Qt::NoBrush);
    p.drawPath(body);

    // Rubber grip on the handle.
    const QPainterPath grip = rounded(polygonPath({{282, 86}, {304, 86}, {372, 282}, {350, 286}}), 9);
    p.fillPath(grip, QColor(0x0B, 0x12, 0x1E, 150));

    // Accent stripe along the head, matching the picture's teal.
    QPainterPath stripe;
    stripe.moveTo(70, -18);
    stripe.lineTo(300, -8);
    p.setPen(QPen(colour::teal, 12, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(stripe);

    // Top highlight, as if lit from above.
    QPainterPath shine;
    shine.moveTo(40, -62);
    shine.lineTo(320, -42);
    p.setPen(QPen(QColor(255, 255, 255, 60), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(shine);

    // The red scan window at the nose.
    QPainterPath window;
    window.addRoundedRect(QRectF(-22, -64, 32, 128), 12, 12);
    // No offset, so this is a glow and not a shadow. It comes after the shell, and the red light
    // therefore falls on the housing too.
    paintSoft(p, window, withAlpha(colour::laser, 200), 12);
    QLinearGradient glass(0, -64, 0, 64);
    glass.setColorAt(0.0, QColor(0x7F, 0x1D, 0x1D));
    glass.setColorAt(0.5, colour::laser);
    glass.setColorAt(1.0, QColor(0x7F, 0x1D, 0x1D));
    p.fillPath(window, glass);

    p.restore();
}

void paintBeam(QPainter& p, const Segment& from, const Segment& to)
{
    // The corners go round the fan, which needs a and b on matching sides in both segments. With
    // the present placing, a is the left end in each; turning the scanner half round would swap
    // its ends and twist the fan.
    QPainterPath fan = polygonPath({from.a, from.b, to.b, to.a});
    fan = fan.simplified();
    const QPointF start = (from.a + from.b) / 2;
    const QPointF end = (to.a + to.b) / 2;
    QLinearGradient light(start, end);
    light.setColorAt(0.0, withAlpha(colour::laser, 120));
    light.setColorAt(1.0, withAlpha(colour::laser, 40));
    p.fillPath(fan, light);

    QPainterPath line;
    line.moveTo(to.a);
    line.lineTo(to.b);
    // paintSoft fills a shape, and a bare line has no area to fill, so the line is first turned
    // into a band 10 wide.
    QPainterPathStroker stroker;
    stroker.setWidth(10);
    stroker.setCapStyle(Qt::RoundCap);
    paintSoft(p, stroker.createStroke(line), withAlpha(colour::laser, 255), 10);
    p.setPen(QPen(colour::laser, 8, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(line);
    // A thin pale line over the 8 pixel red one gives the laser a bright core.
    p.setPen(QPen(QColor(255, 225, 225), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(line);
}

void paintScene(QPainter& p, const Fonts& fonts)
{
    // Qt applies these to a point in reverse order of the calls: scale, then rotate, then
    // translate. The tag's own origin therefore lands exactly on (1290, 725), whatever its angle
    // and size.
    QTransform tagPlace;
    tagPlace.translate(1290, 725);
    tagPlace.rotate(-7);
    tagPlace.scale(0.94, 0.94);
    QTransform scannerPlace;
    scannerPlace.translate(1300, 440);
    scannerPlace.rotate(-52);
    scannerPlace.scale(0.8, 0.8);

    // The order is back to front. The tag comes first because it returns the crossing the beam
    // needs; the beam lies over the tag, and the scanner covers the beam's start.
    const Segment crossing = paintTag(p, fonts, tagPlace);
    paintBeam(p, scannerWindow(scannerPlace), crossing);
    paintScanner(p, scannerPlace);
}

QImage makeIdle(const Fonts& fonts)
{
    QImage image(kIdleSize, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    paintBackground(p);
    paintScene(p, fonts);
    // Painted last, so the text stays on top of the scene and its shadows.
    paintInvitation(p, fonts);
    // The painter has to finish before the image it draws on is replaced by the converted one.
    p.end();
    image = image.convertToFormat(QImage::Format_RGB32);
    dropLowestBit(image);
    return image;
}

// ---- logo ------------------------------------------------------------------------------------------

QImage makeLogo(const Fonts& fonts)
{
    QImage image(kLogoSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds arbitrary pixels, and the logo leaves most of its area unpainted.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);

    // Mark and word are centred together: the window centres the picture in a frame at the top right.
    const QFont word = font(fonts.sans, 30, true, -0.5);
    const qreal markSize = 34;
    const qreal gap = 10;
    const QString name = QStringLiteral("Sorvelin");
    const qreal wordWidth = QFontMetricsF(word).horizontalAdvance(name);
    // Rounded to a whole pixel to keep the tile's sides sharp. The word has 240 - 34 - 10 = 196
    // pixels at most; a longer one would make left negative and push the mark off the picture.
    const qreal left = std::round((kLogoSize.width() - (markSize + gap + wordWidth)) / 2);

    // The mark: a small barcode crossed by the scan line, in the idle picture's colours.
    const QRectF mark(left, 3, markSize, markSize);
    QPainterPath tile;
    tile.addRoundedRect(mark, 8, 8);
    QLinearGradient tileFill(mark.topLeft(), mark.bottomRight());
    tileFill.setColorAt(0.0, colour::teal);
    tileFill.setColorAt(1.0, colour::sky);
    p.fillPath(tile, tileFill);
    // Pairs of left offset and width inside the 34 pixel tile. The last bar ends at 28.5, leaving
    // about the same room at the right as the 6 at the left.
    const std::array<std::pair<qreal, qreal>, 6> bars{
        {{6, 2.5}, {10.5, 1.5}, {14, 3.5}, {19.5, 1.5}, {23, 2.5}, {27, 1.5}}};
    for (const auto& [x, w] : bars)
        p.fillRect(QRectF(mark.left() + x, mark.top() + 7, w, 20), colour::ink);
    // 15.8 plus half of 2.4 is 17, the middle of the tile and of the bars.
    p.fillRect(QRectF(mark.left() + 3, mark.top() + 15.8, markSize - 6, 2.4), colour::laser);

    p.setFont(word);
    p.setPen(Qt::white);
    p.drawText(QRectF(mark.right() + gap, 0, wordWidth + 4, kLogoSize.height()),
               Qt::AlignLeft | Qt::AlignVCenter, name);
    p.end();
    return image;
}

// ---- preview ---------------------------------------------------------------------------------------

// The idle layer as the window shows it: black, the picture fitted and centred, the logo with its shadow.
QImage makePreview(const QImage& idle, const QImage& logo)
{
    QImage canvas(kLayerSize, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::black);
    QPainter p(&canvas);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRect inside =
        QRect(QPoint(0, 0), kLayerSize).adjusted(kLayerBorder, kLayerBorder, -kLayerBorder, -kLayerBorder);
    // The picture keeps its proportions of 1.75. Inside the border there are 1222 by 656 pixels,
    // so the height decides: 656 * 1.75 = 1148, with 37 black pixels left on each side.
    const QSize fitted = idle.size().scaled(inside.size(), Qt::KeepAspectRatio);
    const QRect target(inside.left() + (inside.width() - fitted.width()) / 2,
                       inside.top() + (inside.height() - fitted.height()) / 2, fitted.width(),
                       fitted.height());
    p.drawImage(target, idle);

    const QPoint logoAt(kLogoFrame.left() + (kLogoFrame.width() - logo.width()) / 2,
                        kLogoFrame.top() + (kLogoFrame.height() - logo.height()) / 2);
    // 12 spare pixels on each side hold the blur, which spreads by 3 * 3 = 9.
    QImage shadow(logo.size() + QSize(24, 24), QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    {
        QPainter sp(&shadow);
        sp.drawImage(12, 12, logo);
        // SourceIn keeps the logo's coverage and replaces its colours, so the fill turns it into a
        // dark silhouette.
        sp.setCompositionMode(QPainter::CompositionMode_SourceIn);
        sp.fillRect(shadow.rect(), QColor(0, 0, 0, 200));
    }
    // -12 undoes the spare border and +3 moves the shadow down and to the right of the logo.
    p.drawImage(logoAt + QPoint(-12 + 3, -12 + 3), blurred(shadow, 3));
    p.drawImage(logoAt, logo);

    // The raised frame of the layer.
    p.setPen(QColor(0x6B, 0x6B, 0x6B));
    p.drawLine(0, 0, kLayerSize.width() - 1, 0);
    p.drawLine(0, 0, 0, kLayerSize.height() - 1);
    // Dark lines at the bottom and right against lighter ones at the top and left make the layer
    // look raised. They are drawn second and so own the shared corners.
    p.setPen(QColor(0x20, 0x20, 0x20));
    p.drawLine(0, kLayerSize.height() - 1, kLayerSize.width() - 1, kLayerSize.height() - 1);
    p.drawLine(kLayerSize.width() - 1, 0, kLayerSize.width() - 1, kLayerSize.height() - 1);
    p.end();
    return canvas;
}

// Reports a failed write on stderr itself; the caller just has to turn false into an exit code.
bool save(const QImage& image, const QString& path)
{
    // Quality 0 asks for the strongest PNG compression.
    if (!image.save(path, "PNG", 0)) {
        std::fprintf(stderr, "make_pictures: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Has to exist before the fonts are loaded and text is measured or painted.
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments().mid(1);
    // Either the folder alone or the folder, --preview and a file name. Wrong usage exits with 2,
    // a failure while running with 1.
    if (args.size() != 1 && !(args.size() == 3 && args.at(1) == QStringLiteral("--preview"))) {
        std::fprintf(stderr, "usage: make_pictures <output folder> [--preview <preview.png>]\n");
        return 2;
    }

    Fonts fonts;
    if (!loadFonts(fonts))
        return 1;

    const QDir out(args.at(0));
    // The folder is not created, so a mistyped path ends here, before the drawing starts.
    if (!out.exists()) {
        std::fprintf(stderr, "make_pictures: no such folder: %s\n", qPrintable(args.at(0)));
        return 1;
    }
    const QImage idle = makeIdle(fonts);
    const QImage logo = makeLogo(fonts);
    // Stops at the first failure: if idle.png cannot be written, logo.png is not tried. If just
    // the logo fails, the new idle.png stays.
    if (!save(idle, out.filePath(QStringLiteral("idle.png"))) ||
        !save(logo, out.filePath(QStringLiteral("logo.png"))))
        return 1;
    // The preview path is used as given and not taken relative to the output folder. The preview
    // is drawn just when it was asked for.
    if (args.size() == 3 && !save(makePreview(idle, logo), args.at(2)))
        return 1;
    return 0;
}
