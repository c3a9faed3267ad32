/*
 * Holds the logged-time rows for the view and paints them. The rows point into sources owned
 * outside them, so the model swaps rows and sources together and lets the old sources go only
 * after the swap. The delegate takes the whole record from the model instead of asking for it role
 * by role, and the record works out the texts it draws.
 */
#include "tasks/TimeList.h"

#include "tasks/TimeText.h"
#include "ui/MacThemeV2.h"
#include "ui/PillV2.h"

#include <QFontMetricsF>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

QFont timeCapsFont()
{
    return ThemeV2::trackedFont(8.5, QFont::DemiBold, 0.9);
}
QFont timePillFont()
{
    return ThemeV2::trackedFont(8.5, QFont::DemiBold, 0.8);
}

// Null for an index of another model, such as a proxy, or for one past the last row; paintRow()
// then draws nothing.
const TimeListRow* timeRowAt(const QModelIndex& index)
{
    const auto* model = qobject_cast<const TimeListModel*>(index.model());
    if (!model || !index.isValid() || index.row() >= model->rowCount())
        return nullptr;
    return &model->recordAt(index.row());
}

} // namespace

TimeListModel::~TimeListModel() = default;

void TimeListModel::setRows(const QList<TimeListRow>& rows, const TimeRowSources& sources)
{
    // The rows shown now are compared with the new ones while they are replaced.
    const TimeRowSources before = std::exchange(m_sources, sources);
    setRecords(rows);
}

bool TimeListModel::replaceRow(int row, const TimeListRow& record, const TimeRowSources& sources)
{
    // The range is tested before recordAt() reads the row. The id test catches a list whose rows
    // have moved since the caller worked out the number.
    if (row < 0 || row >= rowCount() || recordAt(row).id != record.id)
        return false;
    // The outgoing row may still point into the old sources, so they live until this returns. The
    // other rows are not replaced, so `sources` must also hold what they read.
    const TimeRowSources before = std::exchange(m_sources, sources);
    return replaceRecord(row, record);
}

Qt::ItemFlags TimeListModel::flags(const QModelIndex& index) const
{
    const Qt::ItemFlags base = RecordListModel::flags(index);
    if (index.isValid() && recordAt(index.row()).kind == TimeListRow::Kind::day)
        return base & ~(Qt::ItemIsSelectable);
    return base;
}

QVariant TimeListModel::recordData(const TimeListRow& row, int role) const
{
    // These texts keep their written case; paintRow() does its own uppercasing. A day row gives
    // its heading as title, empty client and trailing texts, and the duration of zero seconds.
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return row.title();
    case KindRole:
        return int(row.kind);
    case DurationRole:
        return row.durationText();
    case ClientRole:
        return row.clientName();
    case TrailingRole: {
        return row.trailingText();
    }
    default:
        return {};
    }
}

TimeRowDelegate::TimeRowDelegate(QObject* parent)
    : RecordRowDelegate(rowHeight, parent)
{}

TimeRowDelegate::~TimeRowDelegate() = default;

