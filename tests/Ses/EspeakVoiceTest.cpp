// SPDX-License-Identifier: MIT
// The voice when something it needs is missing: the engine's data, the Turkish voice, any sound output.
// Each is one line in the journal, however often the window asks, and asking never waits.
#include "Ses/EspeakVoice.h"

#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using sorvelin::ses::EspeakVoice;
using sorvelin::test::LogCapture;

namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value) : name_(name)
    {
        if (qEnvironmentVariableIsSet(name))
            old_ = qgetenv(name);
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (old_)
            qputenv(name_, *old_);
        else
            qunsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<QByteArray> old_;
};

// The voice asked to speak a few times, then ended: the lines it logged meanwhile.
QStringList warningsOf(const EspeakVoice::Options& options)
{
    const LogCapture warnings(QtWarningMsg);
    {
        EspeakVoice voice(options);
        for (int i = 0; i < 3; ++i) {
            voice.say(QStringLiteral("Çay. 274 lira 90 kuruş"));
            voice.silence();
        }
    }
    return warnings.lines();
}

TEST(EspeakVoiceTest, shouldSayOnceThatTheEngineHasNoDataAndStaySilent)
{
    QTemporaryDir empty;
    EspeakVoice::Options options;
    options.dataFolder = QFile::encodeName(empty.path());
    const QStringList lines = warningsOf(options);
    ASSERT_EQ(lines.size(), 1) << lines.join(u'|').toStdString();
    EXPECT_TRUE(
        lines[0].startsWith(QStringLiteral("Sesli okuma kapalı: konuşma motoru espeak-ng başlatılamadı:")))
        << lines[0].toStdString();
}

TEST(EspeakVoiceTest, shouldSayOnceThatTheTurkishVoiceIsMissing)
{
    // The system's data without the Turkish dictionary, as a half-installed engine would have it.
    QTemporaryDir folder;
    const QDir system(QStringLiteral(SORVELIN_ESPEAK_DATA));
    ASSERT_TRUE(system.exists(QStringLiteral("tr_dict"))) << "espeak-ng-data is not at " SORVELIN_ESPEAK_DATA;
    const QString data = folder.filePath(QStringLiteral("espeak-ng-data"));
    ASSERT_TRUE(QDir().mkpath(data));
    for (const QString& name : system.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (name != u"tr_dict") {
            ASSERT_TRUE(QFile::link(system.filePath(name), data + u'/' + name));
        }
    }

    EspeakVoice::Options options;
    options.dataFolder = QFile::encodeName(folder.path());
    const QStringList lines = warningsOf(options);
    ASSERT_EQ(lines.size(), 1) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines[0].startsWith(
        QStringLiteral("Sesli okuma kapalı: espeak-ng'nin Türkçe sesi (tr) yüklenemedi:")))
        << lines[0].toStdString();
}

TEST(EspeakVoiceTest, shouldSayOnceThatThereIsNoSoundOutputAndGoOnTakingRequests)
{
    QTemporaryDir nowhere;
    // No sound server at that address and no such ALSA device: nothing can play.
    const ScopedEnv server("PULSE_SERVER",
                           "unix:" + QFile::encodeName(nowhere.filePath(QStringLiteral("yok"))));
    const LogCapture warnings(QtWarningMsg);
    {
        EspeakVoice::Options options;
        options.alsaDevice = QByteArrayLiteral("sorvelin_yok");
        EspeakVoice voice(options);
        for (int i = 1; i <= 3; ++i) {
            voice.say(QStringLiteral("Ürün bulunamadı"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return voice.done() == i; }, 20000)) << i;
        }
    }
    const QStringList lines = warnings.lines().filter(QStringLiteral("Sesli okuma"));
    ASSERT_EQ(lines.size(), 1) << warnings.lines().join(u'|').toStdString();
    EXPECT_TRUE(lines[0].startsWith(
        QStringLiteral("Sesli okuma sessiz: ses sunucusu ya da ses aygıtı yok (PulseAudio: ")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("; ALSA sorvelin_yok: "))) << lines[0].toStdString();
}

} // namespace
