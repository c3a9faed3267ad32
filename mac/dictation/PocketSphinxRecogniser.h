#pragma once

#include "dictation/SpeechRecogniser.h"
#include "dictation/SphinxDecoder.h"

#include <QPointer>
#include <QThreadPool>

#include <functional>
#include <memory>

class AudioFeed;

// Speech recognition on the machine: microphone audio from Qt Multimedia, decoded by
// pocketsphinx on a worker thread of its own. Nothing leaves the machine, so there is no
// permission to ask beyond the microphone, which this platform does not gate.
class PocketSphinxRecogniser final : public SpeechRecogniser
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PocketSphinxRecogniser)

public:
    struct Options
    {
        SphinxDecoder::ModelFiles model = SphinxDecoder::ModelFiles::standard();
        // The input device's sample rate, 0 without one (default: the system's input).
        std::function<int()> inputSampleRate;
        // A new audio input for one session (default: the system's microphone).
        std::function<AudioFeed*(QObject* parent)> openFeed;
    };

    // The installed model, the system's microphone.
    explicit PocketSphinxRecogniser(QObject* parent = nullptr);
    explicit PocketSphinxRecogniser(Options options, QObject* parent = nullptr);
    ~PocketSphinxRecogniser() override;

    QCoro::Task<bool> requestAuthorisation() override;
    QCoro::Task<bool> requestMicrophoneAccess() override;
    QCoro::Task<bool> prepare() override;
    int inputSampleRate() const override;
    bool startSession(const QStringList& contextualStrings) override;
    void endSession() override;

private:
    void onSamples(quint64 session, const QByteArray& pcm);
    void onFeedFinished(quint64 session);
    void deliver(quint64 session, const SphinxDecoder::Step& step);

    Options m_options;
    // One thread, so the decoder is used by one job at a time and in order.
    QThreadPool m_pool;
    std::shared_ptr<SphinxDecoder> m_decoder;
    QPointer<AudioFeed> m_feed;
    quint64 m_session = 0;
    bool m_sessionOpen = false;
};

// The system's default audio input through QAudioSource, in 16 kHz mono 16-bit when the
// device takes it, else in its own preferred format.
AudioFeed* openMicrophoneFeed(QObject* parent);
int defaultInputSampleRate();
