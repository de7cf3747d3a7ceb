// SPDX-License-Identifier: MIT
// The one error class of the whole run: every failure of the run time and of the data layer.
#pragma once

#include <QString>
#include <stdexcept>

namespace sorvelin {

class Error : public std::runtime_error {
public:
    explicit Error(const QString& message, long code = 0)
        : std::runtime_error(message.toStdString()), code_(code) {}

    QString message() const { return QString::fromUtf8(what()); }
    // The Firebird error code (isc_*) when the server or client reported one, otherwise 0.
    long code() const noexcept { return code_; }

private:
    long code_;
};

} // namespace sorvelin
