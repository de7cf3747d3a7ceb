// SPDX-License-Identifier: MIT
#include "Ses/EspeakVoice.h"

#include "Ses/SoundOutput.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <espeak-ng/espeak_ng.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// Debug lines (each sentence said) only when asked for: QT_LOGGING_RULES="sorvelin.ses.debug=true".
Q_LOGGING_CATEGORY(lcSes, "sorvelin.ses", QtInfoMsg)

namespace sorvelin::ses {

// What the window's thread and the voice's thread share; the thread keeps it alive for as long as it runs.
struct EspeakVoice::Shared {
    explicit Shared(Options o) : options(std::move(o)) {}

    const Options options;
    std::mutex mutex;
    std::condition_variable wake;
    QString text;                          // under mutex
    std::atomic<std::uint64_t> request{0}; // bumped by every say and silence
    std::atomic<bool> stopping{false};
    std::atomic<int> done{0};
    bool ended = false; // under mutex: the thread is through
    int rate = 22050;
    bool outputMissing = false; // the last open failed, and the journal was told

    // A newer request, or the end, has come since request id.
    bool stale(std::uint64_t id) const { return request.load() != id || stopping.load(); }
    void run();
    bool startEngine();
    void speak(const QString& said, std::uint64_t id);
};

namespace {

// A little slower than the engine's 175 words a minute: prices are heard once, often by older customers.
constexpr int kWordsPerMinute = 160;
// The engine hands over this much sound at a time; a cut waits at most for one piece.
constexpr int kPieceMs = 50;
// How long the station's end waits for the voice's thread.
constexpr std::chrono::seconds kEndWait{2};

QString statusText(espeak_ng_STATUS status)
{
    char text[512] = {};
    espeak_ng_GetStatusCodeMessage(status, text, sizeof text);
    return QString::fromLocal8Bit(text);
}

struct Utterance {
    const EspeakVoice::Shared* shared;
    SoundOutput* output;
    std::uint64_t id;
    bool failed = false;
};

int onSamples(short* samples, int count, espeak_EVENT* events)
{
    // The list always ends in an event that carries the utterance.
    auto* utterance = static_cast<Utterance*>(events->user_data);
    if (utterance == nullptr || utterance->shared->stale(utterance->id))
        return 1;
    if (samples != nullptr && count > 0 && !utterance->output->write(samples, std::size_t(count))) {
        utterance->failed = true;
        return 1;
    }
    return 0;
}

} // namespace

EspeakVoice::EspeakVoice(Options options) : shared_(std::make_shared<Shared>(std::move(options)))
{
    std::thread([shared = shared_] {
        shared->run();
        {
            const std::lock_guard lock(shared->mutex);
            shared->ended = true;
        }
        shared->wake.notify_all();
    }).detach();
}

EspeakVoice::~EspeakVoice()
{
    std::unique_lock lock(shared_->mutex);
    shared_->stopping = true;
    ++shared_->request;
    shared_->wake.notify_all();
    if (!shared_->wake.wait_for(lock, kEndWait, [this] { return shared_->ended; }))
        qCWarning(lcSes) << "Sesli okuma: ses sunucusu yanıt vermiyor; beklenmeden kapanıyor";
}

void EspeakVoice::say(const QString& text)
{
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->text = text;
        ++shared_->request;
    }
    shared_->wake.notify_all();
}

void EspeakVoice::silence()
{
    say(QString());
}

int EspeakVoice::done() const
{
    return shared_->done.load();
}

