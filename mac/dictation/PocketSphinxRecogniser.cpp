/*
 * Runs dictation sessions by passing audio from a feed to a SphinxDecoder on a one-thread pool and
 * bringing each result back to the object's own thread. prepare() must have loaded the decoder
 * before startSession() can succeed. Feed signals queue decoder jobs, each job posts its step
 * back, and deliver() turns it into recognised() or failed(). Each session has a number that
 * travels with its jobs, so late results of an ended session can be told apart and dropped.
 */
#include "dictation/PocketSphinxRecogniser.h"

#include "dictation/AudioFeed.h"

#include "models/OffThread.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QMediaDevices>
#include <QPointer>

namespace {

class MicrophoneFeed final : public AudioFeed
{
public:
    MicrophoneFeed(const QAudioDevice& device, QObject* parent)
        : AudioFeed(parent)
        , m_device(device)
    {
        // The format is settled here, not in start(), because the decoder is told of it before the
        // input starts.
        QAudioFormat wanted;
        wanted.setSampleRate(SphinxDecoder::sampleRate);
        wanted.setChannelCount(1);
        wanted.setSampleFormat(QAudioFormat::Int16);
        m_format = device.isFormatSupported(wanted) ? wanted : device.preferredFormat();
    }

    QAudioFormat format() const override { return m_format; }

    bool start() override
    {
        m_source = new QAudioSource(m_device, m_format, this);
        // 1024 frames a buffer, as the recogniser takes them.
        m_source->setBufferSize(m_format.bytesForFrames(1024) * 4);
        QIODevice* io = m_source->start();
        if (!io || m_source->error() != QAudio::NoError)
            return false;
        connect(io, &QIODevice::readyRead, this, [this, io] {
            const QByteArray bytes = io->readAll();
            if (!bytes.isEmpty())
                emit samples(bytes);
        });
        // Only a stop caused by an error is reported; an ordinary one is silent.
        connect(m_source, &QAudioSource::stateChanged, this, [this](QAudio::State state) {
            if (state == QAudio::StoppedState && m_source->error() != QAudio::NoError)
                emit failed();
        });
        return true;
    }

    void stop() override
    {
        if (m_source) {
            // Disconnected first, so the state change caused by stopping does not come back as a
            // failure.
            m_source->disconnect(this);
            m_source->stop();
        }
    }

private:
    QAudioDevice m_device;
    QAudioFormat m_format;
    QAudioSource* m_source = nullptr;
};

} // namespace

AudioFeed* openMicrophoneFeed(QObject* parent)
{
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        return nullptr;
    return new MicrophoneFeed(device, parent);
}

int defaultInputSampleRate()
{
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    return device.isNull() ? 0 : device.preferredFormat().sampleRate();
}

PocketSphinxRecogniser::PocketSphinxRecogniser(QObject* parent)
    : PocketSphinxRecogniser(Options(), parent)
{}

PocketSphinxRecogniser::PocketSphinxRecogniser(Options options, QObject* parent)
    : SpeechRecogniser(parent)
    , m_options(std::move(options))
{
    // Only functions left empty get the system's default, so a caller can replace one and keep the
    // other.
    if (!m_options.inputSampleRate)
        m_options.inputSampleRate = &defaultInputSampleRate;
    if (!m_options.openFeed)
        m_options.openFeed = &openMicrophoneFeed;
    m_pool.setMaxThreadCount(1);
}

PocketSphinxRecogniser::~PocketSphinxRecogniser()
{
    // Stops the feed first, so that no new job is queued during the wait.
    endSession();
    // Jobs still queued hold the decoder themselves; wait for them before the pool goes.
    m_pool.waitForDone();
}

QCoro::Task<bool> PocketSphinxRecogniser::requestAuthorisation()
{
    co_return true;
}

QCoro::Task<bool> PocketSphinxRecogniser::requestMicrophoneAccess()
{
    co_return true;
}

QCoro::Task<bool> PocketSphinxRecogniser::prepare()
{
    if (m_decoder)
        co_return true;
    if (!m_options.model.present())
        co_return false;
    // Loading the model takes a second or two: off the GUI thread.
    // A named job: GCC 12 destroys a lambda temporary inside a co_await expression twice.
    auto load = [files = m_options.model] {
        return std::shared_ptr<SphinxDecoder>(SphinxDecoder::load(files));
    };
    std::shared_ptr<SphinxDecoder> loaded = co_await runOffThread(this, std::move(load), &m_pool);
    // Another prepare() may have finished while this one was suspended; the decoder already in
    // place is kept, since a session may be using it.
    if (!m_decoder)
        m_decoder = std::move(loaded);
    co_return m_decoder != nullptr;
}

