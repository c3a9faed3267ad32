/*
 * Stands in for the microphone by replaying a WAV file. The constructor reads the whole file into
 * memory, start() then sends it out piece by piece from a timer on the event loop, and a read that
 * failed shows up as valid() being false and start() refusing.
 */
#pragma once

#include "dictation/AudioFeed.h"

#include <QFile>
#include <QTimer>
#include <QtEndian>

// A 16-bit PCM WAV file played into the recogniser as fast as it takes it, in buffers of
// 1024 frames, then finished().
class WavFeed final : public AudioFeed
{
public:
    WavFeed(const QString& path, QObject* parent)
        : AudioFeed(parent)
    {
        read(path);
    }

    bool valid() const { return m_format.isValid() && !m_data.isEmpty(); }
    QAudioFormat format() const override { return m_format; }

    bool start() override
    {
        if (!valid())
            return false;
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // For 16-bit mono this is 2048 bytes, for stereo 4096. The last piece may be shorter,
            // and finished() follows one tick after it.
            const qsizetype chunk = m_format.bytesForFrames(1024);
            if (m_at >= m_data.size()) {
                m_timer.stop();
                emit finished();
                return;
            }
            emit samples(m_data.mid(m_at, chunk));
            m_at += chunk;
        });
        m_timer.start();
        return true;
    }

    void stop() override { m_timer.stop(); }

private:
    void read(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QByteArray bytes = file.readAll();
        if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
            return;
        qsizetype at = 12;
        while (at + 8 <= bytes.size()) {
            const QByteArray id = bytes.mid(at, 4);
            const auto size = qsizetype(qFromLittleEndian<quint32>(bytes.constData() + at + 4));
            const char* body = bytes.constData() + at + 8;
            if (id == "fmt " && size >= 16) {
                const quint16 channels = qFromLittleEndian<quint16>(body + 2);
                const quint32 rate = qFromLittleEndian<quint32>(body + 4);
                const quint16 bits = qFromLittleEndian<quint16>(body + 14);
                // Other sample sizes leave the format unset, so valid() stays false.
                if (bits == 16) {
                    m_format.setSampleRate(int(rate));
                    m_format.setChannelCount(channels);
                    m_format.setSampleFormat(QAudioFormat::Int16);
                }
            } else if (id == "data") {
                // espeak-ng writes an open-ended size when it streams; take what is there.
                m_data = bytes.mid(at + 8, std::min(size, bytes.size() - at - 8));
                return;
            }
            // A chunk has an 8-byte header and is padded to an even length: a size of 17 moves on
            // by 8 + 17 + 1 = 26.
            at += 8 + size + (size & 1);
        }
    }

    QAudioFormat m_format;
    QByteArray m_data;
    qsizetype m_at = 0;
    QTimer m_timer;
};
