/*
 * Builds and paints the cards that show a created invoice, document or task. A builder turns the
 * reply's artifact, and the stored record when there is one, into a ResultCardContent, preferring
 * the record's text for what is shown. MacWrenResultCard keeps that content and hands it to
 * paint() on each repaint; the three subclasses differ in the builder they call and their object
 * name. The content's found flag carries through all of it: it decides the wording, the shadow,
 * the border, the indicator and whether the card can be pressed.
 */
#include "chat/MacWrenInvoiceResult.h"

#include "assistant/TextFolding.h"
#include "chat/ResultCardAccess.h"
#include "models/EnumTable.h"
#include "models/NumberFormat.h"
#include "ui/DocumentSymbol.h"
#include "ui/MacThemeV2.h"
#include "ui/PaintEffects.h"
#include "ui/SymbolIcon.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView middleDot = u" \u00B7 ";

// The parts that have text, joined by middle dots: an empty part leaves out its dot as well.
QString joinedParts(std::initializer_list<QString> parts)
{
    // Trimming serves the test alone; a part that passes is joined with its own spacing. "Invoice
    // #007" beside an empty part stays "Invoice #007" with no dot.
    QStringList shown;
    for (const QString& part : parts) {
        if (!TextFolding::trimWhitespaceAndNewlines(part).isEmpty())
            shown.append(part);
    }
    return shown.join(middleDot);
}

ThemeColor cardFill()
{
    return ThemeColor(ThemeV2::white().light(), QColor::fromRgbF(0.08f, 0.08f, 0.08f));
}

// The card's soft shadow for one size, blurred once and reused.
const QImage& cardShadow(QSize size, qreal dpr)
{
    // The pixel ratio belongs in the key because the image is made in device pixels: a 300 by 60
    // card at ratio 2 is kept as "300x60@2". The map has no lock, so calls must stay on one
    // thread, as widget painting does. The returned reference is for immediate use, since a later
    // call may clear the map.
    static QHash<QString, QImage> cache;
    const QString key = u"%1x%2@%3"_s.arg(size.width()).arg(size.height()).arg(dpr);
    auto found = cache.find(key);
    if (found == cache.end()) {
        // Transparent room of twice the blur radius on each side lets the shadow fade out inside
        // the image. paint() shifts the image by the same margin, so the two must change together.
        const int margin = int(MacWrenResultCards::shadowRadius * 2);
        QImage shape((size + QSize(2 * margin, 2 * margin)) * dpr,
                     QImage::Format_ARGB32_Premultiplied);
        shape.setDevicePixelRatio(dpr);
        shape.fill(Qt::transparent);
        {
            QPainter p(&shape);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            p.drawRoundedRect(QRectF(margin, margin, size.width(), size.height()),
                              MacWrenResultCards::radius, MacWrenResultCards::radius);
        }
        QColor shadow(Qt::black);
        shadow.setAlphaF(0.10f);
        // Resizing a card adds an entry for each new size, so the map is emptied once it holds 33.
        // This has to come before the insert, or the iterator returned below would be left
        // dangling.
        if (cache.size() > 32)
            cache.clear();
        found = cache.insert(
            key, PaintEffects::shadowImage(shape, MacWrenResultCards::shadowRadius, shadow));
    }
    return *found;
}

} // namespace

