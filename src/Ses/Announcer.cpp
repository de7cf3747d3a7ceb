// SPDX-License-Identifier: MIT
#include "Ses/Announcer.h"

#include "Ses/SpokenWords.h"
#include "Ses/Voice.h"

namespace sorvelin::ses {

Announcer::Announcer(Voice& voice, int decimals) : voice_(voice), decimals_(decimals) {}

void Announcer::productShown(const ProductView& product)
{
    const QString words = ProductWords(product, decimals_);
    if (words.isEmpty())
        voice_.silence();
    else
        voice_.say(words);
}

void Announcer::notFoundShown()
{
    voice_.say(NotFoundWords());
}

void Announcer::silence()
{
    voice_.silence();
}

} // namespace sorvelin::ses
