#include "chat/AskWrenBox.h"

#include "chat/AssistantText.h"

#include "dictation/VoiceMicButton.h"
#include "ui/MacThemeV2.h"
#include "ui/PaintEffects.h"
#include "ui/SymbolIcon.h"

#include <QAbstractTextDocumentLayout>
#include <QEasingCurve>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QVariantAnimation>
#include <QWidgetItem>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Lays the microphone out as its 24-point circle, so the row keeps the send button's height,
// while the button itself takes the room around the circle that its pulse grows into.
class MicSlotItem final : public QWidgetItem
{
public:
    using QWidgetItem::QWidgetItem;

    QSize sizeHint() const override { return {VoiceMicButton::diameter, VoiceMicButton::diameter}; }
    QSize minimumSize() const override { return sizeHint(); }
    QSize maximumSize() const override { return sizeHint(); }
    Qt::Orientations expandingDirections() const override { return {}; }

    void setGeometry(const QRect& rect) override
    {
        const int d = VoiceMicButton::diameter;
        const int room = VoiceMicButton::pulseRoom;
        const QRect circle(rect.x() + (rect.width() - d) / 2, rect.y() + (rect.height() - d) / 2, d,
                           d);
        widget()->setGeometry(circle.adjusted(-room, -room, room, room));
    }
};

} // namespace

ChatInputEdit::ChatInputEdit(QWidget* parent)
    : QPlainTextEdit(parent)
    , m_placeholderColor(ThemeV2::text3())
{
    setObjectName(u"chatInputEdit"_s);
    setFrameShape(QFrame::NoFrame);
    setFont(ThemeV2::font(fontSize));
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(u"QPlainTextEdit { background: transparent; }"_s);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    ThemeV2::bindForeground(this, ThemeV2::text1());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QPlainTextEdit::textChanged, this, &ChatInputEdit::fitLines);
    fitLines();
}

ChatInputEdit::~ChatInputEdit() = default;

void ChatInputEdit::setText(const QString& text)
{
    if (text == toPlainText())
        return;
    setPlainText(text);
    moveCursor(QTextCursor::End);
}

int ChatInputEdit::heightForLines(int lines) const
{
    return int(std::ceil(lines * fontMetrics().lineSpacing())) + 2;
}

QSize ChatInputEdit::sizeHint() const
{
    return {200, heightForLines(m_lines)};
}

QSize ChatInputEdit::minimumSizeHint() const
{
    return {60, heightForLines(1)};
}

void ChatInputEdit::fitLines()
{
    // Wrapped lines count as lines: the edit grows with what the reader sees.
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    lines = std::clamp(lines, 1, maximumLines);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (lines != m_lines) {
        m_lines = lines;
        setFixedHeight(heightForLines(lines));
        updateGeometry();
    } else if (height() != heightForLines(lines)) {
        setFixedHeight(heightForLines(lines));
    }
    ensureCursorVisible();
}

void ChatInputEdit::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    fitLines();
}

void ChatInputEdit::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    // The text colour follows the appearance; the placeholder follows along, or the
    // platform's dark grey would vanish on the dark capsule.
    if (event->type() == QEvent::PaletteChange)
        applyPlaceholderColor();
}

void ChatInputEdit::setPlaceholderColor(const ThemeColor& color)
{
    m_placeholderColor = color;
    applyPlaceholderColor();
}

void ChatInputEdit::applyPlaceholderColor()
{
    const QColor placeholder = m_placeholderColor.resolved(this);
    if (palette().color(QPalette::PlaceholderText) != placeholder) {
        QPalette themed = palette();
        themed.setColor(QPalette::PlaceholderText, placeholder);
        setPalette(themed);
    }
}

