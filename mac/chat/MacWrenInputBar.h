#pragma once

#include <QAbstractButton>
#include <QWidget>

class ChatInputEdit;
class MacWrenRequestPipeline;

// The full assistant screen's send button: a filled accent arrow circle with a soft glow while
// there is text (untrimmed), an outlined one in the tertiary colour while there is none.
class MacWrenSendButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacWrenSendButton)

public:
    static constexpr qreal symbolSize = 22;

    explicit MacWrenSendButton(QWidget* parent = nullptr);
    ~MacWrenSendButton() override;

    bool hasText() const { return m_hasText; }
    void setHasText(bool hasText);
    QString symbol() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_hasText = false;
};

// The input bar of the full assistant screen, bound to its send pipeline: Return and the send
// button send; the text is cleared only when a request started, so a refused or failed send
// keeps what was typed.
class MacWrenInputBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacWrenInputBar)

public:
    explicit MacWrenInputBar(MacWrenRequestPipeline& pipeline, QWidget* parent = nullptr);
    ~MacWrenInputBar() override;

    ChatInputEdit* input() const { return m_input; }
    MacWrenSendButton* sendButton() const { return m_send; }

private:
    void send();

    MacWrenRequestPipeline& m_pipeline;
    ChatInputEdit* m_input;
    MacWrenSendButton* m_send;
};
