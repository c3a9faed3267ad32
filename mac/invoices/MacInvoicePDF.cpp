/*
 * Draws a one-page invoice with QPainter and turns the drawing into PDF bytes held in memory.
 * pdfData resolves the accent colour, sets up a writer whose unit is one point, lets the page view
 * paint into it, then blanks the document information in the finished bytes. Painting runs from
 * the header band through parties, table and total, but the payment box and footer are measured
 * before the table, because they hang from the page bottom and limit how many item rows fit.
 * Measuring and drawing share one line-height helper, so reserved and used space agree.
 */
#include "invoices/MacInvoicePDF.h"

#include "invoices/InvoicesText.h"

#include "models/Preferences.h"
#include "stores/SettingsStore.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextLayout>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal pageWidth = MacInvoicePDFView::pageSize.width();
constexpr qreal pageHeight = MacInvoicePDFView::pageSize.height();
constexpr qreal sidePadding = 44.0;
constexpr qreal dateColumn = 110.0;
constexpr qreal cellPadding = 16.0;
constexpr int maxDescriptionLines = 3;
constexpr int maxClientLines = 2;
constexpr int maxFooterLines = 3;

// Narrower than isScannerSpace: a line break is no blank here, so text with a line break before
// its "#" keeps both, and color() then stops at the "#" and gives black.
bool isTrimmedBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

bool isScannerSpace(QChar c)
{
    return c.isSpace();
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Pixel sizes, so one page point is one unit on every device: the PDF at 72 dpi and a
// preview image alike.
QFont pageFont(int size, QFont::Weight weight, qreal tracking = 0.0)
{
    // The family comes from the application font. Zero tracking leaves that font's own letter
    // spacing alone.
    QFont font = QGuiApplication::font();
    font.setPixelSize(size);
    font.setWeight(weight);
    if (tracking > 0.0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    font.setKerning(true);
    return font;
}

QColor blackAt(qreal opacity)
{
    QColor c(Qt::black);
    c.setAlphaF(float(opacity));
    return c;
}

QColor whiteAt(qreal opacity)
{
    QColor c(Qt::white);
    c.setAlphaF(float(opacity));
    return c;
}

// Lines of text broken to a width, at most maxLines; a cut last line ends in an ellipsis.
QStringList wrappedLines(const QString& text, const QFont& font, qreal width, int maxLines)
{
    QString flat = text;
    // The pair goes first: replacing "\n" earlier would leave "\r" to become a second break, and
    // one line ending would count as two. QTextLayout takes the line separator, not a plain
    // newline, as a forced break.
    flat.replace(u"\r\n"_s, QString(QChar::LineSeparator));
    flat.replace(u'\n', QChar::LineSeparator);
    flat.replace(u'\r', QChar::LineSeparator);
    QStringList lines;
    if (flat.isEmpty()) {
        // Empty text still counts as one line, so an item without a description keeps a row of
        // normal height.
        lines << QString();
        return lines;
    }
    QTextLayout layout(flat, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    bool cut = false;
    int lastStart = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // One line past the limit is laid out on purpose: with a limit of 3, a valid fourth line
        // proves that text is left over, while exactly three lines leave cut false.
        if (lines.size() == maxLines) {
            cut = true;
            break;
        }
        lastStart = line.textStart();
        lines << flat.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator);
    }
    layout.endLayout();
    if (cut) {
        const QFontMetricsF metrics(font);
        // The last kept line is rebuilt from its start to the end of the whole text, so the
        // elision sees what was left out. With a limit of 3, the short lines a, b, c, d end in "c
        // d", which is shortened only if wider than the column. The limit must be at least 1,
        // since last() needs a line.
        const QString rest = flat.mid(lastStart).replace(QChar::LineSeparator, u' ');
        lines.last() = metrics.elidedText(rest, Qt::ElideRight, width);
    }
    return lines;
}

qreal lineHeight(const QFont& font)
{
    return QFontMetricsF(font).height();
}

// Draws lines from top, each aligned in [left, left + width]; returns the height used.
qreal drawLines(QPainter& p, const QStringList& lines, const QFont& font, const QColor& colour,
                qreal left, qreal top, qreal width, Qt::Alignment align = Qt::AlignLeft)
{
    p.setFont(font);
    p.setPen(colour);
    // The step is the same lineHeight() that paint() uses to measure rows, box and footer; another
    // step here would push text out of the space reserved for it.
    const qreal h = lineHeight(font);
    qreal y = top;
    for (const QString& line : lines) {
        p.drawText(QRectF(left, y, width, h), int(align | Qt::AlignVCenter) | Qt::TextSingleLine,
                   line);
        y += h;
    }
    return h * qreal(lines.size());
}

QString elided(const QString& text, const QFont& font, qreal width)
{
    QString flat = text;
    flat.replace(u'\n', u' ');
    return QFontMetricsF(font).elidedText(flat, Qt::ElideRight, width);
}

// The bottom corners stay square so the heading sits flush on the rows; the same shape, taller,
// outlines the whole table. Qt counts angles counter-clockwise from three o'clock, so 180 with a
// sweep of -90 runs from the left edge up to the top, and 90 with -90 from the top to the right
// edge.
QPainterPath topRoundedRect(const QRectF& r, qreal radius)
{
    QPainterPath path;
    path.moveTo(r.left(), r.bottom());
    path.lineTo(r.left(), r.top() + radius);
    path.arcTo(QRectF(r.left(), r.top(), 2 * radius, 2 * radius), 180.0, -90.0);
    path.lineTo(r.right() - radius, r.top());
    path.arcTo(QRectF(r.right() - 2 * radius, r.top(), 2 * radius, 2 * radius), 90.0, -90.0);
    path.lineTo(r.right(), r.bottom());
    path.closeSubpath();
    return path;
}

struct PayRow
{
    QString label;
    QString value;
};

// An empty setting gives no row, so paint() must size the box from the returned count, not from a
// fixed six.
QList<PayRow> payRows(const SettingsStore& s)
{
    QList<PayRow> rows;
    const auto add = [&rows](const QString& label, const QString& value) {
        if (!value.isEmpty())
            rows.append({label, value});
    };
    add(InvoicesText::bankRow(), s.bankName());
    add(InvoicesText::accountNameRow(), s.accountName());
    add(InvoicesText::sortCodeRow(), s.sortCode());
    add(InvoicesText::accountNumberRow(), s.accountNumber());
    add(InvoicesText::ibanRow(), s.ibanNumber());
    add(InvoicesText::bicSwiftRow(), s.bicSwift());
    return rows;
}

// The height includes 12 points of padding above and below the text, so the drawing pass can
// advance by it without measuring again.
struct ItemRow
{
    QStringList lines;
    QString amount;
    qreal height = 0.0;
};

} // namespace

