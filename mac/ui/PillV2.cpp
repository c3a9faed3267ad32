#include "ui/PillV2.h"

#include "ui/PaintEffects.h"

#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

QFont pillFont()
{
    return ThemeV2::trackedFont(8.5, QFont::DemiBold, 0.8);
}

// Assistive tools meet a pill that only shows a status or tag as text, and a clickable one
// as a button they can press.
class PillAccessible final : public QAccessibleWidget
{
public:
    explicit PillAccessible(PillV2* pill)
        : QAccessibleWidget(pill, QAccessible::StaticText)
    {}

    QAccessible::Role role() const override
    {
        return pill()->isClickable() ? QAccessible::Button : QAccessible::StaticText;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return pill()->accessibleName().isEmpty() ? ThemeV2::plainButtonText(pill())
                                                      : pill()->accessibleName();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override
    {
        return pill()->isClickable() ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& action) override
    {
        if (action == pressAction() && pill()->isClickable())
            pill()->click();
    }

private:
    PillV2* pill() const { return static_cast<PillV2*>(widget()); }
};

QAccessibleInterface* pillAccessible(const QString& key, QObject* object)
{
    if (key == u"PillV2"_s) {
        if (auto* pill = qobject_cast<PillV2*>(object))
            return new PillAccessible(pill);
    }
    return nullptr;
}

// A tinted pill's text is its hue, but on the light wash the tokens themselves read at 2.3:1
// (green) to 3.9:1: the light appearance takes a deeper shade of each (the green and red text
// tokens, a deeper blue), at 4.5:1 or more on its wash over every plate a row lies on; the dark
// one keeps the token.
ThemeColor deepInLight(const ThemeColor& token, const QColor& light)
{
    return ThemeColor(light, token.dark());
}

} // namespace

namespace PillStyles {

ThemeColor text(PillStyle style)
{
    switch (style) {
    case PillStyle::project:
    case PillStyle::paid:
        return ThemeV2::accentText();
    case PillStyle::client:
        return ThemeV2::text2();
    case PillStyle::sent:
        return deepInLight(ThemeV2::blue(), QColor(30, 80, 200));
    case PillStyle::overdue:
        return ThemeV2::redText();
    case PillStyle::draft:
        // Its grey wash lifts the dark plate under it: the tertiary text a little stronger.
        return ThemeColor(ThemeV2::text3().light(), ThemeV2::white().at(0.52).dark());
    }
    return ThemeV2::text2();
}

ThemeColor background(PillStyle style)
{
    switch (style) {
    case PillStyle::project:
    case PillStyle::paid:
        return ThemeV2::accent().at(0.12);
    case PillStyle::client:
    case PillStyle::draft:
        return ThemeV2::white().at(0.07);
    case PillStyle::sent:
        return ThemeV2::blue().at(0.13);
    case PillStyle::overdue:
        return ThemeV2::red().at(0.13);
    }
    return ThemeV2::white().at(0.07);
}

} // namespace PillStyles

PillV2::PillV2(const QString& text, PillStyle style, QWidget* parent)
    : QAbstractButton(parent)
    , m_style(style)
{
    static const bool factory = [] {
        QAccessible::installFactory(pillAccessible);
        return true;
    }();
    Q_UNUSED(factory);
    ThemeV2::setPlainButtonText(this, text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ThemeV2::activateOnEnter(this);
    setClickable(false);
    ThemeV2::followAppearance(this);
}

PillV2::~PillV2() = default;

void PillV2::setStyle(PillStyle style)
{
    m_style = style;
    update();
}

void PillV2::setClickable(bool clickable)
{
    m_clickable = clickable;
    setFocusPolicy(clickable ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

QColor PillV2::currentTextColor() const
{
    const bool lit = m_hovering && m_clickable;
    return (lit ? ThemeV2::text1() : PillStyles::text(m_style)).resolved(this);
}

QColor PillV2::currentFillColor() const
{
    const bool lit = m_hovering && m_clickable;
    return PillStyles::background(m_style).at(lit ? 2.0 : 1.0).resolved(this);
}

QSize PillV2::sizeHint() const
{
    return sizeFor(ThemeV2::plainButtonText(this));
}

QSize PillV2::sizeFor(const QString& text)
{
    const QFontMetricsF fm(pillFont());
    const QString shown = text.toUpper();
    return {ceilToPixels(fm.horizontalAdvance(shown) + 16), ceilToPixels(fm.height() + 5)};
}

void PillV2::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PillV2::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void PillV2::mousePressEvent(QMouseEvent* event)
{
    // An unclickable pill is only a label: let the click reach what lies beneath.
    if (!m_clickable) {
        event->ignore();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void PillV2::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = rect();
    paint(p, capsule, ThemeV2::plainButtonText(this), currentTextColor(), currentFillColor(), this);
    ThemeV2::paintFocusRing(p, capsule, capsule.height() / 2, this);
}

void PillV2::paint(QPainter& p, const QRectF& capsule, const QString& text, const QColor& textColor,
                   const QColor& fill, const QWidget* widget)
{
    const qreal radius = capsule.height() / 2;
    // A wash too faint to see on the light surface gets the shell's hairline round it.
    const QColor edge = ThemeV2::visibleEdge(fill, ThemeV2::surface().resolved(widget), widget);
    if (edge != fill) {
        const qreal hair = ThemeV2::hairlineWidth(widget);
        p.setPen(QPen(edge, hair));
        p.setBrush(fill);
        const QRectF inset = capsule.adjusted(hair / 2, hair / 2, -hair / 2, -hair / 2);
        p.drawRoundedRect(inset, inset.height() / 2, inset.height() / 2);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(capsule, radius, radius);
    }
    p.setFont(pillFont());
    p.setPen(textColor);
    // A row short of room may give the pill less than its text needs: the text then ends in
    // an ellipsis inside the capsule.
    const QString shown = text.toUpper();
    const QFontMetricsF fm(pillFont());
    p.drawText(capsule, Qt::AlignCenter | Qt::TextSingleLine,
               fm.elidedText(shown, Qt::ElideRight, std::max<qreal>(0, capsule.width() - 16)));
}
