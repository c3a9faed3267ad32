/*
 * Shows the onboarding conversation as a scrolling column of bubbles above a footer for answers.
 * OnboardingModel holds the conversation, and the widgets here only mirror it: typing, chips and
 * buttons call the model, and its signals come back to add or update bubbles and to refresh the
 * footer through syncFooter(). Bubbles and messages are matched by index, so both lists must keep
 * the same order. One animation, m_scrollMotion, moves the chat to its end, and new bubbles,
 * streamed words and layout changes all steer it. The constructor makes every connection before
 * showEvent() starts the model, so no early message is missed.
 */
#include "onboarding/MacWrenOnboardingView.h"

#include "onboarding/OnboardingModel.h"
#include "onboarding/OnboardingText.h"

#include "chat/ChatBubbleV2.h"

#include "ui/AmbientBackground.h"
#include "ui/MacThemeV2.h"
#include "ui/PaintEffects.h"
#include "ui/WrenOrbV2.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int columnMaxWidth = 620;
constexpr int inputBarMaxWidth = 520;

// A capsule with a text: the quick answers and the finish button.
class CapsuleButton final : public QAbstractButton
{
public:
    struct Look
    {
        qreal points;
        QFont::Weight weight;
        ThemeColor text;
        ThemeColor fill;
        ThemeColor outline; // clear: none
        int padX;
        int padY;
    };

    CapsuleButton(const QString& text, Look look, QWidget* parent)
        : QAbstractButton(parent)
        , m_look(std::move(look))
    {
        ThemeV2::setPlainButtonText(this, text);
        ThemeV2::activateOnEnter(this);
        ThemeV2::followAppearance(this);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setFont(ThemeV2::font(m_look.points, m_look.weight));
        // Fixed in both directions, so the layout keeps the button at its sizeHint() and the
        // padding in Look decides how large it is.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    void setLabel(const QString& text)
    {
        // The text goes in through setPlainButtonText and is read back with plainButtonText in
        // both sizeHint() and paintEvent(), so measured and drawn text stay the same.
        ThemeV2::setPlainButtonText(this, text);
        // A new label usually has a new width. Without this the layout would keep the old size and
        // the text might not fit.
        updateGeometry();
        update();
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        const qreal width = metrics.horizontalAdvance(ThemeV2::plainButtonText(this));
        // The padding counts on both sides: a chip with 14 and 8 is 28 wider and 16 taller than
        // its text.
        return {ceilToPixels(width) + 2 * m_look.padX,
                ceilToPixels(metrics.height()) + 2 * m_look.padY};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect());
        const qreal radius = r.height() / 2;
        // Colours are resolved at each paint instead of being kept as QColor, so a repaint is
        // enough to pick up another appearance.
        const QColor outline = m_look.outline.resolved(this);
        const qreal pen = ThemeV2::hairlineWidth(this);
        painter.setBrush(m_look.fill.resolved(this));
        if (outline.alpha() > 0)
            painter.setPen(QPen(outline, pen));
        else
            painter.setPen(Qt::NoPen);
        // A stroke is centred on its path, so the shape is moved in by half the pen to keep the
        // outline from being cut at the widget's edge. A corner radius of half the height makes
        // the ends semicircles.
        const QRectF inner = r.adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
        painter.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);
        painter.setPen(m_look.text.resolved(this));
        painter.setFont(font());
        painter.drawText(r, Qt::AlignCenter, ThemeV2::plainButtonText(this));
        if (ThemeV2::showsFocusRing(this))
            ThemeV2::paintFocusRing(painter, r, radius, this);
    }

private:
    Look m_look;
};

// The round accent send button with its upward arrow.
class SendButton final : public QAbstractButton
{
public:
    explicit SendButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFixedSize(24, 24);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        // The button carries no text, so assistive tools depend on this name.
        setAccessibleName(u"Send"_s);
        ThemeV2::activateOnEnter(this);
        ThemeV2::followAppearance(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect());
        painter.setPen(Qt::NoPen);
        painter.setBrush(ThemeV2::accent().resolved(this));
        painter.drawEllipse(r);
        // "arrow.up" at 11 points, semibold.
        const QPointF c = r.center();
        // Distance from the centre to the tip. In the 24 point button the centre is at 12, so the
        // tip is at y 6.8, and the wings start 4.2 to each side and 4.2 lower, at y 11, for a 45
        // degree head.
        const qreal h = 5.2;
        QPen pen(Qt::black, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        painter.drawLine(QPointF(c.x(), c.y() + h), QPointF(c.x(), c.y() - h));
        QPainterPath head;
        head.moveTo(c.x() - 4.2, c.y() - h + 4.2);
        head.lineTo(c.x(), c.y() - h);
        head.lineTo(c.x() + 4.2, c.y() - h + 4.2);
        painter.drawPath(head);
        if (ThemeV2::showsFocusRing(this))
            ThemeV2::paintFocusRing(painter, r, r.height() / 2, this);
    }
};

