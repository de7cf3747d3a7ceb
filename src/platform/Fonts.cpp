// SPDX-License-Identifier: MIT
#include "platform/Fonts.h"

#include <QStringList>

namespace sorvelin {

// Maps four Windows font families to DejaVu Sans in Qt's substitution table, once per process, and
// builds fonts sized in pixels.
void RegisterFontSubstitutes()
{
    static const bool done = [] {
        const QString dejaVu = QStringLiteral("DejaVu Sans");
        for (const char* family : {"Verdana", "Tahoma", "MS Sans Serif", "Segoe UI"}) {
            const QString name = QString::fromLatin1(family);
            // Qt's table is application-wide, so a substitute already registered elsewhere is not
            // added twice.
            if (!QFont::substitutes(name).contains(dejaVu))
                QFont::insertSubstitution(name, dejaVu);
        }
        return true;
    }();
    (void)done;
}

QFont PixelFont(const QString& family, int pixelSize, bool bold)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

} // namespace sorvelin
