/*
 * Runs dictation through a recogniser this object owns. start() asks for both permissions,
 * prepares the recogniser and opens a session; the recogniser's signals then arrive in
 * onRecognised and onFailed, which end in stop(). Two flags hold the state and m_generation ties a
 * waiting start to the stop() that calls it off. The setters store first and emit only on a real
 * change, so a slot reads the new value and repeated stops stay quiet.
 */
#include "dictation/VoiceTranscriber.h"

#include "dictation/DictationText.h"
#include "dictation/SpeechRecogniser.h"

#include "models/TaskJoin.h"

#include <QPointer>

using namespace Qt::StringLiterals;

VoiceTranscriber::VoiceTranscriber(std::unique_ptr<SpeechRecogniser> recogniser, QObject* parent)
    : QObject(parent)
    , m_recogniser(std::move(recogniser))
{
    // Without a recogniser nothing is connected, and start() ends with the unavailable message.
    if (!m_recogniser)
        return;
    connect(m_recogniser.get(), &SpeechRecogniser::recognised, this,
            &VoiceTranscriber::onRecognised);
    connect(m_recogniser.get(), &SpeechRecogniser::failed, this, &VoiceTranscriber::onFailed);
}

VoiceTranscriber::~VoiceTranscriber()
{
    // The recogniser goes with this object; its session ends without telling anyone.
    if (m_recogniser) {
        // Disconnected first, as a signal raised by endSession() would otherwise reach an object
        // being destroyed.
        m_recogniser->disconnect(this);
        m_recogniser->endSession();
    }
}

const QStringList& VoiceTranscriber::freelanceVocabulary()
{
    static const QStringList words{
        u"invoice"_s,  u"invoices"_s, u"client"_s,  u"clients"_s, u"project"_s,
        u"proposal"_s, u"contract"_s, u"brief"_s,   u"quote"_s,   u"retainer"_s,
        u"deadline"_s, u"expense"_s,  u"receipt"_s, u"VAT"_s,     u"HMRC"_s,
        u"tax"_s,      u"overdue"_s,  u"payment"_s, u"deposit"_s, u"milestone"_s,
    };
    return words;
}

void VoiceTranscriber::setContextualStrings(const QStringList& strings)
{
    if (m_contextualStrings == strings)
        return;
    m_contextualStrings = strings;
    emit contextualStringsChanged();
}

void VoiceTranscriber::setListening(bool value)
{
    if (m_isListening == value)
        return;
    m_isListening = value;
    emit listeningChanged(value);
}

void VoiceTranscriber::setStarting(bool value)
{
    if (m_isStarting == value)
        return;
    m_isStarting = value;
    emit startingChanged(value);
}

void VoiceTranscriber::setErrorMessage(const std::optional<QString>& message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    emit errorMessageChanged();
}

QCoro::Task<> VoiceTranscriber::start(TextHandler onText)
{
    if (m_isStarting || m_isListening)
        co_return;
    QPointer<VoiceTranscriber> self(this);
    // If this start notes 3 and stop() raises the count to 4 during a question, the start leaves
    // on resuming and touches none of the state that stop() or a newer start has set. calledOff()
    // tests self first because m_generation goes with the object.
    const quint64 generation = m_generation;
    // Called off by stop(), or this object went while a question was open.
    auto calledOff = [&] {
        return !self || m_generation != generation;
    };

    setErrorMessage(std::nullopt);
    setStarting(true);
    // The message is set before the starting flag falls, so a slot on startingChanged can already
    // read it.
    auto fail = [this](const QString& message) {
        setErrorMessage(message);
        setStarting(false);
    };
    if (!m_recogniser) {
        fail(DictationText::unavailable());
        co_return;
    }
    SpeechRecogniser* recogniser = m_recogniser.get();
    const bool authorised = co_await recogniser->requestAuthorisation();
    if (calledOff())
        co_return;
    if (!authorised) {
        fail(DictationText::needsSpeechPermission());
        co_return;
    }
    const bool microphone = co_await recogniser->requestMicrophoneAccess();
    if (calledOff())
        co_return;
    if (!microphone) {
        fail(DictationText::needsMicrophone());
        co_return;
    }
    const bool available = co_await recogniser->prepare();
    if (calledOff())
        co_return;
    if (!available) {
        fail(DictationText::unavailable());
        co_return;
    }
    if (recogniser->inputSampleRate() <= 0) {
        fail(DictationText::noMicrophone());
        co_return;
    }
    // Stored only after the last wait, so a start that is called off leaves no handler behind.
    m_onText = std::move(onText);
    if (!recogniser->startSession(m_contextualStrings)) {
        m_onText = nullptr;
        fail(DictationText::microphoneFailed());
        co_return;
    }
    // Starting falls before listening rises; a slot on startingChanged(false) sees neither flag
    // set.
    setStarting(false);
    setListening(true);
}

void VoiceTranscriber::stop()
{
    // Raised even when idle. endSession() is also called with no session open, so a recogniser has
    // to accept that. The error message stays until the next start clears it.
    ++m_generation;
    if (m_recogniser)
        m_recogniser->endSession();
    m_onText = nullptr;
    setStarting(false);
    setListening(false);
}

void VoiceTranscriber::toggle(TextHandler onText)
{
    if (m_isStarting)
        return;
    if (m_isListening) {
        stop();
        return;
    }
    startDetached(start(std::move(onText)));
}

void VoiceTranscriber::onRecognised(const QString& text, bool isFinal)
{
    // Results that come in after stop() are dropped.
    if (!m_isListening)
        return;
    if (!text.isEmpty() && m_onText) {
        // The handler may stop dictation itself; keep a copy while it runs.
        const TextHandler handler = m_onText;
        handler(text);
    }
    // An empty final result isn't handed on but still ends dictation.
    if (isFinal)
        stop();
}

void VoiceTranscriber::onFailed(int code)
{
    if (!m_isListening)
        return;
    // Cancellation and silence end dictation without a message. For other codes the message is set
    // before stop(), so it is there when listeningChanged(false) goes out.
    if (code != SpeechRecogniser::requestCancelled && code != SpeechRecogniser::taskCancelled
        && code != SpeechRecogniser::noSpeech)
        setErrorMessage(DictationText::hiccup());
    stop();
}