// The capsule behind the answer field and the send button.
class InputCapsule final : public QWidget
{
public:
    explicit InputCapsule(QWidget* parent)
        : QWidget(parent)
    {
        ThemeV2::followAppearance(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal pen = 0.75;
        // Moved in by half the pen so the thin outline stays inside the widget.
        const QRectF r = QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
        painter.setBrush(ThemeV2::ink().at(0.05).resolved(this));
        painter.setPen(QPen(ThemeV2::ink().at(0.12).resolved(this), pen));
        painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
};

// The chat's top edge once the conversation has scrolled: the backdrop painted again over a
// band that runs from opaque at the edge to clear, so the orb and the bubbles dissolve into
// the window as they leave instead of being cut by its edge.
class TopFade final : public QWidget
{
public:
    static constexpr int depth = 44;

    // The fade is a child of the scroll area and not of the scrolled content, so it stays at the
    // top while bubbles pass beneath it. The backdrop must be an ancestor of the area, because
    // paintEvent() maps positions up to it.
    TopFade(QScrollArea* area, QWidget* backdrop)
        : QWidget(area)
        , m_backdrop(backdrop)
    {
        setObjectName(u"onboardingTopFade"_s);
        // Clicks and wheel turns over the band still reach the chat.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        ThemeV2::followAppearance(this);
        area->installEventFilter(this);
        // Shown only when something has scrolled off the top; back at 0 it hides, so the orb is
        // not dimmed at rest. raise() keeps it above the viewport, its sibling.
        connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int at) {
            setVisible(at > 0);
            raise();
        });
        hide();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter is installed on the scroll area alone, which makes the cast below valid. The
        // width follows the area and the height stays at depth.
        if (event->type() == QEvent::Resize)
            setGeometry(0, 0, static_cast<QWidget*>(watched)->width(), depth);
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override
    {
        const qreal ratio = devicePixelRatioF();
        // Sized in device pixels to stay sharp: at a ratio of 2, a band 600 wide becomes 1200 by
        // 88 pixels. The format needs alpha for the fade, and a new QImage holds undefined pixels,
        // hence the transparent fill.
        QImage band((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        band.setDevicePixelRatio(ratio);
        band.fill(Qt::transparent);
        {
            QPainter painter(&band);
            // Shifts the origin to the backdrop's corner, so this piece of the gradient matches
            // what the view painted at the same place and no seam shows.
            painter.translate(-mapTo(m_backdrop, QPoint(0, 0)));
            AmbientBackground::paintBackdrop(painter, QRectF(m_backdrop->rect()),
                                             ThemeV2::scheme(this));
            // The fade is measured from the top of the band, so the backdrop's shift has to go
            // first.
            painter.resetTransform();
            QLinearGradient fade(0, 0, 0, height());
            fade.setColorAt(0, Qt::black);
            fade.setColorAt(1, Qt::transparent);
            // DestinationIn keeps the pixels already drawn and scales them by the alpha of the
            // fade: full at y 0, half at y 22, none at y 44. The black of the gradient never
            // shows.
            painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            painter.fillRect(rect(), fade);
        }
        QPainter(this).drawImage(QPoint(0, 0), band);
    }

private:
    QWidget* m_backdrop;
};

// Used both for new bubbles and for updates, so a bubble is filled the same way each time. The id
// is carried along, and fields not set here keep their defaults.
ChatMessage chatLine(const OnboardingModel::Msg& message)
{
    ChatMessage line;
    line.id = message.id;
    line.content = message.text;
    line.isUser = message.role == OnboardingModel::Role::me;
    return line;
}

} // namespace

// Builds the chat above the footer, then connects the model, and ends with a first syncFooter() so
// the footer fits the model before any signal arrives.
MacWrenOnboardingView::MacWrenOnboardingView(SettingsStore& settings, Preferences& preferences,
                                             QWidget* parent)
    : QWidget(parent)
    , m_model(new OnboardingModel(settings, preferences, this))
    , m_scrollMotion(new QVariantAnimation(this))
{
    setObjectName(u"onboardingView"_s);
    // The animation has no target property. It only produces numbers, which the connection further
    // down feeds to the scroll bar.
    m_scrollMotion->setDuration(250);
    m_scrollMotion->setEasingCurve(QEasingCurve::OutCubic);
    ThemeV2::followAppearance(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The chat: a centred column at most 620 wide, inset 24 each side.
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(u"onboardingScroll"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar is hidden but still holds the range and value that all the scrolling here works
    // through.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the content take the viewport's width, so the column narrows with the window and its
    // height follows the text.
    m_scroll->setWidgetResizable(true);
    // The view paints the backdrop itself, so each layer above it has to stay unfilled to let it
    // through.
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* centring = new QHBoxLayout(content);
    centring->setContentsMargins(24, 0, 24, 0);
    auto* column = new QWidget(content);
    column->setObjectName(u"onboardingColumn"_s);
    column->setMaximumWidth(columnMaxWidth);
    // The layout centres the column once it hits its maximum, which happens when the viewport is
    // wider than 668: 620 plus 24 on each side.
    centring->addWidget(column, 1);
    m_column = new QVBoxLayout(column);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(16);
    // The orb with 44 above and 6 below; the column's spacing follows.
    auto* orbFrame = new QWidget(column);
    auto* orbBox = new QVBoxLayout(orbFrame);
    orbBox->setContentsMargins(0, 44, 0, 6);
    m_orb = new WrenOrbV2(46, WrenOrbV2::OrbMode::thinking, orbFrame);
    m_orb->setObjectName(u"onboardingOrb"_s);
    orbBox->addWidget(m_orb, 0, Qt::AlignHCenter);
    m_column->addWidget(orbFrame);
    // A fixed point after the last bubble. appendBubble() inserts in front of it and also takes
    // the column, its parent, as the parent for new bubbles.
    m_endMarker = new QWidget(column);
    m_endMarker->setObjectName(u"end"_s);
    m_endMarker->setFixedHeight(1);
    m_column->addWidget(m_endMarker);
    // Takes up spare height, so a short conversation stays at the top instead of spreading out.
    m_column->addStretch(1);
    // The scroll area takes ownership of the content here, which is why it was created without a
    // parent. The layout has to be in place before this call.
    m_scroll->setWidget(content);
    connect(
        m_scrollMotion, &QVariantAnimation::valueChanged, m_scroll,
        [this](const QVariant& value) { m_scroll->verticalScrollBar()->setValue(value.toInt()); });
    // setWidget() turns background filling on for its widget, so it has to be switched off again
    // afterwards or the backdrop would be covered.
    m_scroll->widget()->setAutoFillBackground(false);
    outer->addWidget(m_scroll, 1);

    // The footer.
    auto* footer = new QWidget(this);
    footer->setObjectName(u"onboardingFooter"_s);
    auto* footerColumn = new QVBoxLayout(footer);
    footerColumn->setContentsMargins(24, 8, 24, 28);
    footerColumn->setSpacing(12);

    m_chips = new QWidget(footer);
    m_chips->setObjectName(u"onboardingChips"_s);
    auto* chipRow = new QHBoxLayout(m_chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(8);
    const CapsuleButton::Look chipLook{
        13, QFont::Normal, ThemeV2::text1(), ThemeV2::ink().at(0.06), ThemeV2::line(), 14, 8};
    for (const QString& text : OnboardingText::growthChips()) {
        auto* chip = new CapsuleButton(text, chipLook, m_chips);
        chip->setObjectName(u"onboardingChip"_s);
        // A chip submits its own text directly and does not pass through the input field. The text
        // is captured by value because the loop variable is gone by the time of the click.
        connect(chip, &QAbstractButton::clicked, m_model, [this, text] { m_model->submit(text); });
        chipRow->addWidget(chip);
    }
    footerColumn->addWidget(m_chips, 0, Qt::AlignHCenter);

    m_inputBar = new InputCapsule(footer);
    m_inputBar->setObjectName(u"onboardingInputBar"_s);
    m_inputBar->setMaximumWidth(inputBarMaxWidth);
    m_inputBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* bar = new QHBoxLayout(m_inputBar);
    bar->setContentsMargins(16, 12, 16, 12);
    bar->setSpacing(11);
    m_input = new QLineEdit(m_inputBar);
    m_input->setObjectName(u"onboardingInput"_s);
    m_input->setFrame(false);
    m_input->setFont(ThemeV2::font(13.5));
    m_input->setPlaceholderText(OnboardingText::placeholder());
    m_input->setAccessibleName(OnboardingText::placeholder());
    m_input->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The field is left without background and frame so that the capsule behind it serves as both.
    m_input->setStyleSheet(u"QLineEdit { background: transparent; border: none; }"_s);
    ThemeV2::bindForeground(m_input, ThemeV2::text1());
    bar->addWidget(m_input, 1);
    m_send = new SendButton(m_inputBar);
    m_send->setObjectName(u"onboardingSendButton"_s);
    bar->addWidget(m_send, 0, Qt::AlignVCenter);
    // syncFooter() casts this effect to QGraphicsOpacityEffect without a check, so it must be set
    // before the first call there and keep that type. The widget owns it.
    m_inputBar->setGraphicsEffect(new QGraphicsOpacityEffect(m_inputBar));
    // As wide as the footer allows up to its maximum, centred.
    auto* barRow = new QHBoxLayout;
    barRow->setContentsMargins(0, 0, 0, 0);
    barRow->addStretch(1);
    // The large stretch gives the bar nearly all the width until it reaches 520. With 800
    // available it stops at 520 and leaves 140 on each side; with 400 it gets about 399.
    barRow->addWidget(m_inputBar, 1000);
    barRow->addStretch(1);
    footerColumn->addLayout(barRow);

    // The clear outline makes the button paint without a pen. syncFooter() casts m_finish back to
    // CapsuleButton to change its label, so it has to remain one.
    m_finish = new CapsuleButton(OnboardingText::finishLabel(),
                                 {14, QFont::Bold, ThemeV2::black(), ThemeV2::accent(),
                                  ThemeColor::fixed(Qt::transparent), 30, 12},
                                 footer);
    m_finish->setObjectName(u"onboardingFinishButton"_s);
    footerColumn->addWidget(m_finish, 0, Qt::AlignHCenter);
    outer->addWidget(footer, 0);

    // textEdited reports only the user's own edits. The setText() in the inputChanged handler
    // therefore does not come back to the model as new input.
    connect(m_input, &QLineEdit::textEdited, m_model, &OnboardingModel::setInput);
    connect(m_input, &QLineEdit::returnPressed, m_model,
            [this] { m_model->submit(m_model->input()); });
    connect(m_send, &QAbstractButton::clicked, m_model,
            [this] { m_model->submit(m_model->input()); });
    connect(m_finish, &QAbstractButton::clicked, m_model, &OnboardingModel::finish);

    connect(m_model, &OnboardingModel::messageAppended, this, &MacWrenOnboardingView::appendBubble);
    connect(m_model, &OnboardingModel::messageTextChanged, this,
            &MacWrenOnboardingView::updateBubble);
    connect(m_model, &OnboardingModel::streamTickChanged, this, [this] { scrollToEnd(false); });
    connect(m_model, &OnboardingModel::inputChanged, this, [this] {
        // setText() moves the cursor to the end, so it is skipped when the field already matches.
        // Otherwise an edit in the middle of the text would throw the cursor out of place.
        if (m_input->text() != m_model->input())
            m_input->setText(m_model->input());
        syncFooter();
    });
    connect(m_model, &OnboardingModel::awaitingChanged, this, [this] {
        // The footer is refreshed first because a disabled field does not accept the focus.
        syncFooter();
        if (m_model->awaiting())
            m_input->setFocus(Qt::OtherFocusReason);
    });
    // With the answer field gone, "let's go" takes the keyboard, so Return presses it.
    const auto focusFinish = [this] {
        // The same order as for the answer field: the button must be visible and enabled before it
        // can take the focus. As this also runs when saving stops, the button gets the keyboard
        // back if the view is still closing.
        syncFooter();
        if (m_model->closing() && !m_model->saving())
            m_finish->setFocus(Qt::OtherFocusReason);
    };
    connect(m_model, &OnboardingModel::closingChanged, this, focusFinish);
    connect(m_model, &OnboardingModel::savingChanged, this, focusFinish);
    connect(m_model, &OnboardingModel::done, this, &MacWrenOnboardingView::done);
    // The scroll area owns the fade, so no member is kept. The view passes itself as the backdrop
    // because its paintEvent() draws the gradient across its whole area.
    new TopFade(m_scroll, this);
    // The chat keeps its end in view as it grows.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &MacWrenOnboardingView::onScrollRangeChanged);
    syncFooter();
}

MacWrenOnboardingView::~MacWrenOnboardingView() = default;

// Starting here and not in the constructor means the conversation begins once the view is shown.
// Qt sends this event on later shows as well, so start() can be called more than once.
void MacWrenOnboardingView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_model->start();
}

void MacWrenOnboardingView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    AmbientBackground::paintBackdrop(painter, QRectF(rect()), ThemeV2::scheme(this));
}

void MacWrenOnboardingView::appendBubble()
{
    const QList<OnboardingModel::Msg>& messages = m_model->messages();
    // The number of bubbles is also the index of the next message to show. The loop catches up if
    // several messages are waiting: with 2 bubbles and 4 messages it adds messages 2 and 3.
    while (m_bubbles.size() < messages.size()) {
        auto* bubble =
            new ChatBubbleV2(chatLine(messages.at(m_bubbles.size())), m_endMarker->parentWidget());
        bubble->setObjectName(u"onboardingBubble"_s);
        // The marker's position is looked up on each pass, since every inserted bubble moves it
        // down by one.
        m_column->insertWidget(m_column->indexOf(m_endMarker), bubble);
        m_bubbles.append(bubble);
    }
    scrollToEnd(true);
}

void MacWrenOnboardingView::updateBubble(int index)
{
    const QList<OnboardingModel::Msg>& messages = m_model->messages();
    // A change to a message that has no bubble yet can be dropped, because appendBubble() reads
    // the current text when it creates the bubble.
    if (index < 0 || index >= m_bubbles.size() || index >= messages.size())
        return;
    m_bubbles.at(index)->setMessage(chatLine(messages.at(index)));
}

// Sets the whole footer and the orb from the model's present state and keeps nothing of its own,
// so any signal may call it, repeatedly and in any order. Hidden parts take no room in the layout,
// so the footer closes up around what remains.
void MacWrenOnboardingView::syncFooter()
{
    const bool open = m_model->awaiting().has_value();
    const bool closing = m_model->closing();
    m_orb->setMode(m_model->orbThinking() ? WrenOrbV2::OrbMode::thinking
                                          : WrenOrbV2::OrbMode::idle);
    m_chips->setVisible(m_model->awaitingKey() == u"growth");
    m_inputBar->setVisible(!closing);
    m_input->setEnabled(open);
    m_send->setEnabled(m_model->canSend());
    // While no answer is awaited the bar stays in place, dimmed to 0.55 and disabled, so the
    // footer does not jump between questions. It disappears only on closing, when the finish
    // button replaces it.
    static_cast<QGraphicsOpacityEffect*>(m_inputBar->graphicsEffect())
        ->setOpacity(open ? 1.0 : 0.55);
    m_finish->setVisible(closing);
    m_finish->setEnabled(!m_model->saving());
    static_cast<CapsuleButton*>(m_finish)->setLabel(
        m_model->saving() ? OnboardingText::savingLabel() : OnboardingText::finishLabel());
}

// True only during the view's own ease to the end, not while the user scrolls by hand.
bool MacWrenOnboardingView::isScrolling() const
{
    return m_scrollMotion->state() == QAbstractAnimation::Running;
}

// Brings the end of the chat into view, by an ease for a new bubble or at once for streamed words.
// A streamed word does not cut off a running ease but only moves its target.
void MacWrenOnboardingView::scrollToEnd(bool animated)
{
    QScrollBar* bar = m_scroll->verticalScrollBar();
    if (!animated && isScrolling()) {
        // Already easing to the end: the word just typed only moves the end.
        m_scrollMotion->setEndValue(bar->maximum());
        return;
    }
    m_scrollMotion->stop();
    if (!animated || !ThemeV2::animationsEnabled()) {
        bar->setValue(bar->maximum());
        return;
    }
    // Started even when the bar is already at its end, as it often is before the new bubble has
    // been laid out. With value and maximum both 300 the ease runs from 300 to 300, and when the
    // layout raises the maximum to 380, onScrollRangeChanged() moves the target there while it is
    // still running.
    m_scrollMotion->setStartValue(bar->value());
    m_scrollMotion->setEndValue(bar->maximum());
    m_scrollMotion->start();
}

// Called for any change of the chat's height or of the viewport, so a resized window that wraps
// the text anew also ends up at the last message.
void MacWrenOnboardingView::onScrollRangeChanged(int, int maximum)
{
    // The new bubble's height arrives with the next layout: a running ease aims at the new
    // end, and otherwise the end is kept in view at once.
    if (isScrolling())
        m_scrollMotion->setEndValue(maximum);
    else
        m_scroll->verticalScrollBar()->setValue(maximum);
}
