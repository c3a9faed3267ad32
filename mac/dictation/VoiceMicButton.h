#pragma once

#include <QAbstractButton>

class LiftShadowEffect;
class QVariantAnimation;
class VoiceTranscriber;

// The small round microphone button of a text field: starts and stops dictation on the
// transcriber it is given, and pulses while it listens. It tells what was heard through
// textRecognised (the whole transcript so far) and announces a start just before it asks.
class VoiceMicButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VoiceMicButton)

public:
    static constexpr int diameter = 24;
    // Room around the circle, on every side, for its pulse to grow into.
    static constexpr int pulseRoom = 2;

    explicit VoiceMicButton(VoiceTranscriber& transcriber, QWidget* parent = nullptr);
    ~VoiceMicButton() override;

    // The symbol drawn now: "mic.fill" while listening, else "mic".
    QString symbol() const;
    // 1.12 at the top of a pulse, 1 otherwise.
    qreal pulseScale() const { return m_scale; }
    QSize sizeHint() const override;

signals:
    // Pressed while not listening, before dictation starts (hints go in here).
    void startListeningRequested();
    void textRecognised(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void onPressed();
    void onListeningChanged(bool listening);

    VoiceTranscriber& m_transcriber;
    LiftShadowEffect* m_glow;
    QVariantAnimation* m_pulse = nullptr;
    qreal m_scale = 1.0;
};
