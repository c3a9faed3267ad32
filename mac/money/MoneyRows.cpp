#include "money/MoneyRows.h"

#include "money/MoneyText.h"
#include "ui/MacThemeV2.h"
#include "ui/PillV2.h"
#include "ui/SymbolIcon.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

using namespace Qt::StringLiterals;

namespace {

QFont capsFont()
{
    return ThemeV2::trackedFont(8.5, QFont::DemiBold, 0.9);
}

QFont pillFont()
{
    return ThemeV2::trackedFont(8.5, QFont::DemiBold, 0.8);
}

QSizeF pillSize(const QString& text)
{
    const QFontMetricsF fm(pillFont());
    return {fm.horizontalAdvance(text.toUpper()) + 16, fm.height() + 5};
}

// Draws a pill ending at right; returns its left edge.
qreal paintPill(QPainter& p, qreal right, qreal midY, const QString& text, PillStyle style,
                const QWidget* widget)
{
    const QSizeF size = pillSize(text);
    const QRectF rect(right - size.width(), midY - size.height() / 2, size.width(), size.height());
    p.setPen(Qt::NoPen);
    p.setBrush(PillStyles::background(style).resolved(widget));
    p.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    p.setFont(pillFont());
    p.setPen(PillStyles::text(style).resolved(widget));
    p.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text.toUpper());
    return rect.left();
}

// Draws right-aligned text ending at right; returns its left edge.
qreal paintTrailing(QPainter& p, qreal right, const QRectF& row, const QString& text,
                    const QFont& font, const QColor& colour)
{
    const qreal width = QFontMetricsF(font).horizontalAdvance(text) + 1;
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QRectF(right - width, row.top(), width, row.height()),
               Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, text);
    return right - width;
}

PillStyle statusStyle(Invoice::InvoiceStatus status)
{
    switch (status) {
    case Invoice::InvoiceStatus::paid:
        return PillStyle::paid;
    case Invoice::InvoiceStatus::sent:
        return PillStyle::sent;
    case Invoice::InvoiceStatus::overdue:
        return PillStyle::overdue;
    case Invoice::InvoiceStatus::draft:
        break;
    }
    return PillStyle::draft;
}

template <typename Model>
const auto* recordAt(const QModelIndex& index)
{
    const auto* model = qobject_cast<const Model*>(index.model());
    using Record = std::decay_t<decltype(model->recordAt(0))>;
    if (!model || !index.isValid() || index.row() >= model->rowCount())
        return static_cast<const Record*>(nullptr);
    return &model->recordAt(index.row());
}

bool isLeftRelease(QEvent* event)
{
    return event->type() == QEvent::MouseButtonRelease
           && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
}

} // namespace

InvoiceListModel::~InvoiceListModel() = default;

QVariant InvoiceListModel::recordData(const Invoice& invoice, int role) const
{
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return invoice.clientName;
    return {};
}

bool InvoiceListModel::sameContent(const Invoice& a, const Invoice& b) const
{
    return a.invoiceNumber == b.invoiceNumber && a.clientName == b.clientName
           && a.status == b.status && a.dueDate == b.dueDate && a.project == b.project
           && a.amount() == b.amount() && a.date == b.date;
}

InvoiceRowDelegate::InvoiceRowDelegate(const MoneyModel& model, QObject* parent)
    : RecordRowDelegate(rowHeight, parent)
    , m_model(model)
{}

InvoiceRowDelegate::~InvoiceRowDelegate() = default;

