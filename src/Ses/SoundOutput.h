// SPDX-License-Identifier: MIT
// The way of one utterance to the speakers, the ordinary way: the desktop's sound server through
// PulseAudio's client library (PipeWire answers it too; PULSE_SERVER names another), else ALSA's
// default device. Used from one thread at a time.
#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace sorvelin::ses {

class SoundOutput {
public:
    virtual ~SoundOutput() = default; // closes it; what was not heard yet is dropped
    // Queues mono 16-bit samples; blocks while the queue holds a fifth of a second, so it keeps pace.
    virtual bool write(const std::int16_t* samples, std::size_t count) = 0;
    // How long what was written takes to be heard to the end.
    virtual std::chrono::microseconds pending() = 0;
    // Waits until everything written has been heard.
    virtual void finish() = 0;
    // "PulseAudio" or "ALSA <device>", for the journal.
    virtual QString name() const = 0;
};

// Opens mono 16-bit output at rate samples a second: the sound server first, then alsaDevice. Nothing
// when neither opens; problem then says why, for the journal.
std::unique_ptr<SoundOutput> OpenSoundOutput(int rate, const QByteArray& alsaDevice, QString* problem);

} // namespace sorvelin::ses