// For example, " #FF8800 " loses its blanks and the "#", reads as 0xFF8800 and splits into 255,
// 136, 0. Reading ends at the first character that is no hex digit. Three-digit shorthand is not
// expanded: "FFF" is 0x000FFF, which gives 0, 15, 255.
QColor MacInvoiceStyle::color(QStringView hex)
{
    qsizetype begin = 0;
    qsizetype end = hex.size();
    while (begin < end && isTrimmedBlank(hex[begin]))
        ++begin;
    while (end > begin && isTrimmedBlank(hex[end - 1]))
        --end;
    QStringView rest = hex.sliced(begin, end - begin);
    if (rest.startsWith(u'#'))
        rest = rest.sliced(1);
    qsizetype i = 0;
    while (i < rest.size() && isScannerSpace(rest[i]))
        ++i;
    // The prefix is skipped only when a hex digit follows it; otherwise the "0" is the whole
    // number and the "x" ends it. The size check keeps rest[i + 2] in bounds.
    if (i + 2 < rest.size() && rest[i] == u'0' && (rest[i + 1] == u'x' || rest[i + 1] == u'X')
        && hexDigit(rest[i + 2]) >= 0)
        i += 2;
    quint64 value = 0;
    bool overflow = false;
    for (; i < rest.size(); ++i) {
        const int digit = hexDigit(rest[i]);
        if (digit < 0)
            break;
        // Checked before the shift, while the top four bits that it would push out are still
        // there. Sixteen significant digits fit; a seventeenth sets every bit, so the colour
        // becomes white.
        if (value > (std::numeric_limits<quint64>::max() >> 4))
            overflow = true;
        value = (value << 4) | quint64(digit);
    }
    if (overflow)
        value = std::numeric_limits<quint64>::max();
    // Only the low 24 bits count: "80FF8800" gives the same colour as "FF8800", and the leading
    // pair is not read as alpha.
    return QColor(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
}

QColor MacInvoiceStyle::accent(const Preferences& preferences)
{
    // The default steps in only when the key has no value; stored text that cannot be read goes on
    // to color() and turns black.
    const QString key = QString::fromUtf16(InvoicesText::accentKey);
    return color(preferences.string(key).value_or(QString::fromUtf16(InvoicesText::defaultAccent)));
}

// Invoice and settings are held by reference, so both must outlive the view; only the accent is
// its own copy.
MacInvoicePDFView::MacInvoicePDFView(const Invoice& invoice, const SettingsStore& settings,
                                     QColor accent)
    : m_invoice(invoice)
    , m_settings(settings)
    , m_accent(accent)
{}

void MacInvoicePDFView::paint(QPainter& p) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(QRectF(QPointF(0, 0), pageSize), Qt::white);
    const QString symbol = m_settings.currencySymbol();

    // Header band.
    const QFont nameFont = pageFont(21, QFont::Bold);
    const QFont siteFont = pageFont(10, QFont::Normal);
    const QFont titleFont = pageFont(12, QFont::DemiBold, 3.0);
    const QFont numberFont = pageFont(24, QFont::Bold);
    const QString business =
        m_settings.businessName().isEmpty() ? m_settings.displayName() : m_settings.businessName();
    const QString website = m_settings.website();
    const QString number = u"#"_s + InvoicesText::numberText(m_invoice.invoiceNumber);
    // The wider of title and number sets the right column, and the business name gets the rest.
    // With a rightWidth of 100, leftWidth is 595 - 88 - 100 - 16 = 391. The right column is drawn
    // 4 points wider, so 12 points stay free between the two.
    const qreal rightWidth =
        std::max(QFontMetricsF(titleFont).horizontalAdvance(InvoicesText::pageTitle()),
                 QFontMetricsF(numberFont).horizontalAdvance(number));
    const qreal leftWidth = pageWidth - 2 * sidePadding - rightWidth - 16.0;
    const qreal leftHeight =
        lineHeight(nameFont) + (website.isEmpty() ? 0.0 : 5.0 + lineHeight(siteFont));
    const qreal rightHeight = lineHeight(titleFont) + 5.0 + lineHeight(numberFont);
    // The taller block sets the band and the other is centred in it: with heights of 30 and 50 the
    // band is 114 high and the shorter block starts at 32 + 10 = 42.
    const qreal bandInner = std::max(leftHeight, rightHeight);
    const qreal bandHeight = 32.0 + bandInner + 32.0;
    p.fillRect(QRectF(0, 0, pageWidth, bandHeight), m_accent);
    {
        qreal y = 32.0 + (bandInner - leftHeight) / 2.0;
        y += drawLines(p, {elided(business, nameFont, leftWidth)}, nameFont, Qt::white, sidePadding,
                       y, leftWidth);
        if (!website.isEmpty())
            drawLines(p, {elided(website, siteFont, leftWidth)}, siteFont, whiteAt(0.75),
                      sidePadding, y + 5.0, leftWidth);
        const qreal rightLeft = pageWidth - sidePadding - rightWidth - 4.0;
        y = 32.0 + (bandInner - rightHeight) / 2.0;
        y += drawLines(p, {InvoicesText::pageTitle()}, titleFont, whiteAt(0.75), rightLeft, y,
                       rightWidth + 4.0, Qt::AlignRight);
        drawLines(p, {number}, numberFont, Qt::white, rightLeft, y + 5.0, rightWidth + 4.0,
                  Qt::AlignRight);
    }

    const qreal left = sidePadding;
    const qreal contentWidth = pageWidth - 2 * sidePadding;
    qreal y = bandHeight + 32.0;

    // Parties and dates.
    const QFont labelFont = pageFont(9, QFont::DemiBold, 1.2);
    const QFont clientFont = pageFont(14, QFont::DemiBold);
    const QFont dateFont = pageFont(12, QFont::Medium);
    // Both date columns come off first: 507 - 220 = 287 for the client, whose name wraps at 275 to
    // stay 12 points clear of the issue date.
    const qreal billedWidth = contentWidth - 2 * dateColumn;
    {
        drawLines(p, {InvoicesText::billedTo()}, labelFont, blackAt(0.4), left, y, billedWidth);
        drawLines(p, {InvoicesText::issued()}, labelFont, blackAt(0.4), left + billedWidth, y,
                  dateColumn);
        drawLines(p, {InvoicesText::due()}, labelFont, blackAt(0.4),
                  left + billedWidth + dateColumn, y, dateColumn);
        const qreal valueTop = y + lineHeight(labelFont) + 6.0;
        const qreal clientHeight = drawLines(
            p, wrappedLines(m_invoice.clientName, clientFont, billedWidth - 12.0, maxClientLines),
            clientFont, Qt::black, left, valueTop, billedWidth - 12.0);
        drawLines(p, {InvoicesText::dateText(m_invoice.date)}, dateFont, Qt::black,
                  left + billedWidth, valueTop, dateColumn);
        const QString dueText = m_invoice.dueDate ? InvoicesText::dateText(*m_invoice.dueDate)
                                                  : InvoicesText::onReceipt();
        drawLines(p, {dueText}, dateFont, m_accent, left + billedWidth + dateColumn, valueTop,
                  dateColumn);
        y = valueTop + std::max(clientHeight, lineHeight(dateFont)) + 30.0;
    }

    // What lies at the bottom, measured first so the table never runs into it.
    const QFont payLabelFont = pageFont(10, QFont::Normal);
    const QFont payValueFont = pageFont(10, QFont::Medium);
    const QFont footerFont = pageFont(10, QFont::Normal);
    const QFont totalFont = pageFont(24, QFont::Bold);
    // A bank name or an account number opens the box; an IBAN or sort code alone does not. Either
    // one also yields a row, so an open box has at least one.
    const bool showPayment =
        !m_settings.bankName().isEmpty() || !m_settings.accountNumber().isEmpty();
    const QList<PayRow> rows = showPayment ? payRows(m_settings) : QList<PayRow>();
    const qreal payRowHeight = std::max(lineHeight(payLabelFont), lineHeight(payValueFont));
    const qreal boxHeight =
        showPayment ? 16.0 + lineHeight(labelFont) + 8.0 + payRowHeight * qreal(rows.size())
                          + 4.0 * qreal(std::max<qsizetype>(rows.size() - 1, 0)) + 16.0
                    : 0.0;
    const QStringList footerLines =
        m_settings.invoiceFooter().isEmpty()
            ? QStringList()
            : wrappedLines(m_settings.invoiceFooter(), footerFont, contentWidth, maxFooterLines);
    const qreal footerHeight = lineHeight(footerFont) * qreal(footerLines.size());
    const qreal bottom = pageHeight - 36.0;
    // The bottom line is at 842 - 36 = 806. With a footer of 12 and a box of 100, the stack starts
    // at 806 - 12 - 118 = 676; the 18 is the gap between box and footer.
    const qreal bottomStackTop = bottom - footerHeight - (showPayment ? boxHeight + 18.0 : 0.0);
    // The 18 and 4 repeat the gaps used where the total is drawn, and the 32 keeps it clear of
    // what lies below. Change them together, or the table may take the total's space.
    const qreal totalBlock = 18.0 + lineHeight(labelFont) + 4.0 + lineHeight(totalFont) + 32.0;

    // Line-item table.
    const QFont headFont = pageFont(9, QFont::DemiBold, 1.2);
    const QFont descFont = pageFont(12, QFont::Normal);
    const QFont itemAmountFont = pageFont(12, QFont::Medium);
    const qreal tableTop = y;
    const qreal headHeight = 10.0 + lineHeight(headFont) + 10.0;
    const QRectF headRect(left, tableTop, contentWidth, headHeight);
    p.fillPath(topRoundedRect(headRect, 6.0), m_accent);
    drawLines(p, {InvoicesText::descriptionHeading()}, headFont, Qt::white, left + cellPadding,
              tableTop + 10.0, contentWidth / 2.0);
    drawLines(p, {InvoicesText::amountHeading()}, headFont, Qt::white, left + contentWidth / 2.0,
              tableTop + 10.0, contentWidth / 2.0 - cellPadding, Qt::AlignRight);

    const QFontMetricsF amountMetrics(itemAmountFont);
    // The amount is measured first, capped at half the table, and the description wraps in what is
    // left: an amount 60 wide leaves 507 - 32 - 60 - 12 = 403. The drawing loop repeats this
    // arithmetic, and both must agree for the wrapped lines to fit their column.
    const auto makeRow = [&](const QString& description, double amount) {
        ItemRow row;
        row.amount = InvoicesText::formatAmount(symbol, amount);
        const qreal amountWidth =
            std::min(amountMetrics.horizontalAdvance(row.amount), contentWidth / 2.0);
        const qreal descWidth = contentWidth - 2 * cellPadding - amountWidth - 12.0;
        row.lines = wrappedLines(description, descFont, descWidth, maxDescriptionLines);
        row.height = 12.0 + lineHeight(descFont) * qreal(row.lines.size()) + 12.0;
        return row;
    };
    QList<ItemRow> itemRows;
    const qreal rowsLimit = bottomStackTop - totalBlock;
    qreal rowsBottom = tableTop + headHeight;
    const qsizetype count = m_invoice.lineItems.size();
    for (qsizetype i = 0; i < count; ++i) {
        const InvoiceLineItem& item = m_invoice.lineItems.at(i);
        ItemRow row = makeRow(item.description, item.amount);
        // Keep room for a last row that sums what is left out.
        const qreal reserve = i + 1 < count ? makeRow(u"x"_s, 0.0).height : 0.0;
        // A row is taken only if a one-line summary row would still fit below it; the last item
        // needs no such reserve. If the eighth of ten items (i = 7) does not fit, seven rows stay
        // and the summary stands for 10 - 7 = 3 items and their sum.
        if (rowsBottom + row.height + reserve > rowsLimit) {
            double rest = 0.0;
            for (qsizetype j = i; j < count; ++j)
                rest += m_invoice.lineItems.at(j).amount;
            ItemRow more = makeRow(InvoicesText::moreItems(count - i), rest);
            // Cut to one line so its height equals the reserve tested above, however long the
            // wording is.
            more.lines = QStringList{more.lines.value(0)};
            more.height = 24.0 + lineHeight(descFont);
            // While the summary does not fit, rows are dropped from the end and their amounts move
            // into the sum. Rows were added one per item, so after takeLast() the list's size is
            // the index of the dropped item. With no row left to drop, the summary is added as it
            // is.
            while (!itemRows.isEmpty() && rowsBottom + more.height > rowsLimit) {
                rowsBottom -= itemRows.takeLast().height;
                rest += m_invoice.lineItems.at(itemRows.size()).amount;
                more = makeRow(InvoicesText::moreItems(count - itemRows.size()), rest);
                more.lines = QStringList{more.lines.value(0)};
                more.height = 24.0 + lineHeight(descFont);
            }
            itemRows.append(more);
            rowsBottom += more.height;
            break;
        }
        itemRows.append(row);
        rowsBottom += row.height;
    }
    qreal rowTop = tableTop + headHeight;
    for (qsizetype i = 0; i < itemRows.size(); ++i) {
        const ItemRow& row = itemRows.at(i);
        const QRectF rect(left, rowTop, contentWidth, row.height);
        p.fillRect(rect, i % 2 == 0 ? QColor(Qt::white) : blackAt(0.025));
        const qreal amountWidth =
            std::min(amountMetrics.horizontalAdvance(row.amount), contentWidth / 2.0);
        drawLines(p, row.lines, descFont, blackAt(0.85), left + cellPadding, rowTop + 12.0,
                  contentWidth - 2 * cellPadding - amountWidth - 12.0);
        drawLines(p, {elided(row.amount, itemAmountFont, contentWidth / 2.0)}, itemAmountFont,
                  Qt::black, left + contentWidth - cellPadding - amountWidth - 1.0, rowTop + 12.0,
                  amountWidth + 1.0, Qt::AlignRight);
        p.fillRect(QRectF(left, rowTop + row.height - 0.5, contentWidth, 0.5), blackAt(0.06));
        rowTop += row.height;
    }
    {
        // The outline follows the rows because their fills would cover it. Its height comes from
        // the rows drawn, so an invoice without items gets a frame around the heading alone.
        QPen outline(blackAt(0.08));
        outline.setWidthF(0.5);
        p.setPen(outline);
        p.setBrush(Qt::NoBrush);
        p.drawPath(topRoundedRect(QRectF(left, tableTop, contentWidth, rowTop - tableTop), 6.0));
    }

    // Total.
    {
        const qreal top = rowTop + 18.0;
        drawLines(p, {InvoicesText::totalDue()}, labelFont, blackAt(0.4), left, top, contentWidth,
                  Qt::AlignRight);
        // Taken from the invoice, not from the drawn rows, so folding items into a summary row
        // does not affect it.
        const QString totalText =
            InvoicesText::formatAmount(symbol, InvoicesText::total(m_invoice));
        drawLines(p, {elided(totalText, totalFont, contentWidth)}, totalFont, m_accent, left,
                  top + lineHeight(labelFont) + 4.0, contentWidth, Qt::AlignRight);
    }

    // Payment details and footer, held at the bottom.
    if (showPayment) {
        const QRectF box(left, bottomStackTop, contentWidth, boxHeight);
        QPainterPath path;
        path.addRoundedRect(box, 8.0, 8.0);
        p.fillPath(path, blackAt(0.03));
        qreal rowY = box.top() + 16.0;
        drawLines(p, {InvoicesText::paymentDetails()}, labelFont, blackAt(0.4), left + 16.0, rowY,
                  contentWidth - 32.0);
        rowY += lineHeight(labelFont) + 8.0;
        // Labels get a fixed 90 points so the values line up at 44 + 16 + 90 + 8 = 158; a value
        // may run to 535, which is 377 wide, before it is elided.
        const qreal valueLeft = left + 16.0 + 90.0 + 8.0;
        const qreal valueWidth = box.right() - 16.0 - valueLeft;
        for (const PayRow& row : rows) {
            drawLines(p, {row.label}, payLabelFont, blackAt(0.5), left + 16.0, rowY, 90.0);
            drawLines(p, {elided(row.value, payValueFont, valueWidth)}, payValueFont, Qt::black,
                      valueLeft, rowY, valueWidth);
            rowY += payRowHeight + 4.0;
        }
    }
    if (!footerLines.isEmpty())
        drawLines(p, footerLines, footerFont, blackAt(0.45), left, bottom - footerHeight,
                  contentWidth, Qt::AlignHCenter);
    p.restore();
}

