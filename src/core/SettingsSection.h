// SPDX-License-Identifier: MIT
// A section of the settings file as its owner sees it: the owner knows the section's keys, defaults and
// rules; where the values come from (the file read once at start, the settings dialog's fields) is not
// its business.
#pragma once

#include <QString>

#include <functional>

namespace sorvelin {

// A key's value as written, empty when the key is not there.
using SectionValue = std::function<QString(const QString& key)>;

} // namespace sorvelin
