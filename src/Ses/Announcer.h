// SPDX-License-Identifier: MIT
// Speech for what the window shows: the window tells it what it has just shown, and it hands the words
// for that to its voice. The window never builds a word or waits for one.
#pragma once

#include "Scan/ProductView.h"

namespace sorvelin::ses {

class Voice;

class Announcer {
public:
    // voice outlives the announcer; decimals is the price mask's.
    Announcer(Voice& voice, int decimals);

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
