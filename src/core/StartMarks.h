// SPDX-License-Identifier: MIT
// Where a start's time goes. With QT_LOGGING_RULES="sorvelin.start.debug=true" each mark is a journal line
// with the milliseconds since the first mark (the top of main); that one also gives the CPU time the
// process spent before main: loading and relocating its libraries, static initialisers. Off, a mark
// costs one test of the category.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcStart)

namespace sorvelin {

void MarkStart(const char* what);

} // namespace sorvelin
