/*
 * Supplies the colours and the small painted widgets that the invoice sheets are made of: a
 * button, a status badge, a page preview, a card frame and a dividing line. Colours are kept as
 * ThemeColor values and resolved against the widget inside each paintEvent, so a repaint is enough
 * to take on a new appearance. The button and the badge measure themselves in sizeHint() with the
 * font they paint with, and the two must be changed together. The preview draws the invoice
 * through MacInvoicePDFView, so it shares its layout code.
 */
#include "invoices/InvoiceSheetWidgets.h"

#include "invoices/MacInvoicePDF.h"

#include "stores/SettingsStore.h"
#include "ui/PillV2.h"
#include "ui/SymbolIcon.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace Qt::StringLiterals;

namespace MoneyTheme {
ThemeColor background()
{
    return ThemeV2::background();
}
ThemeColor card()
{
    return ThemeV2::ink().at(0.045);
}
ThemeColor cardElevated()
{
    return ThemeV2::ink().at(0.06);
}
ThemeColor border()
{
    return ThemeV2::ink().at(0.12);
}
ThemeColor borderSubtle()
{
    return ThemeV2::ink().at(0.08);
}
ThemeColor textPrimary()
{
    return ThemeV2::text1();
}
ThemeColor textSecondary()
{
    return ThemeV2::ink().at(0.65);
}
ThemeColor textTertiary()
{
    return ThemeV2::text3();
}
// One fixed green for both appearances, used for fills and tints; text takes accentText() instead.
ThemeColor accent()
{
    return ThemeColor::fixed(QColor::fromRgbF(0.114f, 0.725f, 0.329f));
}
ThemeColor accentText()
{
    return ThemeV2::accentText();
}
// The first colour is for the light appearance and the second for the dark one.
ThemeColor destructive()
{
    return ThemeColor(QColor(255, 59, 48), QColor(255, 69, 58));
}
ThemeColor destructiveText()
{
    // The light red reads at 3.3:1 on the backdrop; the dark one reads well as it is.
    return ThemeColor(ThemeV2::redText().light(), destructive().dark());
}
ThemeColor platformBlue()
{
    return ThemeColor(QColor(0, 122, 255), QColor(10, 132, 255));
}
} // namespace MoneyTheme