namespace MacWrenResultCards {

QString amountText(double amount, const QString& currencySymbol, const QLocale& locale)
{
    // Infinity equals its own rounding, so it needs the finite test to avoid counting as whole.
    // 1200 is asked for with no decimals, 1200.5 with two.
    const bool whole = std::isfinite(amount) && std::round(amount) == amount;
    QString text = NumberFormat::formatDecimal(amount, locale, whole ? 0 : 2, whole ? 0 : 2, true);
    // The fallback ignores the locale and writes a plain point with two decimals.
    if (text.isEmpty())
        text = QString::asprintf("%.2f", amount);
    return currencySymbol + text;
}

QString kindText(const std::optional<StudioDocument>& document,
                 const std::optional<QString>& artifactDocumentType)
{
    // The stored document's type wins over the artifact's word for it. Case does not matter, and a
    // word other than the three below reads "Document", so unexpected text from a reply is not
    // shown.
    const QString source =
        document ? rawValue(document->type) : artifactDocumentType.value_or(u"Document"_s);
    const QString lower = source.toLower();
    if (lower == u"brief")
        return u"Brief"_s;
    if (lower == u"proposal")
        return u"Proposal"_s;
    if (lower == u"contract")
        return u"Contract"_s;
    return u"Document"_s;
}

QString icon(const std::optional<StudioDocument>& document)
{
    if (!document)
        return u"doc.text"_s;
    return DocumentSymbol::of(document->type);
}

ResultCardContent invoiceCard(const WrenMessageArtifact& artifact,
                              const std::optional<Invoice>& invoice, const QString& currencySymbol,
                              const QLocale& locale)
{
    ResultCardContent c;
    c.symbol = u"doc.text"_s;
    c.found = invoice.has_value();
    if (invoice) {
        // Numbers are padded to three digits and longer ones kept whole: 7 gives "Invoice #007",
        // 1234 gives "Invoice #1234".
        c.title = joinedParts({u"Invoice #"_s + QString::asprintf("%03d", invoice->invoiceNumber),
                               amountText(invoice->amount(), currencySymbol, locale)});
        // The artifact's description is used only for an invoice without line items. If the first
        // item's description is blank, joinedParts() leaves it out with its dot.
        const QString description = invoice->lineItems.isEmpty()
                                        ? artifact.description
                                        : invoice->lineItems.first().description;
        c.subtitle = joinedParts({invoice->clientName, description});
        c.accessibleName = u"Open invoice for "_s + artifact.clientName;
    } else {
        c.title =
            joinedParts({u"Draft invoice"_s, amountText(artifact.amount, currencySymbol, locale)});
        c.subtitle = joinedParts({artifact.clientName, artifact.description});
        c.accessibleName = u"Invoice preview unavailable for "_s + artifact.clientName;
    }
    return c;
}

ResultCardContent documentCard(const WrenMessageArtifact& artifact,
                               const std::optional<StudioDocument>& document)
{
    ResultCardContent c;
    c.symbol = icon(document);
    c.found = document.has_value();
    c.title = document ? document->title : artifact.title.value_or(u"Untitled document"_s);
    // The kind is lowered to sit inside the phrase: "Proposal" gives "Draft proposal · editable".
    c.subtitle =
        u"Draft "_s + kindText(document, artifact.documentType).toLower() + u" · editable"_s;
    c.accessibleName = (document ? u"Open "_s : u"Document preview unavailable for "_s)
                       + artifact.title.value_or(u"document"_s);
    return c;
}

ResultCardContent taskCard(const WrenMessageArtifact& artifact,
                           const std::optional<FreelanceTask>& task)
{
    ResultCardContent c;
    c.symbol = u"checkmark.circle"_s;
    c.found = task.has_value();
    c.title = task ? task->title : artifact.title.value_or(u"Untitled task"_s);
    c.subtitle = task ? u"Task · review details"_s : u"Task unavailable"_s;
    // Uses the stored task's title, as the visible title does, so both name the task alike.
    c.accessibleName = task ? u"Open task "_s + task->title : u"Task preview unavailable"_s;
    return c;
}

int height()
{
    // The tile alone sets the height; the text is not measured, so larger fonts have to be checked
    // against it.
    return int(2 * padding + tileSize);
}

void paint(QPainter& painter, const QRectF& rect, const ResultCardContent& content,
           const QWidget* widget)
{
    // The caller's pen, font and render hints come back at the restore() below, so whatever it
    // draws next must set its own.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (content.found) {
        // Without a widget there is no screen to ask, so the shadow is made at ratio 1.
        const qreal dpr = widget ? widget->devicePixelRatioF() : 1.0;
        const int margin = int(shadowRadius * 2);
        painter.drawImage(rect.topLeft() + QPointF(-margin, -margin + shadowOffset),
                          cardShadow(rect.size().toSize(), dpr));
    }
    QPainterPath plate;
    // The inset is half of the 0.75 pen, which keeps the whole border stroke inside the rectangle.
    plate.addRoundedRect(rect.adjusted(0.375, 0.375, -0.375, -0.375), radius, radius);
    painter.fillPath(plate, cardFill().resolved(widget));
    const QColor border = content.found ? ThemeV2::accent().at(0.34).resolved(widget)
                                        : ThemeV2::line().resolved(widget);
    painter.strokePath(plate, QPen(border, 0.75));

