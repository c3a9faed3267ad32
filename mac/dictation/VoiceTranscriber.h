#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class SpeechRecogniser;

// Dictation into a text field: asks for leave to recognise speech and to use the microphone,
// runs one recognition session and hands each new transcription (the whole text so far) to
// a callback. Failures end in errorMessage(), never in an exception or a dialog.
class VoiceTranscriber final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VoiceTranscriber)

public:
    using TextHandler = std::function<void(const QString&)>;

    // Takes the recogniser for its whole life; none behaves as a recogniser that is never
    // available.
    explicit VoiceTranscriber(std::unique_ptr<SpeechRecogniser> recogniser,
                              QObject* parent = nullptr);
    ~VoiceTranscriber() override;

    // Trade words the chat adds to its hints.
    static const QStringList& freelanceVocabulary();

    bool isListening() const { return m_isListening; }
    // Between a start and listening (or its failure).
    bool isStarting() const { return m_isStarting; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    const QStringList& contextualStrings() const { return m_contextualStrings; }
    // Read at each start; a change while listening counts from the next one.
    void setContextualStrings(const QStringList& strings);

    // A start while one is already starting or listening does nothing.
    QCoro::Task<> start(TextHandler onText);
    // Ends dictation at once, and a start still waiting for its answers with it.
    void stop();
    // Stops while listening; otherwise starts without waiting; nothing while starting.
    void toggle(TextHandler onText);

    SpeechRecogniser* recogniser() const { return m_recogniser.get(); }

signals:
    void listeningChanged(bool listening);
    void startingChanged(bool starting);
    void errorMessageChanged();
    void contextualStringsChanged();

private:
    void setListening(bool value);
    void setStarting(bool value);
    void setErrorMessage(const std::optional<QString>& message);
    void onRecognised(const QString& text, bool isFinal);
    void onFailed(int code);

    std::unique_ptr<SpeechRecogniser> m_recogniser;
    bool m_isListening = false;
    bool m_isStarting = false;
    std::optional<QString> m_errorMessage;
    QStringList m_contextualStrings;
    TextHandler m_onText;
    // Raised by every stop(), so a start that was waiting knows it was called off.
    quint64 m_generation = 0;
};
