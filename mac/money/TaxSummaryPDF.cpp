/*
 * Draws the tax year summary on a single page and turns it into PDF bytes. pdfData() sets up a
 * writer whose units are points and hands its painter to paint(), which works down the page with a
 * running y: header band, table of quarters, year total, then the tax estimate. The footer is
 * placed from the bottom edge instead. Quarter and year figures are printed as the view's fields
 * hold them, so they must already agree; the one sum made here is that of the two tax estimates.
 */
#include "money/LedgerExport.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

using namespace Qt::StringLiterals;

namespace {

// Lengths are in points. Table text is inset 12 more than the margin, so it starts 56 from the
// left edge.
constexpr double sideMargin = 44.0;
constexpr double columnWidth = 100.0;
constexpr double labelWidth = 150.0;

QFont pageFont(double points, QFont::Weight weight, double tracking = 0.0)
{
    QFont font;
    font.setPointSizeF(points);
    font.setWeight(weight);
    if (tracking != 0.0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

QColor black(double opacity)
{
    QColor c(Qt::black);
    c.setAlphaF(float(opacity));
    return c;
}

QColor white(double opacity)
{
    QColor c(Qt::white);
    c.setAlphaF(float(opacity));
    return c;
}

// One line of text in a box, with the font's own height.
void text(QPainter& p, const QRectF& box, const QString& s, const QFont& font, const QColor& color,
          Qt::Alignment align)
{
    // Callers pass the horizontal alignment only; vertical centring is added here. Single line
    // mode turns a line break inside a name or label into a space, so the text cannot spill into
    // the next row.
    p.setFont(font);
    p.setPen(color);
    p.drawText(box, int(align | Qt::AlignVCenter | Qt::TextSingleLine), s);
}

double lineHeight(const QFont& font)
{
    return QFontMetricsF(font).height();
}

} // namespace

QString TaxSummaryPDFView::amountText(double value) const
{
    // asprintf ignores the system locale, so the decimal point is a dot everywhere and thousands
    // are not grouped: 1234.5 with "£" gives "£1234.50".
    return currency + QString::asprintf("%.2f", value);
}

void TaxSummaryPDFView::paint(QPainter& p, const QColor& accent) const
{
    // Paired with the restore at the end, so the caller's pen, font and brush come back unchanged.
    p.save();
    p.fillRect(QRectF(0, 0, pageWidth, pageHeight), Qt::white);

    // Header band.
    const QFont nameFont = pageFont(20, QFont::Bold);
    const QFont tagFont = pageFont(9, QFont::Normal);
    const QFont yearCaption = pageFont(10, QFont::DemiBold, 2);
    // The same steps that y takes below: 28 of padding, the name, a gap of 4, the tag line, 28 of
    // padding. Changing one side alone puts the text off centre in the band.
    const double bandHeight = 28 + lineHeight(nameFont) + 4 + lineHeight(tagFont) + 28;
    p.fillRect(QRectF(0, 0, pageWidth, bandHeight), accent);
    const double inner = pageWidth - 2 * sideMargin;
    double y = 28;
    text(p, QRectF(sideMargin, y, inner, lineHeight(nameFont)),
         businessName.isEmpty() ? u"Workloom"_s : businessName, nameFont, Qt::white, Qt::AlignLeft);
    text(p, QRectF(sideMargin, y, inner, lineHeight(yearCaption)), u"TAX YEAR"_s, yearCaption,
         white(0.75), Qt::AlignRight);
    y += lineHeight(nameFont) + 4;
    text(p, QRectF(sideMargin, y, inner, lineHeight(tagFont)),
         u"Quarterly summary \u2014 records, not a tax return"_s, tagFont, white(0.75),
         Qt::AlignLeft);
    // Placed without y, because it hangs under the "TAX YEAR" caption on the right, whose height
    // differs from that of the business name on the left.
    text(p, QRectF(sideMargin, 28 + lineHeight(yearCaption) + 4, inner, lineHeight(nameFont)),
         taxYearLabel, nameFont, Qt::white, Qt::AlignRight);

    // Body.
    const double left = sideMargin;
    const double right = pageWidth - sideMargin;
    const double rowLeft = left + 12;
    const double rowRight = right - 12;
    // Gives the income, expenses and profit boxes for one row, counted back from the right inset:
    // they start 300, 200 and 100 points before rowRight. Header, quarters and totals all use it,
    // which keeps their right-aligned figures in line.
    const auto columns = [&](double top, double height) {
        return std::array<QRectF, 3>{
            QRectF(rowRight - 3 * columnWidth, top, columnWidth, height),
            QRectF(rowRight - 2 * columnWidth, top, columnWidth, height),
            QRectF(rowRight - columnWidth, top, columnWidth, height),
        };
    };
    // The table starts 30 below the band with or without a warning. The warning is drawn 8 below
    // the band, inside that gap, so it does not shift the table.
    y = bandHeight + 30;
    if (warning) {
        const QFont warningFont = pageFont(10, QFont::DemiBold);
        text(p, QRectF(left, bandHeight + 8, right - left, lineHeight(warningFont)), *warning,
             warningFont, QColor(178, 84, 0), Qt::AlignLeft);
    }

    const QFont headFont = pageFont(9, QFont::DemiBold, 1);
    const double headHeight = 9 + lineHeight(headFont) + 9;
    QColor headFill = accent;
    headFill.setAlphaF(0.9f);
    p.fillRect(QRectF(left, y, right - left, headHeight), headFill);
    const double headTextTop = y + 9;
    text(p, QRectF(rowLeft, headTextTop, labelWidth, lineHeight(headFont)), u"QUARTER"_s, headFont,
         Qt::white, Qt::AlignLeft);
    const QStringList heads{u"INCOME"_s, u"EXPENSES"_s, u"PROFIT"_s};
    auto headColumns = columns(headTextTop, lineHeight(headFont));
    for (int i = 0; i < 3; ++i)
        text(p, headColumns.at(std::size_t(i)), heads.at(i), headFont, Qt::white, Qt::AlignRight);
    y += headHeight;

    const QFont labelFont = pageFont(11, QFont::DemiBold);
    const QFont rangeFont = pageFont(8, QFont::Normal);
    const QFont amountFont = pageFont(11, QFont::Normal);
    const QFont boldAmount = pageFont(11, QFont::Bold);
    const double rowHeight = 9 + lineHeight(labelFont) + 1 + lineHeight(rangeFont) + 9;
    for (qsizetype i = 0; i < quarters.size(); ++i) {
        const QuarterLine& line = quarters.at(i);
        // The index starts at 0, so the second and fourth rows are tinted. The fill comes before
        // the row's text, which would otherwise lie under it.
        if (i % 2 == 1)
            p.fillRect(QRectF(left, y, right - left, rowHeight), black(0.03));
        const double top = y + 9;
        text(p, QRectF(rowLeft, top, labelWidth, lineHeight(labelFont)), line.label, labelFont,
             Qt::black, Qt::AlignLeft);
        text(p, QRectF(rowLeft, top + lineHeight(labelFont) + 1, labelWidth, lineHeight(rangeFont)),
             line.range, rangeFont, black(0.5), Qt::AlignLeft);
        // These boxes start at y and span the whole row, unlike the label lines that start at top,
        // so each amount is centred against the label and range together.
        const auto cells = columns(y, rowHeight);
        text(p, cells[0], amountText(line.income), amountFont, Qt::black, Qt::AlignRight);
        text(p, cells[1], amountText(line.expenses), amountFont, Qt::black, Qt::AlignRight);
        text(p, cells[2], amountText(line.profit), boldAmount, Qt::black, Qt::AlignRight);
        y += rowHeight;
    }
    p.fillRect(QRectF(left, y, right - left, 1), black(0.15));
    y += 1;

    const double totalHeight = 10 + lineHeight(boldAmount) + 10;
    text(p, QRectF(rowLeft, y, labelWidth, totalHeight), u"Year total"_s, boldAmount, Qt::black,
         Qt::AlignLeft);
    const auto totals = columns(y, totalHeight);
    // Taken from the year fields, not summed from the rows above.
    text(p, totals[0], amountText(yearIncome), boldAmount, Qt::black, Qt::AlignRight);
    text(p, totals[1], amountText(yearExpenses), boldAmount, Qt::black, Qt::AlignRight);
    text(p, totals[2], amountText(yearProfit), boldAmount, accent, Qt::AlignRight);
    y += totalHeight + 30;

    const QFont asideCaption = pageFont(9, QFont::DemiBold, 1.2);
    text(p, QRectF(left, y, right - left, lineHeight(asideCaption)),
         u"SET ASIDE FOR TAX (ESTIMATE)"_s, asideCaption, black(0.4), Qt::AlignLeft);
    y += lineHeight(asideCaption) + 8;
    const QFont estimateLabel = pageFont(11, QFont::Normal);
    const QFont estimateAmount = pageFont(11, QFont::Medium);
    const double estimateHeight = 3 + lineHeight(estimateLabel) + 3;
    // Captures y by reference and moves it down after drawing, so the order of the calls is the
    // order on the page.
    const auto estimateRow = [&](const QString& label, double amount) {
        text(p, QRectF(left, y, right - left, estimateHeight), label, estimateLabel, black(0.7),
             Qt::AlignLeft);
        text(p, QRectF(left, y, right - left, estimateHeight), amountText(amount), estimateAmount,
             Qt::black, Qt::AlignRight);
        y += estimateHeight;
    };
    estimateRow(u"Income tax"_s, estimatedIncomeTax);
    estimateRow(u"Class 4 National Insurance"_s, estimatedNICs);
    y += 6;
    p.fillRect(QRectF(left, y, right - left, 0.5), black(0.12));
    y += 0.5 + 6;
    const QFont totalLabel = pageFont(12, QFont::DemiBold);
    const QFont totalAmount = pageFont(18, QFont::Bold);
    const double setAsideHeight = lineHeight(totalAmount);
    text(p, QRectF(left, y, right - left, setAsideHeight), u"Total"_s, totalLabel, Qt::black,
         Qt::AlignLeft);
    // Shares its box with the "Total" label. Both are centred vertically, which lines up the 12
    // and 18 point fonts. Estimates of 1200 and 300 show as 1500.00 after the currency.
    text(p, QRectF(left, y, right - left, setAsideHeight),
         amountText(estimatedIncomeTax + estimatedNICs), totalAmount, accent, Qt::AlignRight);

    // The footer wraps inside the body's width, its last line 30 points above the edge.
    const QFont footFont = pageFont(8, QFont::Normal);
    const QString foot =
        u"Generated by Workloom. Estimate based on 2026/27 England & Wales rates \u2014 for "
        u"planning only, not tax advice and not an HMRC submission."_s;
    // Measured with the same font, width and wrap flag as the drawing below, so the height found
    // here fits the lines drawn. The page height only serves as a generous limit for the
    // measurement.
    const QRectF footBox = QFontMetricsF(footFont).boundingRect(
        QRectF(left, 0, right - left, pageHeight), Qt::TextWordWrap, foot);
    p.setFont(footFont);
    p.setPen(black(0.4));
    p.drawText(QRectF(left, pageHeight - 30 - footBox.height(), right - left, footBox.height()),
               Qt::AlignLeft | Qt::TextWordWrap, foot);
    p.restore();
}

// Returns nothing when the buffer cannot be opened, the painter cannot start on the writer, or no
// bytes came out.
std::optional<QByteArray> TaxSummaryPDFView::pdfData(const QColor& accent) const
{
    QByteArray bytes;
    {
        // The block makes painter, writer and buffer go away, in that order, before bytes is read.
        // Each one writes through the next, so the declaration order matters too.
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::WriteOnly))
            return std::nullopt;
        QPdfWriter writer(&buffer);
        // At 72 dots per inch one painter unit is one point, which lets paint() use the page size
        // and font sizes in the same scale. The zero margins below put its origin at the corner of
        // the sheet.
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(pageWidth, pageHeight), QPageSize::Point),
                                         QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        // The page carries its figures only: no title or producing application.
        writer.setCreator(QString());
        writer.setTitle(QString());
        QPainter painter;
        if (!painter.begin(&writer))
            return std::nullopt;
        paint(painter, accent);
        // Ending the painter completes the document in the buffer.
        painter.end();
    }
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}
