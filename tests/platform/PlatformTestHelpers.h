// SPDX-License-Identifier: MIT
// Helpers the platform tests share: test-side encoders written independently of the codec, so its tables
// are checked against them, and a replace-step hook held for a scope.
#pragma once

#include "platform/AtomicFile.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <utility>

namespace sorvelin::test {

inline QByteArray Utf16le(const QString& text, bool bom = true)
{
    QByteArray out = bom ? QByteArray("\xFF\xFE", 2) : QByteArray();
    for (const QChar c : text) {
        out.append(static_cast<char>(c.unicode() & 0xFF));
        out.append(static_cast<char>(c.unicode() >> 8));
    }
    return out;
}

inline QByteArray Cp1254(const QString& text)
{
    // The letters the tests use that Windows-1254 places away from Latin-1.
    const std::pair<char16_t, char> moved[] = {{u'Ğ', '\xD0'}, {u'İ', '\xDD'}, {u'Ş', '\xDE'},
                                               {u'ğ', '\xF0'}, {u'ı', '\xFD'}, {u'ş', '\xFE'},
                                               {u'€', '\x80'}, {u'Ÿ', '\x9F'}};
    QByteArray out;
    for (const QChar c : text) {
        const auto* hit = std::find_if(std::begin(moved), std::end(moved),
                                       [&](const auto& m) { return m.first == c.unicode(); });
        if (hit != std::end(moved)) {
            out.append(hit->second);
        } else {
            // ASCII and the Latin-1 letters ç ö ü Ç Ö Ü sit at the same place.
            EXPECT_LE(c.unicode(), 0xFF) << "no test encoding for " << QString(c).toStdString();
            out.append(static_cast<char>(c.unicode()));
        }
    }
    return out;
}

// Installs a replace-step hook for the life of the object.
struct StepHook {
    explicit StepHook(fs::ReplaceStepHook hook) { fs::SetReplaceStepHook(std::move(hook)); }
    ~StepHook() { fs::SetReplaceStepHook({}); }
    StepHook(const StepHook&) = delete;
    StepHook& operator=(const StepHook&) = delete;
};

} // namespace sorvelin::test