int PocketSphinxRecogniser::inputSampleRate() const
{
    return m_options.inputSampleRate();
}

bool PocketSphinxRecogniser::startSession(const QStringList& contextualStrings)
{
    // The US English model takes no hints; new words would need their pronunciations.
    Q_UNUSED(contextualStrings);
    // Done before any check, so a failed start also leaves no earlier session running.
    endSession();
    if (!m_decoder)
        return false;
    AudioFeed* feed = m_options.openFeed(this);
    if (!feed)
        return false;
    // endSession() has also raised the number: from 0 it makes 1, this session gets 2, and its end
    // makes 3, so callbacks carrying 2 no longer match.
    const quint64 session = ++m_session;
    const QAudioFormat format = feed->format();
    connect(feed, &AudioFeed::samples, this,
            [this, session](const QByteArray& pcm) { onSamples(session, pcm); });
    connect(feed, &AudioFeed::finished, this, [this, session] { onFeedFinished(session); });
    connect(feed, &AudioFeed::failed, this, [this, session] {
        if (session == m_session && m_sessionOpen) {
            endSession();
            emit failed(audioFailed);
        }
    });
    std::shared_ptr<SphinxDecoder> decoder = m_decoder;
    // Queued before the feed starts, so the utterance is open when the first samples reach the
    // worker.
    m_pool.start([decoder, format] { decoder->begin(format); });
    // The feed is not yet in m_feed, so endSession() would not find it: it is released here, and a
    // cancel follows the queued begin.
    if (!feed->start()) {
        feed->deleteLater();
        m_pool.start([decoder] { decoder->cancel(); });
        return false;
    }
    m_feed = feed;
    m_sessionOpen = true;
    return true;
}

void PocketSphinxRecogniser::endSession()
{
    ++m_session;
    m_sessionOpen = false;
    if (m_feed) {
        m_feed->disconnect(this);
        m_feed->stop();
        // Deleted later because this can run inside one of the feed's own signals, as it does when
        // failed() arrives.
        m_feed->deleteLater();
        m_feed = nullptr;
    }
    if (m_decoder) {
        // Cancelling is queued, not called directly, as the worker may be using the decoder at
        // this moment.
        std::shared_ptr<SphinxDecoder> decoder = m_decoder;
        m_pool.start([decoder] { decoder->cancel(); });
    }
}

void PocketSphinxRecogniser::onSamples(quint64 session, const QByteArray& pcm)
{
    if (session != m_session || !m_sessionOpen)
        return;
    std::shared_ptr<SphinxDecoder> decoder = m_decoder;
    QPointer<PocketSphinxRecogniser> self(this);
    // The job holds the decoder and the samples itself and touches no member of this object; its
    // step returns through the event loop.
    m_pool.start([decoder, pcm, self, session] {
        const SphinxDecoder::Step step = decoder->feed(pcm);
        QMetaObject::invokeMethod(
            self.data(),
            [self, session, step] {
                if (self)
                    self->deliver(session, step);
            },
            Qt::QueuedConnection);
    });
}

void PocketSphinxRecogniser::onFeedFinished(quint64 session)
{
    if (session != m_session || !m_sessionOpen)
        return;
    std::shared_ptr<SphinxDecoder> decoder = m_decoder;
    QPointer<PocketSphinxRecogniser> self(this);
    // Runs behind the samples already queued, so the final text covers the whole recording.
    m_pool.start([decoder, self, session] {
        const SphinxDecoder::Step step = decoder->finish();
        QMetaObject::invokeMethod(
            self.data(),
            [self, session, step] {
                if (self)
                    self->deliver(session, step);
            },
            Qt::QueuedConnection);
    });
}

void PocketSphinxRecogniser::deliver(quint64 session, const SphinxDecoder::Step& step)
{
    // A result of an ended session, or one after the final, is dropped.
    if (session != m_session || !m_sessionOpen)
        return;
    if (step.failed) {
        // The session is closed before the signal, so a listener may start a new one at once.
        endSession();
        emit failed(decoderFailed);
        return;
    }
    if (step.isFinal) {
        // Closes the session to further results only; the feed is stopped by endSession().
        m_sessionOpen = false;
        if (step.hypothesis.isEmpty()) {
            emit failed(noSpeech);
            return;
        }
    }
    emit recognised(step.hypothesis, step.isFinal);
}
