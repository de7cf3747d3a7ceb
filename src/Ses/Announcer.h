// SPDX-License-Identifier: MIT
// Speech for what the screen shows: it follows the screen model as the views do, and hands the words for
// what is shown to its voice. Nothing on the window's thread builds a word or waits for one.
#pragma once

#include "core/ProductView.h"

namespace sorvelin {
class ScreenModel;
}

namespace sorvelin::ses {

class Voice;

class Announcer {
public:
    // voice outlives the announcer; decimals is the price mask's.
    Announcer(Voice& voice, int decimals);

    // Says what model shows from now on, until the model goes; the announcer outlives it.
    void follow(const ScreenModel& model);

    // A product is on the screen: its name and main price are said, over whatever was being said.
    void productShown(const ProductView& product);
    // The screen says a product was not found.
    void notFoundShown();
    // A new scan, the idle view, or anything else that has no words: what is being said stops.
    void silence();

private:
    Voice& voice_;
    int decimals_;
};

} // namespace sorvelin::ses