// The size policy is chosen here from the look: a wide button takes spare width from its layout,
// others keep to their size hint. The title doubles as the accessible name, since the text is
// painted by hand.
SheetButton::SheetButton(const QString& title, const Look& look, QWidget* parent)
    : QAbstractButton(parent)
    , m_title(title)
    , m_look(look)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    ThemeV2::followAppearance(this);
    ThemeV2::activateOnEnter(this);
    setAccessibleName(title);
    setSizePolicy(look.wide ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

SheetButton::~SheetButton() = default;

// The size hint depends on the title, so the layout has to be told as well as the paint; update()
// alone would leave the old width.
void SheetButton::setTitle(const QString& title)
{
    m_title = title;
    setAccessibleName(title);
    updateGeometry();
    update();
}

void SheetButton::setLook(const Look& look)
{
    m_look = look;
    updateGeometry();
    update();
}

// A square size overrides everything else, including the title. Otherwise the width is the text,
// the symbol with a gap of 8 if there is also a title, and the padding on both sides. It is
// rounded up so the text is not cut: a title 50.2 wide with padX 12 needs 74.2 and gets 75.
QSize SheetButton::sizeHint() const
{
    if (m_look.square > 0)
        return QSize(int(m_look.square), int(m_look.square));
    const QFontMetricsF metrics(ThemeV2::font(m_look.points, m_look.weight));
    qreal width = m_title.isEmpty() ? 0.0 : metrics.horizontalAdvance(m_title);
    if (!m_look.symbol.isEmpty())
        width += SymbolIcon::boxSize(m_look.points) + (m_title.isEmpty() ? 0.0 : 8.0);
    return QSize(int(std::ceil(width + 2 * m_look.padX)),
                 int(std::ceil(metrics.height() + 2 * m_look.padY)));
}

void SheetButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a unit so that the antialiased edge and the outline stay inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath plate;
    plate.addRoundedRect(r, m_look.radius, m_look.radius);
    QColor fill = m_look.fill.resolved(this);
    // Pressed is tested before hovered, because a button held down by the mouse is under it too.
    // The added constant lets a fully transparent fill show a response. A fill of alpha 0.10
    // becomes 0.15 when hovered and 0.20 when pressed, and the cap keeps strong fills within the
    // range of an alpha.
    if (isDown())
        fill.setAlphaF(std::min(1.0f, fill.alphaF() * 1.6f + 0.04f));
    else if (underMouse())
        fill.setAlphaF(std::min(1.0f, fill.alphaF() * 1.3f + 0.02f));
    p.fillPath(plate, fill);
    // An invalid or fully transparent outline means no outline at all.
    if (m_look.outline.resolved(this).isValid() && m_look.outline.resolved(this).alpha() > 0) {
        QPen pen(m_look.outline.resolved(this));
        pen.setWidthF(0.5);
        p.strokePath(plate, pen);
    }
    QColor text = m_look.text.resolved(this);
    // Halves the title and the main symbol together, as both use this colour; the trailing symbol
    // keeps its own.
    if (!isEnabled())
        text.setAlphaF(text.alphaF() * 0.5f);
    const QFont font = ThemeV2::font(m_look.points, m_look.weight);
    const QFontMetricsF metrics(font);
    const qreal box = SymbolIcon::boxSize(m_look.points);
    const qreal textWidth = m_title.isEmpty() ? 0.0 : metrics.horizontalAdvance(m_title);
    const qreal content =
        textWidth + (m_look.symbol.isEmpty() ? 0.0 : box + (m_title.isEmpty() ? 0.0 : 8.0));
    // Leading content starts at the padding, other content is centred: 60 of content in a width of
    // 100 starts at 20. The trailing symbol is placed from the right edge and does not move this
    // start.
    qreal x = m_look.leading ? m_look.padX : (width() - content) / 2.0;
    if (!m_look.trailingSymbol.isEmpty()) {
        const qreal small = SymbolIcon::boxSize(m_look.points * 0.8);
        SymbolIcon::paint(
            p, QRectF(width() - m_look.padX - small, (height() - small) / 2.0, small, small),
            m_look.trailingSymbol, m_look.trailingColor.resolved(this));
    }
    if (!m_look.symbol.isEmpty()) {
        SymbolIcon::paint(p, QRectF(x, (height() - box) / 2.0, box, box), m_look.symbol, text);
        x += box + (m_title.isEmpty() ? 0.0 : (m_look.leading ? 10.0 : 8.0));
    }
    if (!m_title.isEmpty()) {
        p.setFont(font);
        p.setPen(text);
        // The title may run from x to the right edge and ends in an ellipsis if it is longer.
        p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   metrics.elidedText(m_title, Qt::ElideRight, width() - x));
    }
    if (ThemeV2::showsFocusRing(this))
        ThemeV2::paintFocusRing(p, r, m_look.radius, this);
}

namespace {

struct BadgeColours
{
    QString text;
    ThemeColor foreground;
    ThemeColor background;
};

// Keeps a status's word and its two colours in one place, so the badge's size, accessible name and
// painting agree. The switch has no default, which lets a compiler warn when a status is added; a
// value outside the enum falls through to an empty text in neutral colours.
BadgeColours badgeColours(Invoice::InvoiceStatus status)
{
    switch (status) {
    case Invoice::InvoiceStatus::paid:
        return {u"Paid"_s, MoneyTheme::accentText(), MoneyTheme::accent().at(0.12)};
    case Invoice::InvoiceStatus::sent:
        // The platform blue reads under 4.5:1 on its tint in both appearances; the sent pill's
        // text does not.
        return {u"Sent"_s, PillStyles::text(PillStyle::sent), MoneyTheme::platformBlue().at(0.1)};
    case Invoice::InvoiceStatus::draft:
        return {u"Draft"_s, MoneyTheme::textTertiary(), MoneyTheme::cardElevated()};
    case Invoice::InvoiceStatus::overdue:
        return {u"Overdue"_s, MoneyTheme::destructiveText(), MoneyTheme::destructive().at(0.12)};
    }
    return {QString(), MoneyTheme::textTertiary(), MoneyTheme::cardElevated()};
}

} // namespace

InvoiceStatusBadge::InvoiceStatusBadge(Invoice::InvoiceStatus status, qreal points, qreal padX,
                                       qreal padY, qreal radius, QWidget* parent)
    : QWidget(parent)
    , m_status(status)
    , m_points(points)
    , m_padX(padX)
    , m_padY(padY)
    , m_radius(radius)
{
    ThemeV2::followAppearance(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text());
}

