// SPDX-License-Identifier: MIT
#include "Ses/SoundOutput.h"

#include <alsa/asoundlib.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <mutex>

namespace sorvelin::ses {

namespace {

// Enough queued that a busy machine does not starve the speakers; little enough that a cut is heard at once.
constexpr std::chrono::milliseconds kQueued{200};

class PulseOutput final : public SoundOutput {
public:
    explicit PulseOutput(pa_simple* stream) : stream_(stream) {}
    ~PulseOutput() override
    {
        int error = 0;
        if (!finished_)
            pa_simple_flush(stream_, &error);
        pa_simple_free(stream_);
    }

    bool write(const std::int16_t* samples, std::size_t count) override
    {
        int error = 0;
        return pa_simple_write(stream_, samples, count * sizeof(std::int16_t), &error) == 0;
    }
    std::chrono::microseconds pending() override
    {
        int error = 0;
        const pa_usec_t latency = pa_simple_get_latency(stream_, &error);
        return error == 0 ? std::chrono::microseconds(latency) : kQueued;
    }
    void finish() override
    {
        int error = 0;
        pa_simple_drain(stream_, &error);
        finished_ = true;
    }
    QString name() const override { return QStringLiteral("PulseAudio"); }

private:
    pa_simple* stream_;
    bool finished_ = false;
};

class AlsaOutput final : public SoundOutput {
public:
    AlsaOutput(snd_pcm_t* pcm, int rate, QByteArray device)
        : pcm_(pcm), rate_(rate), device_(std::move(device))
    {
    }
    ~AlsaOutput() override
    {
        if (!finished_)
            snd_pcm_drop(pcm_);
        snd_pcm_close(pcm_);
    }

    bool write(const std::int16_t* samples, std::size_t count) override
    {
        while (count > 0) {
            snd_pcm_sframes_t written = snd_pcm_writei(pcm_, samples, count);
            if (written < 0)
                written = snd_pcm_recover(pcm_, int(written), 1);
            if (written < 0)
                return false;
            samples += written;
            count -= std::size_t(written);
        }
        return true;
    }
    std::chrono::microseconds pending() override
    {
        snd_pcm_sframes_t frames = 0;
        if (snd_pcm_delay(pcm_, &frames) < 0 || frames < 0)
            return kQueued;
        return std::chrono::microseconds(frames * 1'000'000 / rate_);
    }
    void finish() override
    {
        snd_pcm_drain(pcm_);
        finished_ = true;
    }
    QString name() const override { return QStringLiteral("ALSA ") + QString::fromLocal8Bit(device_); }

private:
    snd_pcm_t* pcm_;
    int rate_;
    QByteArray device_;
    bool finished_ = false;
};

// ALSA writes its complaints to standard error, past the journal; why an open failed is told once, by us.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

std::unique_ptr<SoundOutput> openPulse(int rate, QString* problem)
{
    pa_sample_spec sampleFormat{};
    sampleFormat.format = PA_SAMPLE_S16LE;
    sampleFormat.rate = std::uint32_t(rate);
    sampleFormat.channels = 1;
    pa_buffer_attr attr{};
    attr.maxlength = std::uint32_t(-1);
    attr.tlength = std::uint32_t(pa_usec_to_bytes(std::chrono::microseconds(kQueued).count(), &sampleFormat));
    attr.prebuf = std::uint32_t(-1);
    attr.minreq = std::uint32_t(-1);
    attr.fragsize = std::uint32_t(-1);
    int error = 0;
    // A null server: PULSE_SERVER, else the session's own.
    pa_simple* stream = pa_simple_new(nullptr, "Sorvelin", PA_STREAM_PLAYBACK, nullptr, "Fiyat okuma",
                                      &sampleFormat, nullptr, &attr, &error);
    if (stream == nullptr) {
        *problem = QStringLiteral("PulseAudio: ") + QString::fromLocal8Bit(pa_strerror(error));
        return nullptr;
    }
    return std::make_unique<PulseOutput>(stream);
}

std::unique_ptr<SoundOutput> openAlsa(int rate, const QByteArray& device, QString* problem)
{
    static std::once_flag quiet;
    std::call_once(quiet, [] { snd_lib_error_set_handler(&quietAlsa); });
    snd_pcm_t* pcm = nullptr;
    int error = snd_pcm_open(&pcm, device.constData(), SND_PCM_STREAM_PLAYBACK, 0);
    if (error == 0) {
        error = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                                   unsigned(rate), 1, unsigned(std::chrono::microseconds(kQueued).count()));
        if (error == 0)
            return std::make_unique<AlsaOutput>(pcm, rate, device);
        snd_pcm_close(pcm);
    }
    *problem = QStringLiteral("ALSA %1: %2")
                   .arg(QString::fromLocal8Bit(device), QString::fromLocal8Bit(snd_strerror(error)));
    return nullptr;
}

} // namespace

std::unique_ptr<SoundOutput> OpenSoundOutput(int rate, const QByteArray& alsaDevice, QString* problem)
{
    QString pulseProblem;
    if (auto pulse = openPulse(rate, &pulseProblem))
        return pulse;
    QString alsaProblem;
    if (auto alsa = openAlsa(rate, alsaDevice, &alsaProblem))
        return alsa;
    *problem = pulseProblem + QStringLiteral("; ") + alsaProblem;
    return nullptr;
}

} // namespace sorvelin::ses
