/*
 * Shows proposed changes as wrapped lines on a rounded plate, with either two buttons or a status
 * line below them. setSuggestion() is the one way the state changes: it switches the buttons, the
 * accessible texts and the painting together. A press is only reported by signal, so the card
 * stays open until its owner passes in the settled suggestion. The card does not set its own
 * height; heightFor() computes it from the same fonts and gaps that paintEvent() and place() use,
 * and the three have to stay in step.
 */
#include "chat/WrenSuggestionCard.h"

#include "chat/AssistantText.h"
#include "chat/ResultCardAccess.h"
#include "ui/MacThemeV2.h"
#include "ui/SturdyButton.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal padding = 14;
constexpr qreal lineGap = 6;
constexpr qreal footGap = 12;
constexpr int buttonHeight = 32;

QFont changeFont()
{
    return ThemeV2::font(13, QFont::Medium);
}

QFont statusFont()
{
    return ThemeV2::font(12);
}

// The box is far taller than a text needs, so only the width forces wrapping. The width is kept at
// 1 or more, since a very narrow card would otherwise give a negative one.
qreal textHeight(const QString& text, const QFont& font, qreal width)
{
    const QFontMetricsF metrics(font);
    return metrics
        .boundingRect(QRectF(0, 0, std::max<qreal>(width, 1), 100000),
                      Qt::TextWordWrap | Qt::AlignLeft, text)
        .height();
}

// Every state but confirmed reads as left, so callers rule out the open state first.
QString statusText(WrenSuggestion::State state)
{
    return state == WrenSuggestion::State::confirmed ? AssistantText::suggestionConfirmed()
                                                     : AssistantText::suggestionLeft();
}

} // namespace

WrenSuggestionCard::WrenSuggestionCard(const WrenSuggestion& suggestion, QWidget* parent)
    : QWidget(parent)
    , m_confirm(new SturdyButton(AssistantText::suggestionConfirm(), std::nullopt, true, this))
    , m_leave(new SturdyButton(AssistantText::suggestionLeave(), std::nullopt, false, this))
{
    setObjectName(u"suggestionCard"_s);
    setAttribute(Qt::WA_NoSystemBackground);
    ThemeV2::followAppearance(this);
    m_confirm->setObjectName(u"suggestionConfirm"_s);
    m_leave->setObjectName(u"suggestionLeave"_s);
    m_confirm->setAccessibleName(AssistantText::suggestionConfirm());
    m_leave->setAccessibleName(AssistantText::suggestionLeave());
    for (SturdyButton* button : {m_confirm, m_leave}) {
        button->setFixedHeight(buttonHeight);
        button->setFocusPolicy(Qt::StrongFocus);
        // Over the list's rows, as the result cards are: listed for assistive tools after it.
        ResultCardAccess::markCard(button);
    }
    connect(m_confirm, &QAbstractButton::clicked, this, &WrenSuggestionCard::confirmRequested);
    connect(m_leave, &QAbstractButton::clicked, this, &WrenSuggestionCard::leaveRequested);
    // Comes last because it shows, describes and places the buttons made above.
    setSuggestion(suggestion);
}

WrenSuggestionCard::~WrenSuggestionCard() = default;

void WrenSuggestionCard::setSuggestion(const WrenSuggestion& suggestion)
{
    m_suggestion = suggestion;
    // The focus is checked and moved before the buttons are hidden, because hiding a widget takes
    // its focus away and the check would then fail.
    const bool open = suggestion.state == WrenSuggestion::State::open;
    // A pressed button that goes must not leave the focus nowhere.
    if (!open && (m_confirm->hasFocus() || m_leave->hasFocus()) && parentWidget())
        parentWidget()->setFocus(Qt::OtherFocusReason);
    m_confirm->setVisible(open);
    m_leave->setVisible(open);
    setAccessibleName(AssistantText::suggestionSummary(suggestion.changes.size()));
    setAccessibleDescription(suggestion.changes.join(u' ')
                             + (open ? QString() : u' ' + statusText(suggestion.state)));
    // The buttons are what assistive tools meet: each tells what it would do.
    m_confirm->setAccessibleDescription(accessibleName() + u' ' + suggestion.changes.join(u' '));
    m_leave->setAccessibleDescription(suggestion.changes.join(u' '));
    // Needed here too, since a new suggestion may leave the size unchanged and then no resize
    // event follows.
    place();
    update();
}

// Two changes of one 16-pixel line each, while open, give 14 + 16 + 6 + 16 + 12 + 32 + 14 = 110.
// Once settled, the 32 of the buttons gives way to the height of the status text, so the list has
// to ask again after a state change.
qreal WrenSuggestionCard::heightFor(const WrenSuggestion& suggestion, qreal width)
{
    const qreal inner = width - 2 * padding;
    qreal height = padding;
    for (qsizetype i = 0; i < suggestion.changes.size(); ++i)
        height += (i > 0 ? lineGap : 0) + textHeight(suggestion.changes.at(i), changeFont(), inner);
    height += footGap;
    if (suggestion.state == WrenSuggestion::State::open)
        height += buttonHeight;
    else
        height += textHeight(statusText(suggestion.state), statusFont(), inner);
    // Rounded up, so that fractional line heights do not cut the last line.
    return std::ceil(height + padding);
}

// Works up from the bottom edge: at a height of 110 the bottom is 96 and the buttons start at 64,
// which is 12 below text ending at 52. This meets the text only if the card has the height
// heightFor() gave.
void WrenSuggestionCard::place()
{
    const int bottom = height() - int(padding);
    const int confirmWidth = m_confirm->sizeHint().width();
    m_confirm->setGeometry(int(padding), bottom - buttonHeight, confirmWidth, buttonHeight);
    m_leave->setGeometry(int(padding) + confirmWidth + 8, bottom - buttonHeight,
                         m_leave->sizeHint().width(), buttonHeight);
}

void WrenSuggestionCard::resizeEvent(QResizeEvent*)
{
    place();
}

void WrenSuggestionCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal hair = ThemeV2::hairlineWidth(this);
    // The outline is drawn centred on its path, so the plate is drawn in by half the line's width
    // to keep the whole stroke inside the widget.
    const QRectF plate = QRectF(rect()).adjusted(hair / 2, hair / 2, -hair / 2, -hair / 2);
    p.setPen(QPen(ThemeV2::accent().at(0.45).resolved(this), hair));
    p.setBrush(ThemeV2::accent().at(0.08).resolved(this));
    p.drawRoundedRect(plate, 14, 14);

    const qreal inner = width() - 2 * padding;
    qreal y = padding;
    p.setPen(ThemeV2::text1().resolved(this));
    p.setFont(changeFont());
    for (qsizetype i = 0; i < m_suggestion.changes.size(); ++i) {
        if (i > 0)
            y += lineGap;
        const QString& line = m_suggestion.changes.at(i);
        const qreal h = textHeight(line, changeFont(), inner);
        p.drawText(QRectF(padding, y, inner, h), Qt::TextWordWrap | Qt::AlignLeft, line);
        y += h;
    }
    // The status line starts where the top of the buttons was, 12 below the last change.
    if (m_suggestion.state != WrenSuggestion::State::open) {
        y += footGap;
        p.setFont(statusFont());
        p.setPen(ThemeV2::text2().resolved(this));
        const QString status = statusText(m_suggestion.state);
        p.drawText(QRectF(padding, y, inner, textHeight(status, statusFont(), inner)),
                   Qt::TextWordWrap | Qt::AlignLeft, status);
    }
}
