// SPDX-License-Identifier: MIT
// The product version compiled in from the build.
#pragma once

#include <QString>

namespace sorvelin {

// Four parts ("1.0.0.1").
QString ProductVersion();

} // namespace sorvelin