    const QRectF inner = rect.adjusted(padding, padding, -padding, -padding);
    const QRectF tile(inner.left(), inner.center().y() - tileSize / 2, tileSize, tileSize);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 10, 10);
    painter.fillPath(tilePath, ThemeV2::accent().at(0.12).resolved(widget));
    const qreal symbolBox = SymbolIcon::boxSize(13);
    SymbolIcon::paint(
        painter,
        QRectF(tile.center() - QPointF(symbolBox / 2, symbolBox / 2), QSizeF(symbolBox, symbolBox)),
        content.symbol, ThemeV2::accent().resolved(widget));

    // The open indicator on the right, then the text column in what is left.
    const QFont indicatorFont = ThemeV2::font(11, QFont::DemiBold);
    const QString indicator = content.found ? u"Open"_s : u"Unavailable"_s;
    const QFontMetricsF indicatorMetrics(indicatorFont);
    // An unavailable card has no arrow, so neither its width nor the gap of 4 is taken from the
    // text.
    const qreal arrow = content.found ? SymbolIcon::boxSize(11) : 0;
    const qreal indicatorWidth =
        indicatorMetrics.horizontalAdvance(indicator) + (content.found ? 4 + arrow : 0);
    const QColor indicatorColour =
        content.found ? ThemeV2::accentText().resolved(widget) : ThemeV2::text3().resolved(widget);
    const qreal indicatorLeft = inner.right() - indicatorWidth;
    painter.setFont(indicatorFont);
    painter.setPen(indicatorColour);
    painter.drawText(QRectF(indicatorLeft, inner.top(), indicatorWidth, inner.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, indicator);
    if (content.found) {
        SymbolIcon::paint(
            painter, QRectF(inner.right() - arrow, inner.center().y() - arrow / 2, arrow, arrow),
            u"arrow.up.right", indicatorColour);
    }

    const qreal textLeft = tile.right() + spacing;
    // On a very narrow card the difference goes negative; zero keeps the text rectangles and the
    // eliding valid.
    const qreal textWidth = std::max<qreal>(0, indicatorLeft - 12 - textLeft);
    const QFont titleFont = ThemeV2::font(12.5, QFont::DemiBold);
    const QFont subtitleFont = ThemeV2::font(11.5);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF subtitleMetrics(subtitleFont);
    // Both lines are centred as one block: heights of 16 and 14 with the gap of 3 make 33, so the
    // title starts 16.5 above the middle.
    const qreal block = titleMetrics.height() + 3 + subtitleMetrics.height();
    const qreal top = inner.center().y() - block / 2;
    painter.setFont(titleFont);
    painter.setPen(ThemeV2::text1().resolved(widget));
    painter.drawText(QRectF(textLeft, top, textWidth, titleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(content.title, Qt::ElideRight, textWidth));
    painter.setFont(subtitleFont);
    painter.setPen(ThemeV2::text2().resolved(widget));
    painter.drawText(
        QRectF(textLeft, top + titleMetrics.height() + 3, textWidth, subtitleMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        subtitleMetrics.elidedText(content.subtitle, Qt::ElideRight, textWidth));
    painter.restore();
}

} // namespace MacWrenResultCards

MacWrenResultCard::MacWrenResultCard(const ResultCardContent& content, QWidget* parent)
    : QAbstractButton(parent)
{
    ResultCardAccess::markCard(this);
    setObjectName(u"resultCard"_s);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    ThemeV2::activateOnEnter(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMaximumWidth(MacWrenResultCards::maximumWidth);
    ThemeV2::followAppearance(this);
    setContent(content);
}

MacWrenResultCard::~MacWrenResultCard() = default;

void MacWrenResultCard::setContent(const ResultCardContent& content)
{
    m_content = content;
    // A disabled button takes neither clicks nor keyboard focus, so a card whose record is absent
    // cannot be opened.
    setEnabled(content.found);
    setAccessibleName(content.accessibleName);
    setToolTip(QString());
    update();
}

QSize MacWrenResultCard::sizeHint() const
{
    return {MacWrenResultCards::maximumWidth, MacWrenResultCards::height()};
}

QSize MacWrenResultCard::minimumSizeHint() const
{
    // The card may shrink to this width, where paint() shortens the title and subtitle with an
    // ellipsis.
    return {200, MacWrenResultCards::height()};
}

void MacWrenResultCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    MacWrenResultCards::paint(painter, QRectF(rect()), m_content, this);
    if (ThemeV2::showsFocusRing(this)) {
        // Set again because paint() restored the painter to its state before the call.
        painter.setRenderHint(QPainter::Antialiasing);
        ThemeV2::paintFocusRing(painter, rect(), MacWrenResultCards::radius, this);
    }
}

MacWrenInvoiceResultCard::MacWrenInvoiceResultCard(const WrenMessageArtifact& artifact,
                                                   const std::optional<Invoice>& invoice,
                                                   const QString& currencySymbol, QWidget* parent)
    : MacWrenResultCard(MacWrenResultCards::invoiceCard(artifact, invoice, currencySymbol), parent)
{
    // Replaces the general name given by the base constructor, which has already run.
    setObjectName(u"invoiceResultCard"_s);
}

MacWrenInvoiceResultCard::~MacWrenInvoiceResultCard() = default;

MacWrenDocumentResultCard::MacWrenDocumentResultCard(const WrenMessageArtifact& artifact,
                                                     const std::optional<StudioDocument>& document,
                                                     QWidget* parent)
    : MacWrenResultCard(MacWrenResultCards::documentCard(artifact, document), parent)
{
    setObjectName(u"documentResultCard"_s);
}

MacWrenDocumentResultCard::~MacWrenDocumentResultCard() = default;

// The artifact and task are read only while constructing. The card keeps the finished strings, so
// a later change to the task appears only after another setContent().
MacWrenTaskResultCard::MacWrenTaskResultCard(const WrenMessageArtifact& artifact,
                                             const std::optional<FreelanceTask>& task,
                                             QWidget* parent)
    : MacWrenResultCard(MacWrenResultCards::taskCard(artifact, task), parent)
{
    setObjectName(u"taskResultCard"_s);
}

MacWrenTaskResultCard::~MacWrenTaskResultCard() = default;