void ChatInputEdit::keyPressEvent(QKeyEvent* event)
{
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (isReturn && m_composing) {
        // Return belongs to the input method while it composes.
        event->accept();
        return;
    }
    if (isReturn) {
        if (modifiers == Qt::NoModifier) {
            event->accept();
            Q_EMIT submitted(toPlainText());
            return;
        }
        if (modifiers != Qt::ShiftModifier) {
            // Ctrl, Alt or Meta with Return: neither a send nor a new line.
            event->accept();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ChatInputEdit::inputMethodEvent(QInputMethodEvent* event)
{
    m_composing = !event->preeditString().isEmpty();
    QPlainTextEdit::inputMethodEvent(event);
}

void ChatInputEdit::focusInEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusInEvent(event);
    Q_EMIT focusChanged(true);
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason
        || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
        Q_EMIT focusedByUser();
}

void ChatInputEdit::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    m_composing = false;
    Q_EMIT focusChanged(false);
}

ChatSendButton::ChatSendButton(QWidget* parent)
    : QAbstractButton(parent)
    , m_fill(new QVariantAnimation(this))
{
    m_fill->setDuration(150);
    m_fill->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_fill, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_mix = value.toReal();
        update();
    });
    setObjectName(u"chatSendButton"_s);
    setFixedSize(24, 24);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(u"Send"_s);
    ThemeV2::followAppearance(this);
}

ChatSendButton::~ChatSendButton() = default;

void ChatSendButton::setFilled(bool filled)
{
    if (m_filled == filled)
        return;
    m_filled = filled;
    m_fill->stop();
    if (!ThemeV2::animationsEnabled()) {
        m_mix = filled ? 1 : 0;
        update();
        return;
    }
    m_fill->setStartValue(m_mix);
    m_fill->setEndValue(filled ? 1.0 : 0.0);
    m_fill->start();
}

void ChatSendButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Between the two looks while the change animates.
    painter.setBrush(ThemeV2::mix(ThemeV2::ink().at(0.07).resolved(this),
                                  ThemeV2::accent().resolved(this), m_mix));
    painter.drawEllipse(QRectF(rect()));
    const qreal box = SymbolIcon::boxSize(11);
    SymbolIcon::paint(painter, QRectF(QPointF(width() - box, height() - box) / 2, QSizeF(box, box)),
                      u"arrow.up",
                      ThemeV2::mix(ThemeV2::text3().resolved(this), QColor(Qt::black), m_mix));
    ThemeV2::paintFocusRing(painter, QRectF(rect()), 12, this);
}

AskWrenBox::AskWrenBox(VoiceTranscriber& voice, QWidget* parent)
    : QWidget(parent)
    , m_voice(voice)
    , m_input(new ChatInputEdit(this))
    , m_mic(new VoiceMicButton(voice, this))
    , m_send(new ChatSendButton(this))
    , m_focusMotion(new QVariantAnimation(this))
{
    setObjectName(u"askWrenBox"_s);
    m_input->setAccessibleName(AssistantText::askFieldName());
    m_focusMotion->setDuration(200);
    m_focusMotion->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_focusMotion, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_focusGlow = value.toReal();
        update();
    });
    setMaximumWidth(maximumCapsuleWidth + 2 * shadowMargin);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(shadowMargin + 20, shadowMargin + 12, shadowMargin + 20,
                            shadowMargin + 12);
    row->setSpacing(11);
    row->addWidget(m_input, 1, Qt::AlignVCenter);
    row->addItem(new MicSlotItem(m_mic));
    row->addWidget(m_send, 0, Qt::AlignVCenter);
    ThemeV2::followAppearance(this);
    ThemeV2::setFocusRingHost(m_input, this);

    connect(m_input, &ChatInputEdit::submitted, this, &AskWrenBox::submitted);
    connect(m_send, &QAbstractButton::clicked, this, [this] { Q_EMIT submitted(m_input->text()); });
    connect(m_input, &QPlainTextEdit::textChanged, this, [this] {
        // The raw text decides: spaces alone already show the filled look.
        m_send->setFilled(!m_input->text().isEmpty());
        Q_EMIT textEdited(m_input->text());
    });
    connect(m_input, &ChatInputEdit::focusChanged, this, [this](bool focused) {
        const qreal target = focused ? 1.0 : 0.0;
        m_focusMotion->stop();
        if (!ThemeV2::animationsEnabled()) {
            m_focusGlow = target;
            update();
            return;
        }
        m_focusMotion->setStartValue(m_focusGlow);
        m_focusMotion->setEndValue(target);
        m_focusMotion->start();
    });
}

