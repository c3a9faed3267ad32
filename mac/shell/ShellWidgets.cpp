/*
 * Draws and stacks the small building blocks of the shell's windows: full-size layers, backdrops,
 * a progress wheel, a rule, a key badge and a text button, with two helpers that build labels and
 * screen hosts. The layer list is kept sorted by z, and raising, resizing and child removal all
 * work from it. Widgets that use colour tokens resolve them inside paintEvent, so a repaint is
 * enough to pick up a new appearance.
 */
#include "shell/ShellWidgets.h"

#include "ui/AmbientBackground.h"

#include <QChildEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>

LayerStack::LayerStack(QWidget* parent)
    : QWidget(parent)
{}

LayerStack::~LayerStack() = default;

void LayerStack::addLayer(QWidget* layer, int z)
{
    // Without this a second add would leave two entries for one widget, and its old z would still
    // count in the sorting.
    removeLayer(layer);
    layer->setParent(this);
    m_layers.append({layer, z});
    // A stable sort keeps layers of equal z in the order they were added: with z 1, 0, 1 the third
    // one added ends up in front.
    std::stable_sort(m_layers.begin(), m_layers.end(),
                     [](const Layer& a, const Layer& b) { return a.z < b.z; });
    // resizeEvent reaches the new layer only at the next resize, so it gets its first geometry
    // here.
    layer->setGeometry(rect());
    restack();
}

// Only forgets the entry. The widget stays a child with its last geometry and visibility, so
// hiding or freeing it is left to the caller.
void LayerStack::removeLayer(QWidget* layer)
{
    m_layers.removeIf([layer](const Layer& l) { return l.widget == layer; });
}

// Raises from the lowest z to the highest; the last one raised is in front. This relies on
// m_layers being sorted already.
void LayerStack::restack()
{
    for (const Layer& layer : std::as_const(m_layers))
        layer.widget->raise();
}

void LayerStack::resizeEvent(QResizeEvent*)
{
    for (const Layer& layer : std::as_const(m_layers))
        layer.widget->setGeometry(rect());
}

void LayerStack::childEvent(QChildEvent* event)
{
    // A layer that is deleted or given another parent leaves the list here, so later loops do not
    // touch a dangling pointer. The child may be half destroyed by now, so only its address is
    // compared.
    if (event->type() == QEvent::ChildRemoved) {
        QObject* child = event->child();
        m_layers.removeIf([child](const Layer& l) { return l.widget == child; });
    }
    QWidget::childEvent(event);
}

BackdropPane::BackdropPane(QWidget* parent)
    : QWidget(parent)
{
    // Qt does not clear the area before an opaque paint, so paintEvent has to cover the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    ThemeV2::followAppearance(this);
}

BackdropPane::~BackdropPane() = default;

void BackdropPane::setFlatFill(const std::optional<ThemeColor>& fill)
{
    m_flat = fill;
    update();
}

void BackdropPane::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_flat) {
        // The background goes down first so that a translucent flat token blends with it and not
        // with whatever was in the buffer.
        p.fillRect(rect(), ThemeV2::background().resolved(this));
        p.fillRect(rect(), m_flat->resolved(this));
        return;
    }
    AmbientBackground::paintBackdrop(p, rect(), ThemeV2::scheme(this));
}

DimBackdrop::DimBackdrop(qreal opacity, std::function<void()> onClick, QWidget* parent)
    : QWidget(parent)
    , m_opacity(opacity)
    , m_onClick(std::move(onClick))
{}

DimBackdrop::~DimBackdrop() = default;

void DimBackdrop::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QColor black(Qt::black);
    black.setAlphaF(float(m_opacity));
    p.fillRect(rect(), black);
}

// Walks the window's circular focus chain from the focused control until it finds a usable one
// above the backdrop. When focus is elsewhere, Qt's own handling applies.
bool DimBackdrop::focusNextPrevChild(bool next)
{
    QWidget* current = window()->focusWidget();
    if (!current || !isAncestorOf(current))
        return QWidget::focusNextPrevChild(next);
    QWidget* candidate = current;
    do {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        // A widget with a focus proxy is skipped because setFocus would pass the focus on to the
        // proxy.
        if (candidate != current && isAncestorOf(candidate) && candidate->isVisible()
            && candidate->isEnabled() && (candidate->focusPolicy() & Qt::TabFocus)
            && !candidate->focusProxy()) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (candidate && candidate != current);
    // Back at the start with no other candidate: reporting the key as handled keeps focus where it
    // is instead of letting it move to the dimmed controls.
    return true;
}

void DimBackdrop::mousePressEvent(QMouseEvent* event)
{
    // An ignored press would go on to the parent, which would then receive the release too;
    // accepting it keeps the click here.
    event->accept();
}

void DimBackdrop::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())
        && m_onClick) {
        // Stored before the callback runs, so the callback can already read lastClick().
        m_lastClick = event->globalPosition().toPoint();
        m_onClick();
    }
}

