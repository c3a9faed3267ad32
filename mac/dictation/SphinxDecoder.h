#pragma once

#include <QAudioFormat>
#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

struct ps_decoder_s;

// One pocketsphinx decoder over the installed US English model. Not thread-safe: one
// thread at a time (the recogniser keeps it on a one-thread pool).
class SphinxDecoder final
{
public:
    struct ModelFiles
    {
        QString acousticModel; // folder
        QString languageModel;
        QString dictionary;
        // The Debian pocketsphinx-en-us files.
        static ModelFiles standard();
        bool present() const;
    };

    // None when the model is missing or does not load.
    static std::unique_ptr<SphinxDecoder> load(const ModelFiles& files);
    ~SphinxDecoder();
    SphinxDecoder(const SphinxDecoder&) = delete;
    SphinxDecoder& operator=(const SphinxDecoder&) = delete;

    static constexpr int sampleRate = 16000;

    struct Step
    {
        QString hypothesis;
        bool isFinal = false;
        bool failed = false;
    };

    // A new utterance; audio in `format` follows.
    bool begin(const QAudioFormat& format);
    // Takes raw samples; the utterance ends by itself once speech has been heard and then
    // silence follows.
    Step feed(const QByteArray& pcm);
    // The audio ended: the final hypothesis.
    Step finish();
    // Drops the utterance.
    void cancel();

    // Raw samples in any of Qt's formats and rates to 16 kHz mono 16-bit, continuing from
    // the previous call (linear interpolation; the state carries across chunks).
    class Resampler
    {
    public:
        explicit Resampler(const QAudioFormat& format);
        std::vector<qint16> convert(const QByteArray& pcm);

    private:
        QAudioFormat m_format;
        double m_step = 1;
        double m_position = 0; // of the next output sample, in input frames after m_last
        float m_last = 0;
        bool m_haveLast = false;
    };

private:
    explicit SphinxDecoder(ps_decoder_s* decoder);
    QString hypothesis() const;
    Step endUtterance();

    ps_decoder_s* m_decoder;
    std::unique_ptr<Resampler> m_resampler;
    bool m_inUtterance = false;
    bool m_heardSpeech = false;
};
