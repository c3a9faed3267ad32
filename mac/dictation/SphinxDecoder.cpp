/*
 * Wraps one pocketsphinx decoder and turns raw audio of varying formats into text. load() builds
 * it, begin() opens an utterance, and each feed() resamples a chunk to mono 16-bit, hands it over
 * and returns the text so far. The utterance ends by itself when speech is followed by silence, or
 * through finish() or cancel(). Nothing here is locked, so calls must come one at a time.
 */
#include "dictation/SphinxDecoder.h"

#include <QDir>
#include <QFileInfo>

#include <pocketsphinx.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace Qt::StringLiterals;

#ifndef WORKLOOM_POCKETSPHINX_MODELDIR
// The build may define another folder; it must be a string literal, since it is joined to "/en-us"
// at compile time.
#define WORKLOOM_POCKETSPHINX_MODELDIR "/usr/share/pocketsphinx/model"
#endif

SphinxDecoder::ModelFiles SphinxDecoder::ModelFiles::standard()
{
    const QDir dir(QStringLiteral(WORKLOOM_POCKETSPHINX_MODELDIR "/en-us"));
    return {dir.filePath(u"en-us"_s), dir.filePath(u"en-us.lm.bin"_s),
            dir.filePath(u"cmudict-en-us.dict"_s)};
}

bool SphinxDecoder::ModelFiles::present() const
{
    // The acoustic model is a folder, the other two are single files.
    return QFileInfo(acousticModel).isDir() && QFileInfo(languageModel).isFile()
           && QFileInfo(dictionary).isFile();
}

std::unique_ptr<SphinxDecoder> SphinxDecoder::load(const ModelFiles& files)
{
    if (!files.present())
        return nullptr;
    // Named variables keep the encoded paths alive while the library reads their pointers.
    const QByteArray hmm = QFile::encodeName(files.acousticModel);
    const QByteArray lm = QFile::encodeName(files.languageModel);
    const QByteArray dict = QFile::encodeName(files.dictionary);
    cmd_ln_t* config =
        cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(),
                    "-dict", dict.constData(), "-logfn", "/dev/null", nullptr);
    if (!config)
        return nullptr;
    ps_decoder_t* decoder = ps_init(config);
    // ps_init() takes its own reference to the configuration, so ours is released whether it
    // succeeded or not.
    cmd_ln_free_r(config);
    if (!decoder)
        return nullptr;
    return std::unique_ptr<SphinxDecoder>(new SphinxDecoder(decoder));
}

SphinxDecoder::SphinxDecoder(ps_decoder_s* decoder)
    : m_decoder(decoder)
{}

SphinxDecoder::~SphinxDecoder()
{
    cancel();
    ps_free(m_decoder);
}

bool SphinxDecoder::begin(const QAudioFormat& format)
{
    cancel();
    if (!format.isValid() || format.sampleRate() <= 0 || format.channelCount() <= 0)
        return false;
    // A new resampler for each utterance, so no sample or position carries over from the last one.
    m_resampler = std::make_unique<Resampler>(format);
    if (ps_start_utt(m_decoder) < 0)
        return false;
    m_inUtterance = true;
    m_heardSpeech = false;
    return true;
}

QString SphinxDecoder::hypothesis() const
{
    int32 score = 0;
    // The library returns null while it has no hypothesis; that becomes an empty string.
    const char* text = ps_get_hyp(m_decoder, &score);
    return text ? QString::fromUtf8(text) : QString();
}

SphinxDecoder::Step SphinxDecoder::feed(const QByteArray& pcm)
{
    if (!m_inUtterance || !m_resampler)
        return {};
    const std::vector<qint16> samples = m_resampler->convert(pcm);
    if (!samples.empty()
        && ps_process_raw(m_decoder, samples.data(), samples.size(), FALSE, FALSE) < 0)
        return {QString(), false, true};
    const bool inSpeech = ps_get_in_speech(m_decoder) != 0;
    if (inSpeech)
        m_heardSpeech = true;
    // Silence before the first word does not end the utterance. With speech readings of no, yes,
    // yes, no over four chunks, the first three return partial text and the fourth the final one.
    if (m_heardSpeech && !inSpeech)
        return endUtterance();
    return {hypothesis(), false, false};
}

SphinxDecoder::Step SphinxDecoder::finish()
{
    if (!m_inUtterance)
        return {QString(), true, false};
    return endUtterance();
}

SphinxDecoder::Step SphinxDecoder::endUtterance()
{
    // Cleared before the call, so that even after a failure cancel() does not end the same
    // utterance twice.
    m_inUtterance = false;
    if (ps_end_utt(m_decoder) < 0)
        return {QString(), true, true};
    return {hypothesis(), true, false};
}

// Ends an open utterance and ignores its text; without one it does nothing, so begin() and the
// destructor can call it freely.
void SphinxDecoder::cancel()
{
    if (m_inUtterance) {
        m_inUtterance = false;
        ps_end_utt(m_decoder);
    }
}

// The step is the number of input frames per output sample: 48000 Hz to 16000 Hz gives 3, 44100 Hz
// gives 2.75625.
SphinxDecoder::Resampler::Resampler(const QAudioFormat& format)
    : m_format(format)
    , m_step(double(format.sampleRate()) / SphinxDecoder::sampleRate)
{}

std::vector<qint16> SphinxDecoder::Resampler::convert(const QByteArray& pcm)
{
    const int channels = std::max(1, m_format.channelCount());
    const int bytesPerSample = m_format.bytesPerSample();
    if (bytesPerSample <= 0)
        return {};
    // Whole frames only; leftover bytes shorter than a frame are not used.
    const qsizetype frames = pcm.size() / (qsizetype(bytesPerSample) * channels);
    const char* data = pcm.constData();
    // Every frame to one mono value in -1..1.
    std::vector<float> mono(static_cast<std::size_t>(frames));
    for (qsizetype f = 0; f < frames; ++f) {
        float sum = 0;
        for (int c = 0; c < channels; ++c) {
            const char* at = data + (f * channels + c) * bytesPerSample;
            sum += m_format.normalizedSampleValue(at);
        }
        mono[std::size_t(f)] = sum / float(channels);
    }
    std::vector<qint16> out;
    if (mono.empty())
        return out;
    out.reserve(std::size_t(double(frames) / m_step) + 2);
    // Positions count from the last frame of the previous chunk (index -1), or from the
    // first frame of this one when there was none.
    auto sampleAt = [&](qsizetype index) {
        return index < 0 ? m_last : mono[std::size_t(index)];
    };
    const qsizetype origin = m_haveLast ? -1 : 0;
    double position = m_position;
    while (true) {
        const double absolute = double(origin) + position;
        const auto below = qsizetype(std::floor(absolute));
        // Interpolation needs the frame after this one as well. With step 3 and a first chunk of
        // 480 frames, positions 0 to 477 give 160 samples and the loop stops at 480. The carried
        // position is then 480 - 479 = 1, which is the next chunk's first frame.
        if (below + 1 > frames - 1)
            break;
        const double t = absolute - double(below);
        const float value = float((1 - t) * sampleAt(below) + t * sampleAt(below + 1));
        out.push_back(qint16(std::clamp(std::lround(value * 32767.0f), -32768L, 32767L)));
        position += m_step;
    }
    // Carry the position over to the next chunk, counted from this chunk's last frame.
    m_position = double(origin) + position - double(frames - 1);
    // The next chunk reads this as index -1, so a sample between two chunks is interpolated
    // without a gap.
    m_last = mono.back();
    m_haveLast = true;
    return out;
}