AskWrenBox::~AskWrenBox()
{
    // Closing the window in QWidget's destructor takes the focus from the field, whose signal
    // would otherwise reach this box after its own part is gone.
    disconnect(m_input, nullptr, this, nullptr);
}

void AskWrenBox::setPlaceholder(const QString& text)
{
    m_input->setPlaceholderText(text);
}

QSize AskWrenBox::sizeHint() const
{
    return {maximumCapsuleWidth + 2 * shadowMargin, QWidget::sizeHint().height()};
}

QRectF AskWrenBox::capsuleRect() const
{
    return QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
}

void AskWrenBox::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    Q_EMIT capsuleClicked();
    m_input->setFocus(Qt::MouseFocusReason);
}

void AskWrenBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = capsuleRect();
    const qreal radius = std::min(capsule.height() / 2, 22.0);
    QPainterPath path;
    path.addRoundedRect(capsule, radius, radius);

    // Two accent shadows below the capsule, blurred from its shape once per size and look.
    const qreal dpr = devicePixelRatioF();
    const QString key =
        u"%1x%2@%3/%4"_s.arg(width()).arg(height()).arg(dpr).arg(int(ThemeV2::scheme(this)));
    if (key != m_shadowKey) {
        m_shadowKey = key;
        QImage shape(size() * dpr, QImage::Format_ARGB32_Premultiplied);
        shape.setDevicePixelRatio(dpr);
        shape.fill(Qt::transparent);
        {
            QPainter p(&shape);
            p.setRenderHint(QPainter::Antialiasing);
            p.fillPath(path, Qt::black);
        }
        m_shadow = QImage(size() * dpr, QImage::Format_ARGB32_Premultiplied);
        m_shadow.setDevicePixelRatio(dpr);
        m_shadow.fill(Qt::transparent);
        QPainter into(&m_shadow);
        const struct
        {
            qreal opacity, radius, offset;
        } shadows[] = {{0.28, 22, 10}, {0.12, 10, 4}};
        for (const auto& s : shadows)
            into.drawImage(
                QPointF(0, s.offset),
                PaintEffects::shadowImage(shape, s.radius / 2,
                                          ThemeV2::accent().at(s.opacity).resolved(this)));
        {
            // The glow: two soft rings over the border, drawn as strongly as focus asks.
            const struct
            {
                qreal opacity, width, blur;
            } rings[] = {{0.4, 1.5, 6}, {0.2, 2, 12}};
            for (const auto& r : rings) {
                QImage ring(size() * dpr, QImage::Format_ARGB32_Premultiplied);
                ring.setDevicePixelRatio(dpr);
                ring.fill(Qt::transparent);
                {
                    QPainter p(&ring);
                    p.setRenderHint(QPainter::Antialiasing);
                    p.strokePath(path, QPen(Qt::black, r.width));
                }
                m_glow[&r - rings] = PaintEffects::shadowImage(
                    ring, r.blur / 2, ThemeV2::accent().at(r.opacity).resolved(this));
            }
        }
    }
    painter.drawImage(QPointF(0, 0), m_shadow);

    painter.fillPath(
        path,
        ThemeColor(ThemeV2::white().light(), QColor::fromRgbF(0.08f, 0.08f, 0.08f)).resolved(this));
    QPainterPath inner;
    inner.addRoundedRect(capsule.adjusted(0.375, 0.375, -0.375, -0.375), radius, radius);
    painter.strokePath(inner, QPen(ThemeV2::ink().at(0.12).resolved(this), 0.75));
    if (m_focusGlow > 0) {
        painter.setOpacity(m_focusGlow);
        for (const QImage& glow : m_glow)
            painter.drawImage(QPointF(0, 0), glow);
        painter.strokePath(inner, QPen(ThemeV2::accent().at(0.4).resolved(this), 0.75));
        painter.setOpacity(1);
    }
}
