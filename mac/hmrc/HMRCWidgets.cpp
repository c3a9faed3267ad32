/*
 * Paints the small parts that the HMRC cards and the connect row are built from: a filled plate, a
 * thin rule, a text button and a wrapping label, with free functions that set up labels in theme
 * colours. Colours stay theme tokens until a paint event resolves them against the widget, and the
 * widgets that paint themselves register with ThemeV2::followAppearance when they are built.
 * cardColumn places a plate inside an owner and hands back the layout that callers fill. start
 * takes over a coroutine and returns at once, so its outcome has to reach the view by another way.
 */
#include "hmrc/HMRCWidgets.h"

#include "ui/SymbolIcon.h"

#include "models/TaskJoin.h"
#include "stores/UKTax.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

HMRCPanel::HMRCPanel(ThemeColor fill, qreal radius, Edge edge, QWidget* parent)
    : QWidget(parent)
    , m_fill(std::move(fill))
    , m_radius(radius)
    , m_edge(edge)
{
    ThemeV2::followAppearance(this);
}

HMRCPanel::~HMRCPanel() = default;

HMRCPanel* HMRCPanel::card(QWidget* parent)
{
    return new HMRCPanel(ThemeV2::ink().at(0.03), 12, Edge::around, parent);
}

void HMRCPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal pen = ThemeV2::hairlineWidth(this);
    // A pen is centred on its path, so the rectangle shrinks by half a pen on each side. With a
    // pen of 1 the border then covers 0 to 1 instead of -0.5 to 0.5, where the widget's edge would
    // cut off half of it.
    const QRectF r = QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    QPainterPath path;
    path.addRoundedRect(r, m_radius, m_radius);
    p.fillPath(path, m_fill.resolved(this));
    p.setPen(QPen(ThemeV2::line().resolved(this), pen));
    // Edge::none leaves just the fill. The top line lies half a pen down, so its whole thickness
    // stays inside the widget.
    if (m_edge == Edge::around)
        p.drawPath(path);
    else if (m_edge == Edge::top)
        p.drawLine(QPointF(0, pen / 2), QPointF(width(), pen / 2));
}

HMRCRule::HMRCRule(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ThemeV2::followAppearance(this);
}

HMRCRule::~HMRCRule() = default;

void HMRCRule::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ThemeV2::line().resolved(this));
}

HMRCTextButton::HMRCTextButton(const QString& text, Look look, QWidget* parent)
    : QAbstractButton(parent)
    , m_look(std::move(look))
{
    ThemeV2::setPlainButtonText(this, text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ThemeV2::activateOnEnter(this);
    ThemeV2::followAppearance(this);
}

HMRCTextButton::~HMRCTextButton() = default;

void HMRCTextButton::setSymbol(const QString& symbol)
{
    if (m_look.symbol == symbol)
        return;
    m_look.symbol = symbol;
    // sizeHint adds room for a symbol only when there is one, so gaining or losing it changes the
    // width; the layout has to ask again, and a repaint alone would not do.
    updateGeometry();
    update();
}

QFont HMRCTextButton::textFont() const
{
    QFont font = ThemeV2::font(m_look.points, m_look.weight);
    font.setUnderline(m_look.underline);
    return font;
}

QSize HMRCTextButton::sizeHint() const
{
    const QFontMetricsF metrics(textFont());
    qreal width = metrics.horizontalAdvance(ThemeV2::plainButtonText(this));
    if (!m_look.symbol.isEmpty())
        width += m_look.symbolPoints + m_look.symbolGap;
    // Rounding up keeps the last glyph from being cut, and the 4 extra points match the inset of 2
    // that paintEvent starts from, with 2 left over at the right. A text 50.3 wide after a symbol
    // of 11 and a gap of 6 gives 67.3, so 68 + 4 = 72.
    return QSize(int(std::ceil(width)) + 4, int(std::ceil(metrics.height())) + 4);
}

void HMRCTextButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor color = m_look.color.resolved(this);
    // Pressing scales the colour's own alpha, so a token at 0.5 is drawn at 0.3; symbol and text
    // share the result.
    if (isDown())
        color.setAlphaF(color.alphaF() * 0.6);
    qreal x = 2;
    if (!m_look.symbol.isEmpty()) {
        const qreal side = m_look.symbolPoints;
        SymbolIcon::paint(p, QRectF(x, (height() - side) / 2, side, side), m_look.symbol, color);
        x += side + m_look.symbolGap;
    }
    p.setFont(textFont());
    p.setPen(color);
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft,
               ThemeV2::plainButtonText(this));
    if (ThemeV2::showsFocusRing(this))
        ThemeV2::paintFocusRing(p, QRectF(rect()), 4, this);
}

HMRCWrapLabel::HMRCWrapLabel(QWidget* parent)
    : QLabel(parent)
{
    setWordWrap(true);
}

HMRCWrapLabel::~HMRCWrapLabel() = default;

int HMRCWrapLabel::heightForWidth(int width) const
{
    // If a layout offers 700 to a label limited to 560, the lines are counted at 560; counting at
    // 700 could give too few lines and cut off the text.
    return QLabel::heightForWidth(std::min(width, maximumWidth()));
}

namespace HMRCWidgets {

QLabel* label(const QString& text, qreal points, QFont::Weight weight, const ThemeColor& color,
              const QString& name, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    l->setFont(ThemeV2::font(points, weight));
    ThemeV2::bindForeground(l, color);
    return l;
}

QLabel* wrapping(const QString& text, qreal points, const ThemeColor& color, const QString& name,
                 int maxWidth, QWidget* parent)
{
    auto* l = new HMRCWrapLabel(parent);
    l->setText(text);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    l->setFont(ThemeV2::font(points));
    l->setMaximumWidth(maxWidth);
    ThemeV2::bindForeground(l, color);
    return l;
}

void makeSelectable(QLabel* label)
{
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void showText(QLabel* label, const std::optional<QString>& value)
{
    label->setVisible(value.has_value());
    label->setText(value.value_or(QString()));
}

QVBoxLayout* cardColumn(QWidget* owner)
{
    auto* outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = HMRCPanel::card(owner);
    outer->addWidget(panel);
    // The column belongs to the plate, not to the owner, so parentWidget() of the returned layout
    // is the plate; the connect row relies on this to parent its widgets.
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    return column;
}

QString dayText(const QString& value, const QString& format)
{
    const QDate day = QDate::fromString(value, u"yyyy-MM-dd"_s);
    if (!day.isValid())
        return value;
    const QDateTime moment(day, QTime(0, 0), UKTaxQuarter::calendarTimeZone());
    return QLocale().toString(moment.toLocalTime(), format);
}

void start(QCoro::Task<>&& task)
{
    startDetached(std::move(task));
}

} // namespace HMRCWidgets
