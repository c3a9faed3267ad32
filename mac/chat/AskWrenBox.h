#pragma once

#include "ui/MacThemeV2.h"

#include <QAbstractButton>
#include <QImage>
#include <QPlainTextEdit>
#include <QWidget>

class QVariantAnimation;
class VoiceMicButton;
class VoiceTranscriber;

// A chat's text input: one line that grows to five as the text wraps, then scrolls. Return
// sends; Return with a modifier does not (Shift+Return starts a new line), and neither does
// Return while an input method is still composing.
class ChatInputEdit final : public QPlainTextEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatInputEdit)

public:
    static constexpr int maximumLines = 5;
    static constexpr qreal fontSize = 13.5;

    explicit ChatInputEdit(QWidget* parent = nullptr);
    ~ChatInputEdit() override;

    QString text() const { return toPlainText(); }
    // Replaces the text without echoing it back as an edit when it is the same.
    void setText(const QString& text);
    int visibleLines() const { return m_lines; }
    // The placeholder's colour in either appearance (the theme's tertiary text unless set).
    void setPlaceholderColor(const ThemeColor& color);
    bool isComposing() const { return m_composing; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void submitted(const QString& text);
    // Focus arrived from a click or the keyboard (not from the window restoring it).
    void focusedByUser();
    void focusChanged(bool focused);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fitLines();
    int heightForLines(int lines) const;

    void applyPlaceholderColor();

    int m_lines = 1;
    bool m_composing = false;
    ThemeColor m_placeholderColor;
};

// The round send button beside a chat input: an arrow on a faint circle while the text is
// empty, a black arrow on the accent circle once anything (even a space) is typed.
class ChatSendButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatSendButton)

public:
    explicit ChatSendButton(QWidget* parent = nullptr);
    ~ChatSendButton() override;

    bool filled() const { return m_filled; }
    void setFilled(bool filled);

    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_filled = false;
    qreal m_mix = 0;
    QVariantAnimation* m_fill;
};

// The command centre's ask box: a capsule holding the input, the microphone for dictation
// and the send button, glowing while the input has focus.
class AskWrenBox final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AskWrenBox)

public:
    static constexpr int maximumCapsuleWidth = 640;
    // Room around the capsule for its shadows and glow.
    static constexpr int shadowMargin = 22;

    // Dictates through voice, which the caller owns.
    explicit AskWrenBox(VoiceTranscriber& voice, QWidget* parent = nullptr);
    ~AskWrenBox() override;

    ChatInputEdit* input() const { return m_input; }
    VoiceMicButton* micButton() const { return m_mic; }
    ChatSendButton* sendButton() const { return m_send; }
    VoiceTranscriber& voice() const { return m_voice; }
    void setPlaceholder(const QString& text);
    QRectF capsuleRect() const;
    // How strongly the focus glow shows: eases between 0 and 1 as the input gains or loses
    // focus.
    qreal focusGlow() const { return m_focusGlow; }

    // As wide as the capsule may be; a narrower host shrinks it.
    QSize sizeHint() const override;

Q_SIGNALS:
    // Return or the send button, with the untrimmed text.
    void submitted(const QString& text);
    // A click on the capsule beside its buttons.
    void capsuleClicked();
    void textEdited(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    VoiceTranscriber& m_voice;
    ChatInputEdit* m_input;
    VoiceMicButton* m_mic;
    ChatSendButton* m_send;
    QVariantAnimation* m_focusMotion;
    qreal m_focusGlow = 0;
    QString m_shadowKey;
    QImage m_shadow;
    QImage m_glow[2];
};