namespace {

// QPdfWriter always writes a document information dictionary (its producer and the creation
// time) and names it in the trailer; the invoice carries none. Both are blanked in place, byte
// for byte, so every offset in the cross-reference table stays right.
void removeDocumentInformation(QByteArray& pdf)
{
    // Searched from the end, since a PDF's trailer comes after its objects.
    const qsizetype trailer = pdf.lastIndexOf("trailer");
    if (trailer < 0)
        return;
    static const QRegularExpression reference(uR"(/Info (\d+) 0 R)"_s);
    // Latin-1 turns each byte into exactly one character, so the match positions can be used as
    // byte offsets in pdf.
    const QRegularExpressionMatch found = reference.match(QString::fromLatin1(pdf.mid(trailer)));
    if (!found.hasMatch())
        return;
    const QByteArray number = found.captured(1).toLatin1();
    const qsizetype at = trailer + found.capturedStart();
    pdf.replace(at, found.capturedLength(), QByteArray(found.capturedLength(), ' '));
    const QByteArray head = number + " 0 obj\n";
    // The leading newline pins the match to the start of a line; without it, object 2 would also
    // be found inside "12 0 obj".
    const QByteArray line = QByteArray("\n").append(head);
    qsizetype object = pdf.startsWith(head) ? 0 : pdf.indexOf(line);
    if (object < 0)
        return;
    object += pdf.at(object) == '\n' ? 1 : 0;
    const qsizetype body = object + head.size();
    const qsizetype end = pdf.indexOf("endobj", body);
    // Five bytes is the least that holds "<<>>" and the newline before "endobj". A body of 120
    // bytes becomes 4 bytes of dictionary, 115 spaces and 1 newline.
    if (end < 0 || end - body < 5)
        return;
    QByteArray empty("<<>>");
    empty.append(QByteArray(end - body - empty.size() - 1, ' '));
    empty.append('\n');
    pdf.replace(body, end - body, empty);
}

} // namespace

namespace MacInvoicePDFExporter {

std::optional<QByteArray> pdfData(const Invoice& invoice, const SettingsStore& settings,
                                  const Preferences& preferences)
{
    QByteArray bytes;
    {
        // The inner scope destroys painter, writer and buffer before the bytes are checked and
        // edited, so nothing still writes to them.
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::WriteOnly))
            return std::nullopt;
        QPdfWriter writer(&buffer);
        // At 72 dpi one device unit is one point, which is what paint() and its pixel-sized fonts
        // count in; the zero margins below put (0, 0) at the corner of the paper.
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(MacInvoicePDFView::pageSize, QPageSize::Point),
                                         QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        QPainter painter;
        if (!painter.begin(&writer))
            return std::nullopt;
        MacInvoicePDFView(invoice, settings, MacInvoiceStyle::accent(preferences)).paint(painter);
        painter.end();
    }
    if (bytes.isEmpty())
        return std::nullopt;
    removeDocumentInformation(bytes);
    return bytes;
}

} // namespace MacInvoicePDFExporter
