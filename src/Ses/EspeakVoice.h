// SPDX-License-Identifier: MIT
// The station's voice: espeak-ng's Turkish voice, on a thread of its own. The window's calls only leave
// a request and wake the thread; the engine's start, the sound server's connect and the playing all
// happen there. A missing engine, voice or sound output is one journal line, then silence.
//
// espeak-ng keeps its state in the process, and starts once in it: one voice at a time, and the options
// of the first voice's engine (its data folder) hold for the process.
#pragma once

#include "Ses/Voice.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace sorvelin::ses {

class EspeakVoice final : public Voice {
public:
    struct Options {
        int volume = 80;       // 0-100; 100 is the engine's full volume
        QByteArray dataFolder; // espeak-ng-data or its parent; empty: the system's
        QByteArray voice = QByteArrayLiteral("tr");
        QByteArray alsaDevice = QByteArrayLiteral("default"); // when no sound server answers
    };

    explicit EspeakVoice(Options options);
    // Cuts what is being said and waits for the thread, though never for long: a sound server that
    // stopped answering must not hold the station's end.
    ~EspeakVoice() override;
    EspeakVoice(const EspeakVoice&) = delete;
    EspeakVoice& operator=(const EspeakVoice&) = delete;

    void say(const QString& text) override;
    void silence() override;

    // Utterances the thread is through with: heard, cut, or with no way to the speakers. For tests.
    int done() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

} // namespace sorvelin::ses