bool EspeakVoice::Shared::startEngine()
{
    // The engine starts once for the process and is never ended: espeak-ng 1.51 hangs in a second
    // espeak_ng_Terminate, and one voice at a time is all the station has.
    static bool started = false;
    if (!started) {
        espeak_ng_InitializePath(options.dataFolder.isEmpty() ? nullptr : options.dataFolder.constData());
        espeak_ng_ERROR_CONTEXT context = nullptr;
        // The engine also sets the process's LC_CTYPE to a UTF-8 one; the station's texts are UTF-8 anyway.
        espeak_ng_STATUS status = espeak_ng_Initialize(&context);
        espeak_ng_ClearErrorContext(&context);
        // Synchronous: the engine computes on this thread and hands each piece to onSamples to play.
        if (status == ENS_OK)
            status = espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, kPieceMs, nullptr);
        if (status != ENS_OK) {
            qCWarning(lcSes).noquote()
                << "Sesli okuma kapalı: konuşma motoru espeak-ng başlatılamadı:" << statusText(status);
            return false;
        }
        started = true;
    }
    // The engine takes a voice whose dictionary is missing and then says nothing useful; ask for it first.
    const char* data = nullptr;
    const QString version = QString::fromLatin1(espeak_Info(&data));
    const QString dictionary =
        QFile::decodeName(data) + u'/' + QString::fromLatin1(options.voice) + QStringLiteral("_dict");
    const espeak_ng_STATUS status = QFileInfo(dictionary).isReadable()
                                        ? espeak_ng_SetVoiceByName(options.voice.constData())
                                        : ENS_VOICE_NOT_FOUND;
    if (status != ENS_OK) {
        qCWarning(lcSes).noquote() << QStringLiteral(
                                          "Sesli okuma kapalı: espeak-ng'nin Türkçe sesi (%1) yüklenemedi:")
                                          .arg(QString::fromLatin1(options.voice))
                                   << statusText(status) << dictionary;
        return false;
    }
    espeak_SetSynthCallback(&onSamples);
    espeak_ng_SetParameter(espeakRATE, kWordsPerMinute, 0);
    espeak_ng_SetParameter(espeakVOLUME, std::clamp(options.volume, 0, 100), 0);
    rate = espeak_ng_GetSampleRate();
    qCInfo(lcSes).noquote() << QStringLiteral("Sesli okuma açık: espeak-ng %1, ses %2, ses düzeyi %3")
                                   .arg(version, QString::fromLatin1(options.voice))
                                   .arg(options.volume);
    return true;
}

void EspeakVoice::Shared::run()
{
    if (!startEngine())
        return; // requests are still taken, and nothing is said
    std::uint64_t seen = 0;
    for (;;) {
        QString said;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return request.load() != seen; });
            if (stopping)
                break;
            seen = request.load();
            said = text;
        }
        if (!said.isEmpty()) {
            speak(said, seen);
            ++done;
        }
    }
}

void EspeakVoice::Shared::speak(const QString& said, std::uint64_t id)
{
    // Opened for each utterance: an idle station holds no stream, so the sound server may suspend its
    // device, and a server that came up after the station is found at the next scan.
    QString problem;
    const std::unique_ptr<SoundOutput> output = OpenSoundOutput(rate, options.alsaDevice, &problem);
    if (!output) {
        if (!outputMissing)
            qCWarning(lcSes).noquote()
                << "Sesli okuma sessiz: ses sunucusu ya da ses aygıtı yok (" + problem + u')';
        outputMissing = true;
        return;
    }
    if (outputMissing)
        qCInfo(lcSes).noquote() << "Sesli okuma: ses çıkışı bulundu:" << output->name();
    outputMissing = false;

    qCDebug(lcSes).noquote() << "Söyleniyor:" << said;
    Utterance utterance{this, output.get(), id};
    const QByteArray utf8 = said.toUtf8();
    espeak_ng_Synthesize(utf8.constData(), std::size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0,
                         espeakCHARS_UTF8, nullptr, &utterance);
    if (utterance.failed) {
        qCWarning(lcSes).noquote() << "Sesli okuma: ses çıkışı kesildi:" << output->name();
        return;
    }
    // Everything is queued: wait while it is heard, and wake at once for the next request, which the
    // output's end then cuts.
    const auto left = output->pending() + std::chrono::milliseconds(kPieceMs);
    {
        std::unique_lock lock(mutex);
        wake.wait_for(lock, left, [&] { return request.load() != id; });
    }
    if (!stale(id))
        output->finish();
}

} // namespace sorvelin::ses
