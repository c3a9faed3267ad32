#pragma once

#include <QAudioFormat>
#include <QByteArray>
#include <QObject>

// Audio arriving on the GUI thread as raw samples in format(): the microphone, or in tests a
// recorded file. finished() says a recording has no more to give; failed() that the input
// stopped on an error.
class AudioFeed : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AudioFeed)

public:
    explicit AudioFeed(QObject* parent = nullptr)
        : QObject(parent)
    {}
    ~AudioFeed() override = default;

    virtual QAudioFormat format() const = 0;
    // False when the input could not start.
    virtual bool start() = 0;
    virtual void stop() = 0;

signals:
    void samples(const QByteArray& pcm);
    void finished();
    void failed();
};