ActivitySpinner::ActivitySpinner(QWidget* parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    setFixedSize(sizeHint());
    // Twelve steps of 80 ms make one turn in 960 ms.
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % 12;
        update();
    });
    ThemeV2::followAppearance(this);
}

ActivitySpinner::~ActivitySpinner() = default;

void ActivitySpinner::showEvent(QShowEvent*)
{
    // The timer runs only while the wheel is shown. With animations off it stays a still wheel,
    // and the setting is read again at the next show.
    if (ThemeV2::animationsEnabled())
        m_timer->start();
}

void ActivitySpinner::hideEvent(QHideEvent*)
{
    m_timer->stop();
}

void ActivitySpinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2.0, height() / 2.0);
    const QColor accent = ThemeV2::accent().resolved(this);
    for (int i = 0; i < 12; ++i) {
        QColor c = accent;
        // Steps since spoke i was the head; adding 12 keeps the remainder from going negative. At
        // m_step 2, spoke 2 has age 0 and full alpha, while spoke 3 has (2 - 3 + 12) % 12 = 11 and
        // alpha of about 0.15, the faintest.
        const int age = (m_step - i + 12) % 12;
        c.setAlphaF(float(1.0 - age / 13.0));
        QPen pen(c, 1.8, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        p.save();
        p.rotate(i * 30.0);
        // The round cap adds half the pen width, so a spoke reaches 7.8 + 0.9 = 8.7 from the
        // centre, inside the 9 that the 18-point widget allows.
        p.drawLine(QPointF(0, -4.2), QPointF(0, -7.8));
        p.restore();
    }
}

Hairline::Hairline(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ThemeV2::followAppearance(this);
}

Hairline::~Hairline() = default;

void Hairline::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(QRectF(0, 0, width(), 0.5), ThemeV2::line().resolved(this));
}

KeyBadge::KeyBadge(const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
{
    setFixedSize(sizeHint());
    ThemeV2::followAppearance(this);
}

KeyBadge::~KeyBadge() = default;

QSize KeyBadge::sizeHint() const
{
    const QFontMetricsF fm(ThemeV2::font(9));
    // toSize rounds to nearest and may round down, so one more point each way keeps the text from
    // being cut: a width of 20.4 becomes 20, then 21.
    return QSizeF(fm.horizontalAdvance(m_text) + 10, fm.height() + 4).toSize() + QSize(1, 1);
}

void KeyBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal hair = ThemeV2::hairlineWidth(this);
    // The pen is centred on the outline, so half its width is taken off each side to keep the
    // stroke inside the widget.
    const QRectF box =
        QRectF(rect()).adjusted(hair / 2, hair / 2, -hair / 2 - 0.5, -hair / 2 - 0.5);
    p.setFont(ThemeV2::font(9));
    p.setPen(ThemeV2::text3().resolved(this));
    p.drawText(box, Qt::AlignCenter, m_text);
    p.setPen(QPen(ThemeV2::line().resolved(this), hair));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, 4, 4);
}

TextLinkButton::TextLinkButton(const QString& text, qreal points, QFont::Weight weight,
                               const ThemeColor& color, QWidget* parent)
    : QAbstractButton(parent)
    , m_color(color)
{
    ThemeV2::setPlainButtonText(this, text);
    setFont(ThemeV2::font(points, weight));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    ThemeV2::activateOnEnter(this);
    ThemeV2::followAppearance(this);
}

TextLinkButton::~TextLinkButton() = default;

QSize TextLinkButton::sizeHint() const
{
    // Uses the same font and text as paintEvent, so the measured size matches what is drawn.
    const QFontMetricsF fm(font());
    return QSizeF(fm.horizontalAdvance(ThemeV2::plainButtonText(this)) + 4, fm.height() + 4)
        .toSize();
}

void TextLinkButton::enterEvent(QEnterEvent*)
{
    m_hovering = true;
    update();
}

void TextLinkButton::leaveEvent(QEvent*)
{
    m_hovering = false;
    update();
}

void TextLinkButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QColor c = m_color.resolved(this);
    // Hovering or pressing replaces the button's own colour with the secondary text token.
    if (m_hovering || isDown())
        c = ThemeV2::text2().resolved(this);
    p.setPen(c);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, ThemeV2::plainButtonText(this));
    if (ThemeV2::showsFocusRing(this))
        ThemeV2::paintFocusRing(p, QRectF(rect()), 4, this);
}

QLabel* themedLabel(const QString& text, qreal points, QFont::Weight weight,
                    const ThemeColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Text that looks like markup is shown as typed, not rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(ThemeV2::font(points, weight));
    ThemeV2::bindForeground(label, color);
    return label;
}

QWidget* screenHost(const QString& objectName, const QString& component, QWidget* parent)
{
    auto* host = new QWidget(parent);
    host->setObjectName(objectName);
    host->setProperty("component", component);
    host->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return host;
}
