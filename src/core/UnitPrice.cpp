// SPDX-License-Identifier: MIT
#include "core/UnitPrice.h"

#include "core/LabelMath.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <array>

namespace sorvelin {

namespace {

struct Unit {
    const char* name;
    Measure measure;
    int scale; // decimal places from the unit to kilograms or litres
};

constexpr std::array<Unit, 12> kUnits = {{
    {"G", Measure::Kilogram, 3},
    {"GR", Measure::Kilogram, 3},
    {"GRM", Measure::Kilogram, 3},
    {"GRAM", Measure::Kilogram, 3},
    {"KG", Measure::Kilogram, 0},
    {"KILO", Measure::Kilogram, 0},
    {"KILOGRAM", Measure::Kilogram, 0},
    {"ML", Measure::Litre, 3},
    {"CL", Measure::Litre, 2},
    {"L", Measure::Litre, 0},
    {"LT", Measure::Litre, 0},
    {"LITRE", Measure::Litre, 0},
}};

// What one item comes in; after a number ("2 PAKET") they count items instead.
const QStringList& packWords()
{
    static const QStringList words = {
        QStringLiteral("ADET"),    QStringLiteral("PAKET"), QStringLiteral("PKT"),   QStringLiteral("KUTU"),
        QStringLiteral("SISE"),    QStringLiteral("PET"),   QStringLiteral("CAM"),   QStringLiteral("TENEKE"),
        QStringLiteral("KAVANOZ"), QStringLiteral("POSET"), QStringLiteral("TORBA"), QStringLiteral("KOVA"),
        QStringLiteral("BIDON"),   QStringLiteral("TUP"),   QStringLiteral("KASE"),  QStringLiteral("FILE"),
    };
    return words;
}

// "6 ADET", "6'LI", "6LU": the price may be for several items.
bool countsItems(const QString& word)
{
    return packWords().contains(word) || word == u"LI" || word == u"LU";
}

const Unit* unitNamed(const QString& word)
{
    const auto found = std::find_if(kUnits.begin(), kUnits.end(),
                                    [&](const Unit& unit) { return word == QLatin1String(unit.name); });
    return found == kUnits.end() ? nullptr : &*found;
}

// Upper case without marks: decomposed, Ş is S and a mark, İ is I and a dot; the dotless ı upper-cases
// to I. Every blank is a space.
QString folded(const QString& name)
{
    const QString decomposed = name.normalized(QString::NormalizationForm_D);
    QString text;
    text.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            text += c.isSpace() ? QChar(u' ') : c;
    }
    return text.toUpper();
}

constexpr qsizetype kMaxWholeDigits = 6;
constexpr qsizetype kMaxFractionDigits = 3;
constexpr qsizetype kMaxCountDigits = 3;

// The figures of one quantity as written: count × whole,fraction of unit.
std::optional<NameQuantity> quantityOf(const QString& count, const QString& whole, const QString& fraction,
                                       const Unit& unit)
{
    if (count.size() > kMaxCountDigits || whole.size() > kMaxWholeDigits ||
        fraction.size() > kMaxFractionDigits)
        return std::nullopt;
    const qint64 wholeValue = whole.toLongLong();
    // "1.500" is as likely 1500 with a thousands point as one and a half.
    if (fraction.size() == 3 && wholeValue != 0)
        return std::nullopt;
    qint64 amount = wholeValue;
    for (const QChar digit : fraction)
        amount = amount * 10 + (digit.unicode() - u'0');
    amount *= count.isEmpty() ? 1 : count.toLongLong();
    if (amount == 0)
        return std::nullopt;
    NameQuantity quantity{unit.measure, amount, int(fraction.size()) + unit.scale};
    // One form for one quantity: "700 G" and "0,7 KG" are both 7 at scale 1.
    while (quantity.scale > 0 && quantity.amount % 10 == 0) {
        quantity.amount /= 10;
        --quantity.scale;
    }
    return quantity;
}

// Only punctuation and pack words: "", ")", " PET ŞİŞE".
bool onlyPackWords(const QString& rest)
{
    static const QRegularExpression between(QStringLiteral("[^\\p{L}0-9]+"));
    const QStringList words = rest.split(between, Qt::SkipEmptyParts);
    return std::all_of(words.begin(), words.end(),
                       [](const QString& word) { return packWords().contains(word); });
}

// A figure glued to the "x" of a multipack whose count could not be read ("A6 X 200 ML").
bool afterMultiplier(const QString& text, qsizetype at)
{
    const QString before = text.left(at).trimmed();
    if (before.isEmpty() || !QStringLiteral("X×*").contains(before.back()))
        return false;
    const QString count = before.chopped(1).trimmed();
    return !count.isEmpty() && count.back() >= u'0' && count.back() <= u'9';
}

} // namespace

QString PerMeasure(Measure measure)
{
    return measure == Measure::Kilogram ? QStringLiteral("/KG") : QStringLiteral("/L");
}

std::optional<NameQuantity> QuantityInName(const QString& name)
{
    // A figure not glued to a letter, a figure or a range before it; an optional count and "x" before it;
    // then the word after it, apostrophe and blanks allowed between.
    static const QRegularExpression figures(
        QStringLiteral("(?<![\\p{L}0-9.,/\\-])(?:([0-9]+) *[X×*] *)?"
                       "([0-9]+)(?:[.,]([0-9]+))? *['’]?(\\p{L}+)(?![\\p{L}0-9])"));
    const QString text = folded(name);
    std::optional<NameQuantity> quantity;
    qsizetype end = 0;
    int quantities = 0;
    for (QRegularExpressionMatchIterator it = figures.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString word = match.captured(4);
        if (countsItems(word))
            return std::nullopt;
        const Unit* unit = unitNamed(word);
        if (unit == nullptr)
            continue;
        if (++quantities > 1 || afterMultiplier(text, match.capturedStart()))
            return std::nullopt;
        quantity = quantityOf(match.captured(1), match.captured(2), match.captured(3), *unit);
        end = match.capturedEnd();
    }
    if (!quantity || !onlyPackWords(text.mid(end)))
        return std::nullopt;
    return quantity;
}

std::optional<double> PricePerQuantity(double price, const NameQuantity& quantity, int decimals)
{
    return DecimalQuotient(price, quantity.amount, quantity.scale, decimals);
}

} // namespace sorvelin
