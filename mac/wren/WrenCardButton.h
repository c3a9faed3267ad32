#pragma once

#include <QAbstractButton>

#include <memory>

struct ResultCardContent;

// The clickable face of a result card the message list paints: disabled while its record is
// missing, named for assistive tools as the card is. A Tab stop that Return, Enter and Space
// press; assistive tools meet it inside the chat panel, beside the messages (ResultCardAccess).
class WrenCardButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WrenCardButton)

public:
    explicit WrenCardButton(QWidget* parent = nullptr);
    ~WrenCardButton() override;
    const ResultCardContent& content() const;
    void setContent(const ResultCardContent& content);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<ResultCardContent> m_content;
};
