// SPDX-License-Identifier: MIT
// The forms keep their Windows font names; DejaVu Sans draws them here.
#pragma once

#include <QFont>
#include <QString>

namespace sorvelin {

// Registers DejaVu Sans as the substitute of Verdana, Tahoma, MS Sans Serif and Segoe UI. Idempotent.
void RegisterFontSubstitutes();

// A font of the family at a size in pixels: the forms are laid out in pixels, and Designer stores point
// sizes only.
QFont PixelFont(const QString& family, int pixelSize, bool bold = false);

} // namespace sorvelin
