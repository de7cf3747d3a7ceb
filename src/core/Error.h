// SPDX-License-Identifier: MIT
// The one error class of the whole run: every failure of the run time and of the data layer.
#pragma once

#include <QString>
#include <algorithm>
#include <stdexcept>
#include <vector>

namespace sorvelin {

class Error : public std::runtime_error {
public:
    explicit Error(const QString& message, long code = 0, std::vector<long> codes = {})
        : std::runtime_error(message.toStdString()), code_(code), codes_(std::move(codes))
    {
        if (codes_.empty() && code_ != 0)
            codes_.push_back(code_);
    }

    QString message() const { return QString::fromUtf8(what()); }
    // The Firebird error code (isc_*) when the server or client reported one, otherwise 0.
    long code() const noexcept { return code_; }
    // Every code of the server's status vector, in order: the one that tells a case apart is not
    // always the first (string truncation sits under a general SQL error).
    const std::vector<long>& codes() const noexcept { return codes_; }
    bool hasCode(long code) const noexcept { return std::find(codes_.begin(), codes_.end(), code) != codes_.end(); }

private:
    long code_;
    std::vector<long> codes_;
};

} // namespace sorvelin