InvoiceStatusBadge::~InvoiceStatusBadge() = default;

QString InvoiceStatusBadge::text() const
{
    return badgeColours(m_status).text;
}

// Measured in the same semi-bold font that paintEvent() uses, then rounded up so the centred word
// fits.
QSize InvoiceStatusBadge::sizeHint() const
{
    const QFontMetricsF metrics(ThemeV2::font(m_points, QFont::DemiBold));
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()) + 2 * m_padX)),
                 int(std::ceil(metrics.height() + 2 * m_padY)));
}

void InvoiceStatusBadge::paintEvent(QPaintEvent*)
{
    const BadgeColours colours = badgeColours(m_status);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    p.fillPath(plate, colours.background.resolved(this));
    p.setFont(ThemeV2::font(m_points, QFont::DemiBold));
    p.setPen(colours.foreground.resolved(this));
    p.drawText(rect(), Qt::AlignCenter, colours.text);
}

// The scale comes from the height alone and is applied to the width, which keeps the page's
// proportions: a height of half the page gives 0.5 and half the width. A change in the settings
// repaints the page, since its content is drawn from them.
InvoicePageWidget::InvoicePageWidget(const Invoice& invoice, const SettingsStore& settings,
                                     QColor accent, qreal renderedHeight, QWidget* parent)
    : QWidget(parent)
    , m_invoice(invoice)
    , m_settings(settings)
    , m_accent(accent)
    , m_scale(renderedHeight / MacInvoicePDFView::pageSize.height())
{
    setFixedSize(int(std::round(MacInvoicePDFView::pageSize.width() * m_scale)),
                 int(std::round(renderedHeight)));
    connect(&settings, &SettingsStore::settingsChanged, this, qOverload<>(&QWidget::update));
}

InvoicePageWidget::~InvoicePageWidget() = default;

// Draws the page into an image of real device pixels, so it is sharp on dense screens: a widget of
// 200 by 280 at a ratio of 2 gives 400 by 560. Setting the ratio before painting lets the painter
// work in widget units, and m_scale then maps page units onto those. The white fill is needed
// because a new QImage holds undefined pixels.
QImage InvoicePageWidget::renderPage(qreal devicePixelRatio) const
{
    QImage image((QSizeF(size()) * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::white);
    QPainter p(&image);
    p.scale(m_scale, m_scale);
    MacInvoicePDFView(m_invoice, m_settings, m_accent).paint(p);
    return image;
}

// The page is rendered afresh on every paint, so it needs no cache to be invalidated when the
// settings change.
void InvoicePageWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 4, 4);
    p.setClipPath(clip);
    p.drawImage(QPointF(0, 0), renderPage(devicePixelRatioF()));
    // The white page on the light sheet: the shell's hairline keeps its edge.
    const QColor edge =
        ThemeV2::visibleEdge(QColor(Qt::white), MoneyTheme::background().resolved(this), this);
    if (edge != QColor(Qt::white)) {
        // The clip is lifted so that it does not shave the line at the corners; the inset of half
        // the line's width keeps the stroke inside the widget.
        p.setClipping(false);
        const qreal hair = ThemeV2::hairlineWidth(this);
        p.setPen(QPen(edge, hair));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(hair / 2, hair / 2, -hair / 2, -hair / 2), 4, 4);
    }
}

CardFrame::CardFrame(const ThemeColor& fill, const ThemeColor& outline, qreal radius,
                     QWidget* parent)
    : QWidget(parent)
    , m_fill(fill)
    , m_outline(outline)
    , m_radius(radius)
{
    ThemeV2::followAppearance(this);
}

CardFrame::~CardFrame() = default;

void CardFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    // The inset is half of the 0.5 pen, so the whole outline falls within the widget.
    plate.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), m_radius, m_radius);
    p.fillPath(plate, m_fill.resolved(this));
    QPen pen(m_outline.resolved(this));
    pen.setWidthF(0.5);
    p.strokePath(plate, pen);
}

HairlineWidget::HairlineWidget(const ThemeColor& color, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
{
    setFixedHeight(1);
    ThemeV2::followAppearance(this);
}

HairlineWidget::~HairlineWidget() = default;

// Fills only the upper half of the one-unit height, which is a single device pixel at a ratio of
// 2.
void HairlineWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(QRectF(0, 0, width(), 0.5), m_color.resolved(this));
}