void InvoiceRowDelegate::paintRow(QPainter& p, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const
{
    const Invoice* invoice = recordAt<InvoiceListModel>(index);
    if (!invoice)
        return;
    const QWidget* w = option.widget;
    const QRectF row = QRectF(option.rect).adjusted(12, 0, -12, 0);
    const qreal midY = row.center().y();
    const bool paid = invoice->status == Invoice::InvoiceStatus::paid;

    qreal right = paintTrailing(p, row.right(), row, m_model.formatAmount(invoice->amount()),
                                ThemeV2::font(13, QFont::DemiBold),
                                (paid ? ThemeV2::accent() : ThemeV2::text1()).resolved(w));
    if (invoice->dueDate && !paid) {
        const QDate due = invoice->dueDate->toDateTime().toTimeZone(m_model.calendar().zone).date();
        const QString caption = (u"due "_s + m_model.calendar().locale.toString(due, u"d MMM"_s));
        const ThemeColor colour =
            invoice->status == Invoice::InvoiceStatus::overdue ? ThemeV2::red() : ThemeV2::text3();
        right =
            paintTrailing(p, right - 12, row, caption.toUpper(), capsFont(), colour.resolved(w));
    }
    right =
        paintPill(p, right - 10, midY, rawValue(invoice->status), statusStyle(invoice->status), w);
    if (invoice->project && !invoice->project->isEmpty())
        right = paintPill(p, right - 6, midY, *invoice->project, PillStyle::project, w);

    const QString number = u"#"_s + QString::asprintf("%03d", invoice->invoiceNumber);
    p.setFont(capsFont());
    p.setPen(ThemeV2::text3().resolved(w));
    const qreal numberWidth = QFontMetricsF(capsFont()).horizontalAdvance(number) + 2;
    p.drawText(QRectF(row.left(), row.top(), numberWidth, row.height()),
               Qt::AlignLeft | Qt::AlignVCenter, number);
    const QRectF name(row.left() + numberWidth + 10, row.top(),
                      std::max<qreal>(0, right - 12 - row.left() - numberWidth - 10), row.height());
    p.setFont(ThemeV2::font(13));
    p.setPen(ThemeV2::text2().resolved(w));
    p.drawText(
        name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        QFontMetricsF(p.font()).elidedText(invoice->clientName, Qt::ElideRight, name.width()));
}

bool InvoiceRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*,
                                     const QStyleOptionViewItem&, const QModelIndex& index)
{
    if (!isLeftRelease(event))
        return false;
    if (const Invoice* invoice = recordAt<InvoiceListModel>(index)) {
        const QUuid id = invoice->id;
        emit rowClicked(id);
        return true;
    }
    return false;
}

LedgerListModel::~LedgerListModel() = default;

QVariant LedgerListModel::recordData(const LedgerListRow& row, int role) const
{
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        if (row.kind == LedgerListRow::Kind::header)
            return row.title;
        return QString(row.title + u", "_s + row.amountText + u", "_s + row.dateText);
    }
    return {};
}

QRectF ledgerReceiptRect(const LedgerListRow& row, const QRectF& rect)
{
    if (!row.receiptPath)
        return {};
    // Left of the date and amount, which take a fixed share of the row's end.
    return QRectF(rect.right() - 12 - 150 - 22, rect.center().y() - 11, 22, 22);
}

LedgerRowDelegate::LedgerRowDelegate(QObject* parent)
    : RecordRowDelegate(rowHeight, parent)
{}

LedgerRowDelegate::~LedgerRowDelegate() = default;

