#pragma once

#include "models/AssistantRecords.h"

#include <QWidget>

class SturdyButton;

// The card under an answer whose reply proposed changes the user did not ask for: each change in
// a line, a button that makes them all and one that leaves them. Once one is pressed it says
// which, and the buttons go. It is a Tab stop of its own only through its buttons.
class WrenSuggestionCard final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WrenSuggestionCard)

public:
    explicit WrenSuggestionCard(const WrenSuggestion& suggestion, QWidget* parent = nullptr);
    ~WrenSuggestionCard() override;

    void setSuggestion(const WrenSuggestion& suggestion);
    SturdyButton* confirmButton() const { return m_confirm; }
    SturdyButton* leaveButton() const { return m_leave; }

    // The height the card takes at that width, for the list to keep room for it.
    static qreal heightFor(const WrenSuggestion& suggestion, qreal width);
    static constexpr qreal maximumWidth = 420;

Q_SIGNALS:
    void confirmRequested();
    void leaveRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    WrenSuggestion m_suggestion;
    SturdyButton* m_confirm;
    SturdyButton* m_leave;
};
