/*
 * Synthesises the completion sound in memory and plays it on the default audio output. Each play
 * checks the device and the format first and returns silently if either fails. It then feeds
 * freshly made samples through a buffer to a sink, and both delete themselves once the tone ends.
 */
#include "tasks/CompletionSound.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QByteArray>
#include <QMediaDevices>
#include <QObject>

#include <cmath>
#include <numbers>

namespace {

// A 70 ms falling tone with a quick decay: a soft "pop" without any bundled file.
QByteArray popSamples(int sampleRate)
{
    // At 44100 Hz this is 3087 samples, or 6174 bytes of 16-bit mono.
    const int count = sampleRate * 70 / 1000;
    QByteArray bytes(count * int(sizeof(qint16)), Qt::Uninitialized);
    auto* out = reinterpret_cast<qint16*>(bytes.data());
    double phase = 0;
    for (int i = 0; i < count; ++i) {
        const double t = double(i) / sampleRate;
        const double frequency = 900.0 - 5000.0 * t;
        // The pitch falls from 900 Hz to about 550 Hz, so the phase is summed step by step;
        // multiplying the current frequency by t would bend the tone wrongly.
        phase += 2 * std::numbers::pi * frequency / sampleRate;
        const double envelope = std::exp(-t * 60.0);
        out[i] = qint16(std::lround(std::sin(phase) * envelope * 9000.0));
    }
    return bytes;
}

class QtCompletionSound final : public CompletionSound
{
public:
    void playPop() override
    {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull())
            return;
        QAudioFormat format;
        format.setSampleRate(44100);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format))
            return;
        // A new sink per play: a second pop while one sounds simply overlaps.
        auto* buffer = new QBuffer(&m_owner);
        buffer->setData(popSamples(format.sampleRate()));
        buffer->open(QIODevice::ReadOnly);
        auto* sink = new QAudioSink(device, format, &m_owner);
        // Idle means the buffer has run out. Deletion is deferred because the sink is still
        // emitting this signal.
        QObject::connect(sink, &QAudioSink::stateChanged, &m_owner,
                         [sink, buffer](QAudio::State state) {
                             if (state == QAudio::IdleState || state == QAudio::StoppedState) {
                                 sink->stop();
                                 sink->deleteLater();
                                 buffer->deleteLater();
                             }
                         });
        sink->start(buffer);
    }

private:
    // Parent of the sinks and buffers, so destroying the sound also ends pops still playing.
    QObject m_owner;
};

} // namespace

CompletionSound::~CompletionSound() = default;

std::unique_ptr<CompletionSound> CompletionSound::makeDefault()
{
    return std::make_unique<QtCompletionSound>();
}
