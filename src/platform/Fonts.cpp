// SPDX-License-Identifier: MIT
#include "platform/Fonts.h"

#include <QFont>
#include <QStringList>

void RegisterFontSubstitutes()
{
    static const bool done = [] {
        const QString dejaVu = QStringLiteral("DejaVu Sans");
        for (const char* family : {"Verdana", "Tahoma", "MS Sans Serif", "Segoe UI"}) {
            const QString name = QString::fromLatin1(family);
            if (!QFont::substitutes(name).contains(dejaVu))
                QFont::insertSubstitution(name, dejaVu);
        }
        return true;
    }();
    (void)done;
}
