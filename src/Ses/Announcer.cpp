// SPDX-License-Identifier: MIT
#include "Ses/Announcer.h"

#include "Ses/SpokenWords.h"
#include "Ses/Voice.h"
#include "core/ScreenModel.h"

namespace sorvelin::ses {

Announcer::Announcer(Voice& voice, int decimals) : voice_(voice), decimals_(decimals) {}

void Announcer::follow(const ScreenModel& model)
{
    // A new scan, the idle view or a notice has no words: what is being said stops.
    QObject::connect(&model, &ScreenModel::shownChanged, &model, [this, &model] {
        if (model.shown() == ScreenModel::Shown::Product)
            productShown(model.product());
        else
            silence();
    });
    QObject::connect(&model, &ScreenModel::notFoundChanged, &model, [this, &model] {
        if (!model.notFoundCode().isEmpty())
            notFoundShown();
    });
}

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