// Works inward from both ends: the duration takes a fixed column on the left, the trailing text
// its own width on the right, and the title and client pill share what lies between `left` and
// `right`. The order matters, as each step moves the edge the next one measures from.
void TimeRowDelegate::paintRow(QPainter& painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    const TimeListRow* row = timeRowAt(index);
    if (!row)
        return;
    const QWidget* widget = option.widget;
    const QRectF rect = option.rect;
    painter.setRenderHint(QPainter::Antialiasing);
    if (row->kind == TimeListRow::Kind::day) {
        // The heading sits low in its row: the space above parts it from the day before.
        const QRectF band(rect.left() + 2, rect.bottom() - 16, rect.width() - 4, 14);
        painter.setFont(timeCapsFont());
        painter.setPen(ThemeV2::text3().resolved(widget));
        painter.drawText(band, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         row->heading.toUpper());
        return;
    }

    // 4 points between entries of a day; the plate fills the rest.
    const QRectF plate = rect.adjusted(0, 2, 0, -2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ThemeV2::ink().at(0.02).resolved(widget));
    painter.drawRoundedRect(plate, 8, 8);

    const qreal midY = plate.center().y();
    qreal left = plate.left() + 10;
    qreal right = plate.right() - 10;

    const QFont durationFont = ThemeV2::font(13, QFont::Bold);
    painter.setFont(durationFont);
    painter.setPen(ThemeV2::text1().resolved(widget));
    painter.drawText(QRectF(left, plate.top(), 76, plate.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, row->durationText());
    // The column is 76 wide whatever the duration's length, so titles line up from row to row. On
    // a plate from 0 to 400, `left` goes from 10 to 98.
    left += 76 + 12;

    const TimeListRow::Trailing trailing = row->trailing();
    if (trailing == TimeListRow::Trailing::amount) {
        const QString amount = row->amountText();
        const QFont font = ThemeV2::font(12, QFont::DemiBold);
        const qreal width = QFontMetricsF(font).horizontalAdvance(amount) + 1;
        painter.setFont(font);
        painter.setPen(ThemeV2::accentText().resolved(widget));
        painter.drawText(QRectF(right - width, plate.top(), width, plate.height()),
                         Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, amount);
        // With an amount 30 wide, `right` goes from 390 to 348 on that plate. A row without
        // trailing text leaves the space to the title.
        right -= width + 12;
    } else if (trailing != TimeListRow::Trailing::none) {
        const QString text = row->trailingText().toUpper();
        const qreal width = QFontMetricsF(timeCapsFont()).horizontalAdvance(text) + 2;
        painter.setFont(timeCapsFont());
        painter.setPen(ThemeV2::text3().resolved(widget));
        painter.drawText(QRectF(right - width, plate.top(), width, plate.height()),
                         Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, text);
        right -= width + 12;
    }

    const QString title = row->title();
    const QString clientName = row->clientName();
    const QFont titleFont = ThemeV2::font(13);
    const QFontMetricsF titleMetrics(titleFont);
    QRectF pill;
    QString pillText;
    if (!clientName.isEmpty()) {
        pillText = clientName.toUpper();
        const QFontMetricsF fm(timePillFont());
        // Holds back 60 points for the title and its gap before the pill is sized. With `left` 98
        // and `right` 348 the pill may take 190, of which 16 is padding, so its text is elided at
        // 174.
        const qreal room = std::max<qreal>(0, right - left - 60);
        const QString shown =
            fm.elidedText(pillText, Qt::ElideRight, std::max<qreal>(0, room - 16));
        pillText = shown;
        // Measured after eliding, so the pill fits the text that is drawn.
        const qreal width = fm.horizontalAdvance(shown) + 16;
        const qreal height = fm.height() + 5;
        // The pill follows the description, as the row reads left to right.
        const qreal titleWidth = std::min(titleMetrics.horizontalAdvance(title) + 1,
                                          std::max<qreal>(0, right - left - width - 12));
        pill = QRectF(left + titleWidth + 12, midY - height / 2, width, height);
    }
    // With a pill 80 wide and a long title, the title is held to 348 - 98 - 80 - 12 = 158, the
    // pill starts at 268, and the same 158 comes back here as the room to elide in. Without a pill
    // the title runs to `right`.
    const qreal titleRoom = std::max<qreal>(0, (pill.isNull() ? right : pill.left() - 12) - left);
    painter.setFont(titleFont);
    painter.setPen(ThemeV2::text2().resolved(widget));
    painter.drawText(QRectF(left, plate.top(), titleRoom, plate.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     titleMetrics.elidedText(title, Qt::ElideRight, titleRoom));
    // A width of 16 is padding alone: no letter of the name fitted, so no empty pill is drawn.
    if (!pill.isNull() && pill.width() > 16) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(PillStyles::background(PillStyle::client).resolved(widget));
        painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        painter.setFont(timePillFont());
        painter.setPen(PillStyles::text(PillStyle::client).resolved(widget));
        painter.drawText(pill, Qt::AlignCenter | Qt::TextSingleLine, pillText);
    }
}
