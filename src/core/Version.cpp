// SPDX-License-Identifier: MIT
#include "core/Version.h"

QString sorvelin::ProductVersion()
{
    return QStringLiteral(SORVELIN_VERSION);
}