void LedgerRowDelegate::paintRow(QPainter& p, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    const LedgerListRow* row = recordAt<LedgerListModel>(index);
    if (!row)
        return;
    const QWidget* w = option.widget;
    if (row->kind == LedgerListRow::Kind::header) {
        // The heading sits low in its row: the space above parts it from the month before.
        const QRectF band(option.rect.left() + 4, option.rect.bottom() - 20,
                          option.rect.width() - 8, 16);
        const QFont font = ThemeV2::trackedFont(10, QFont::DemiBold, 0.6);
        const QString title = row->title.toUpper();
        p.setFont(font);
        p.setPen(ThemeV2::text3().resolved(w));
        p.drawText(band, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
        const qreal start = band.left() + QFontMetricsF(font).horizontalAdvance(title) + 8;
        if (band.right() > start) {
            p.setPen(QPen(ThemeV2::line().resolved(w), ThemeV2::hairlineWidth(w)));
            p.drawLine(QPointF(start, band.center().y()), QPointF(band.right(), band.center().y()));
        }
        return;
    }

    const QRectF rect = QRectF(option.rect).adjusted(12, 0, -12, 0);
    const qreal midY = rect.center().y();
    const ThemeColor tint = row->isIncome ? ThemeV2::accent() : ThemeV2::text3();
    const QRectF circle(rect.left(), midY - 12, 24, 24);
    p.setPen(Qt::NoPen);
    p.setBrush(tint.at(0.13).resolved(w));
    p.drawEllipse(circle);
    SymbolIcon::paint(p, circle.adjusted(7.5, 7.5, -7.5, -7.5),
                      row->isIncome ? u"arrow.down.left" : u"arrow.up.right",
                      (row->isIncome ? ThemeV2::accent() : ThemeV2::text2()).resolved(w));

    qreal right =
        paintTrailing(p, rect.right(), rect, row->amountText, ThemeV2::font(13, QFont::DemiBold),
                      (row->isIncome ? ThemeV2::accent() : ThemeV2::text1()).resolved(w));
    right = paintTrailing(p, std::min(right - 12, rect.right() - 96), rect, row->dateText.toUpper(),
                          capsFont(), ThemeV2::text3().resolved(w));
    const QRectF receipt = ledgerReceiptRect(*row, option.rect);
    if (!receipt.isEmpty()) {
        SymbolIcon::paint(p, receipt.adjusted(6, 6, -6, -6), u"paperclip",
                          ThemeV2::accent().at(0.8).resolved(w));
        right = receipt.left();
    } else {
        right = std::min(right, rect.right() - 150);
    }
    if (row->personal)
        right = paintTrailing(p, right - 10, rect, MoneyText::personal().toUpper(), capsFont(),
                              ThemeV2::text3().resolved(w));
    if (!row->isIncome && !row->categoryLabel.isEmpty())
        right = paintPill(p, right - 10, midY, row->categoryLabel, PillStyle::client, w);

    const qreal textLeft = circle.right() + 12;
    const qreal textWidth = std::max<qreal>(0, right - 12 - textLeft);
    const QFont titleFont = ThemeV2::font(13);
    const QFont subFont = ThemeV2::font(11);
    const bool hasSubtitle = !row->subtitle.isEmpty();
    const qreal titleHeight = QFontMetricsF(titleFont).height();
    const qreal subHeight = QFontMetricsF(subFont).height();
    const qreal blockTop =
        midY - (hasSubtitle ? (titleHeight + 2 + subHeight) / 2 : titleHeight / 2);
    p.setFont(titleFont);
    p.setPen(ThemeV2::text2().resolved(w));
    p.drawText(QRectF(textLeft, blockTop, textWidth, titleHeight),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(titleFont).elidedText(row->title, Qt::ElideRight, textWidth));
    if (hasSubtitle) {
        QString subtitle = row->subtitle;
        subtitle.replace(u'\n', u' ');
        p.setFont(subFont);
        p.setPen(ThemeV2::text3().resolved(w));
        p.drawText(QRectF(textLeft, blockTop + titleHeight + 2, textWidth, subHeight),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetricsF(subFont).elidedText(subtitle, Qt::ElideRight, textWidth));
    }
}

bool LedgerRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*,
                                    const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (!isLeftRelease(event))
        return false;
    const LedgerListRow* row = recordAt<LedgerListModel>(index);
    if (!row || row->kind == LedgerListRow::Kind::header)
        return false;
    const QUuid id = row->id;
    const bool income = row->isIncome;
    const QRectF receipt = ledgerReceiptRect(*row, option.rect);
    if (!receipt.isEmpty() && receipt.contains(static_cast<QMouseEvent*>(event)->position())) {
        const QString path = *row->receiptPath;
        emit receiptClicked(path);
        return true;
    }
    emit rowClicked(id, income);
    return true;
}

bool LedgerRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                  const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const LedgerListRow* row = recordAt<LedgerListModel>(index);
    if (row && event->type() == QEvent::ToolTip
        && ledgerReceiptRect(*row, option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), MoneyText::viewReceipt(), view);
        return true;
    }
    return RecordRowDelegate::helpEvent(event, view, option, index);
}
