#pragma once

#include <QAbstractButton>
#include <QList>

#include <memory>

struct ResultCardContent;

// The clickable face of a result card the message list paints: disabled while its record is
// missing, named for assistive tools as the card is. A Tab stop that Return, Enter and Space
// press; assistive tools meet it inside the chat panel, beside the messages, since the list
// does not show the widgets over its rows to them.
class WrenCardButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WrenCardButton)

public:
    explicit WrenCardButton(QWidget* parent = nullptr);
    ~WrenCardButton() override;
    const ResultCardContent& content() const;
    void setContent(const ResultCardContent& content);

    // What the chat panel at `panel` lists for assistive tools: its own children, with the
    // card buttons of `list` in row order right after the list.
    static QList<QWidget*> accessibleChildrenOf(QWidget* panel, QWidget* list);
    // Makes assistive tools meet the cards through the panel.
    static void installAccessibility();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<ResultCardContent> m_content;
};
