#include "TestMain.h"

#include "WavFeed.h"

#include "dictation/PocketSphinxRecogniser.h"
#include "dictation/SphinxDecoder.h"
#include "dictation/VoiceTranscriber.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;

// The real recogniser: speech synthesised by espeak-ng into a WAV file, played through the
// pocketsphinx recogniser and the transcriber as the microphone would be.
class TestSpeechRecognition : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString speak(const QString& phrase, const QString& name)
    {
        const QString espeak = QStandardPaths::findExecutable(u"espeak-ng"_s);
        if (espeak.isEmpty())
            return {};
        const QString path = m_dir.filePath(name);
        QProcess process;
        process.start(espeak, {u"-v"_s, u"en-us"_s, u"-s"_s, u"140"_s, u"-w"_s, path, phrase});
        if (!process.waitForFinished(30000) || process.exitCode() != 0)
            return {};
        return path;
    }

private slots:
    void initTestCase()
    {
        if (!SphinxDecoder::ModelFiles::standard().present())
            QSKIP("The pocketsphinx US English model is not installed (pocketsphinx-en-us).");
        QVERIFY(m_dir.isValid());
        QVERIFY2(!QStandardPaths::findExecutable(u"espeak-ng"_s).isEmpty(),
                 "espeak-ng is missing: scripts/bootstrap installs it");
    }

    void spokenPhraseIsTranscribed()
    {
        // A phrase the US English model hears well in espeak-ng's voice.
        const QString wav = speak(u"what is the weather like"_s, u"phrase.wav"_s);
        QVERIFY(!wav.isEmpty());
        {
            WavFeed probe(wav, nullptr);
            QVERIFY(probe.valid());
            // espeak-ng speaks at 22050 Hz: the recogniser resamples to its 16 kHz.
            QCOMPARE_NE(probe.format().sampleRate(), SphinxDecoder::sampleRate);
        }
        PocketSphinxRecogniser::Options options;
        options.inputSampleRate = [] {
            return 22050;
        };
        options.openFeed = [wav](QObject* parent) -> AudioFeed* {
            return new WavFeed(wav, parent);
        };
        VoiceTranscriber voice(std::make_unique<PocketSphinxRecogniser>(options));
        QStringList heard;
        bool listened = false;
        connect(&voice, &VoiceTranscriber::listeningChanged, this,
                [&](bool on) { listened = listened || on; });
        voice.toggle([&](const QString& text) { heard << text; });
        QTRY_VERIFY_WITH_TIMEOUT(listened, 60000);
        // A final result ends the dictation by itself.
        QTRY_VERIFY_WITH_TIMEOUT(!voice.isListening(), 60000);
        QCOMPARE(voice.errorMessage(), std::nullopt);
        QVERIFY(!heard.isEmpty());
        const QString text = heard.last().toLower();
        QVERIFY2(text.contains(u"what is the weather"_s), qPrintable(text));
    }

    void missingModelIsUnavailable()
    {
        PocketSphinxRecogniser::Options options;
        options.model.acousticModel = m_dir.filePath(u"no-such-model"_s);
        options.inputSampleRate = [] {
            return 16000;
        };
        VoiceTranscriber voice(std::make_unique<PocketSphinxRecogniser>(options));
        voice.toggle({});
        QTRY_VERIFY(!voice.isStarting());
        QCOMPARE(voice.errorMessage(),
                 std::optional<QString>(u"Speech recognition is unavailable right now."_s));
    }

    void resamplerKeepsTheSignal()
    {
        // A 440 Hz tone at 44.1 kHz stereo float, in uneven chunks: the 16 kHz output has the
        // right length and the tone's level, with no click at the chunk boundaries.
        QAudioFormat format;
        format.setSampleRate(44100);
        format.setChannelCount(2);
        format.setSampleFormat(QAudioFormat::Float);
        SphinxDecoder::Resampler resampler(format);
        const int frames = 44100;
        QByteArray all(qsizetype(frames) * 2 * int(sizeof(float)), Qt::Uninitialized);
        auto* samples = reinterpret_cast<float*>(all.data());
        for (int i = 0; i < frames; ++i)
            samples[2 * i] = samples[2 * i + 1] =
                float(0.5 * std::sin(2 * M_PI * 440 * i / 44100.0));
        std::vector<qint16> out;
        for (qsizetype at = 0; at < all.size();) {
            const qsizetype chunk =
                std::min<qsizetype>(all.size() - at, (at / 8 % 7 + 1) * 1000 * 8);
            const std::vector<qint16> part = resampler.convert(all.mid(at, chunk));
            out.insert(out.end(), part.begin(), part.end());
            at += chunk;
        }
        QVERIFY(std::abs(int(out.size()) - 16000) <= 1);
        int peak = 0;
        int largestStep = 0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            peak = std::max(peak, std::abs(int(out[i])));
            if (i > 0)
                largestStep = std::max(largestStep, std::abs(int(out[i]) - int(out[i - 1])));
        }
        QVERIFY(std::abs(peak - 16383) < 200);
        // One step of a 440 Hz sine at 16 kHz moves at most 2π·440/16000 of the amplitude.
        QVERIFY(largestStep < 16383 * 2 * M_PI * 440 / 16000 + 100);
    }
};

WORKLOOM_TEST_MAIN(TestSpeechRecognition)
#include "tst_speechrecognition.moc"
