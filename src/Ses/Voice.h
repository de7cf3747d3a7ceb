// SPDX-License-Identifier: MIT
// Whatever speaks for the station. Calls come from the window's thread and return at once: the speaking
// itself happens elsewhere, so a slow sound server never holds the window.
#pragma once

#include <QString>

namespace sorvelin::ses {

class Voice {
public:
    virtual ~Voice() = default;
    // Stops what is being said, if anything, and says text.
    virtual void say(const QString& text) = 0;
    // Stops what is being said and forgets what was about to be.
    virtual void silence() = 0;
};

} // namespace sorvelin::ses
