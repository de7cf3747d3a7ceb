// SPDX-License-Identifier: MIT
// The unit price of a packed product: the quantity its name ends with ("KAŞAR PEYNİRİ 700 G",
// "MADEN SUYU 6X200 ML") and what its price comes to per kilogram or litre.
#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace sorvelin {

enum class Measure { Kilogram, Litre };

// A quantity of kilograms or litres: amount × 10^-scale ("700 G" is 700 at scale 3, "6X200 ML" 1200 at
// scale 3, "1,5 L" 15 at scale 1).
struct NameQuantity {
    Measure measure = Measure::Kilogram;
    qint64 amount = 0;
    int scale = 0;

    bool operator==(const NameQuantity&) const = default;
};

// "/KG" or "/L": what a unit price is per, written after its currency.
QString PerMeasure(Measure measure);

// The one quantity the name holds, or nothing. Letters are compared without case or Turkish marks
// ("gr", "Gr", "GR"; "LİTRE", "litre"); a comma or a point is the decimal sign; blanks between the
// figures and the unit, and around the "x" of a multipack ("6X200 ML", "4 x 100 g"), are optional.
// Units: G, GR, GRM, GRAM, KG, KILO, KILOGRAM; ML, CL, L, LT, LITRE. The quantity must stand at the
// name's end, followed by nothing but punctuation and pack words: ADET, PAKET, PKT, KUTU, ŞİŞE, PET, CAM,
// TENEKE, KAVANOZ, POŞET, TORBA, KOVA, BİDON, TÜP, KASE, FİLE (one item's wrapping; KOLİ is not one).
// Nothing when it is unclear what the price is for: no quantity, two of them ("1 L + 200 ML"), one
// that is not last ("SU 500 ML SPF 30"), a count of items ("6 ADET", "6'LI", "2 PAKET"), an unknown
// unit at the end ("500 MG"), zero, figures glued to letters before them ("A4", "X200"), ranges
// ("2-3 KG"), or three decimals after a whole number ("1.500 G" may be 1500 g written with a
// thousands point; "0,750 L" is read).
std::optional<NameQuantity> QuantityInName(const QString& name);

// What price comes to per kilogram or litre of quantity, rounded half away from zero at decimals places
// (the price mask's); nothing when it rounds to 0 or price is not above 0.
std::optional<double> PricePerQuantity(double price, const NameQuantity& quantity, int decimals);

} // namespace sorvelin
