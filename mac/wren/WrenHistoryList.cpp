/*
 * Turns the screen model's conversations into sidebar rows and paints them. Each historyChanged
 * rebuilds the full row list and hands it to setRecords, with sameContent deciding whether a row
 * still looks the same. The delegate keeps no state: it asks the model for title, date text and
 * flags through roles each time it paints, which is how the relative dates stay current.
 */
#include "wren/WrenHistoryList.h"

#include "models/Clock.h"
#include "ui/MacThemeV2.h"
#include "wren/WrenScreenModel.h"
#include "wren/WrenText.h"

#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

QUuid WrenHistoryRow::activeSessionId()
{
    static const QUuid id = QUuid::fromString(u"00000000-0000-4000-8000-00000000a71e"_s);
    return id;
}

WrenHistoryListModel::WrenHistoryListModel(WrenScreenModel& screen, QObject* parent)
    : RecordListModel<WrenHistoryRow>(parent)
    , m_screen(screen)
{
    connect(&screen, &WrenScreenModel::historyChanged, this, &WrenHistoryListModel::refresh);
    // The signal only reports later changes, so the first filling is done by hand.
    refresh();
}

WrenHistoryListModel::~WrenHistoryListModel() = default;

void WrenHistoryListModel::refresh()
{
    QList<WrenHistoryRow> rows;
    const QList<WrenConversation>& conversations = m_screen.conversations();
    rows.reserve(conversations.size() + 1);
    // The unsaved chat has no timestamp and no stored conversation. Its empty date is never shown,
    // because recordData answers with the "active now" text instead.
    if (m_screen.showsActiveSession())
        rows.append(WrenHistoryRow{WrenHistoryRow::activeSessionId(), true,
                                   m_screen.activeSessionTitle(), Date(), false, std::nullopt});
    // With no conversation selected, the test in the loop is false for each row and none is
    // marked.
    const std::optional<WrenConversation>& selected = m_screen.selectedConversation();
    for (const WrenConversation& conversation : conversations) {
        rows.append(WrenHistoryRow{
            conversation.id, false,
            conversation.summary.isEmpty() ? WrenText::conversation() : conversation.summary,
            conversation.timestamp, selected && selected->id == conversation.id, conversation});
    }
    setRecords(rows);
}

QVariant WrenHistoryListModel::recordData(const WrenHistoryRow& row, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return row.title;
    case Qt::AccessibleTextRole:
        // The dot that marks the running chat is only painted, so its state is added to the spoken
        // text after the title and a comma.
        return row.isActiveSession ? row.title + u", "_s + WrenText::activeNow() : row.title;
    case DateTextRole:
        // Read as the row is drawn, so it is as fresh as the last paint.
        return row.isActiveSession ? WrenText::activeNow()
                                   : WrenText::relativeTime(row.timestamp, m_screen.clock().now());
    case IsActiveSessionRole:
        return row.isActiveSession;
    case IsSelectedRole:
        return row.isSelected;
    default:
        return {};
    }
}

// Compares the same four fields that recordData reads. A field that a new role draws from belongs
// here too, or a change in it would count as no change.
bool WrenHistoryListModel::sameContent(const WrenHistoryRow& a, const WrenHistoryRow& b) const
{
    // A resave keeps the id but changes the time; the relative date must repaint.
    return a.title == b.title && a.isSelected == b.isSelected && a.timestamp == b.timestamp
           && a.isActiveSession == b.isActiveSession;
}

WrenHistoryDelegate::~WrenHistoryDelegate() = default;

QSize WrenHistoryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), rowHeight};
}

void WrenHistoryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    const QWidget* widget = option.widget;
    const bool active = index.data(WrenHistoryListModel::IsActiveSessionRole).toBool();
    const bool selected = index.data(WrenHistoryListModel::IsSelectedRole).toBool();
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // 8 points outside the row's plate on either side, 1 above and below (the 2-point gap).
    const QRectF plate = QRectF(option.rect).adjusted(8, 1, -8, -1);
    // Stays invalid when none of the cases applies, and no plate is drawn then. The order matters:
    // the running chat wins over the selection, and the selection over hovering.
    QColor fill;
    if (active)
        fill = ThemeV2::accent().at(0.07).resolved(widget);
    else if (selected)
        fill = ThemeV2::accent().at(0.08).resolved(widget);
    else if (hovered)
        fill = ThemeV2::ink().at(0.04).resolved(widget);
    if (fill.isValid()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(plate, 8, 8);
    }
    if (option.state.testFlag(QStyle::State_HasFocus) && ThemeV2::showsFocusRing(widget))
        ThemeV2::paintFocusRing(*painter, plate, 8, widget);

    qreal x = plate.left() + 10;
    const qreal right = plate.right() - 10;
    const QString title = index.data(WrenHistoryListModel::TitleRole).toString();
    const QString second = index.data(WrenHistoryListModel::DateTextRole).toString();
    QFont titleFont = ThemeV2::font(11, active     ? QFont::Medium
                                        : selected ? QFont::DemiBold
                                                   : QFont::Normal);
    const QFont secondFont = ThemeV2::font(10);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF secondMetrics(secondFont);
    const qreal spacing = active ? 2 : 3;
    // Title and second line are centred as one block. With heights of 14 and 12 and a spacing of 3
    // the block is 29 high; in a row starting at 0 the plate's centre is 23, so the title starts
    // at 8.5.
    const qreal block = titleMetrics.height() + spacing + secondMetrics.height();
    const qreal top = plate.center().y() - block / 2;
    if (active) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(ThemeV2::accent().resolved(widget));
        // The dot is 5 points across and followed by a gap of 8, so the active row's text starts
        // 13 points further right than that of other rows.
        painter->drawEllipse(QPointF(x + 2.5, plate.center().y()), 2.5, 2.5);
        x += 5 + 8;
    }
    // In a very narrow sidebar the right edge can fall left of the text's start; the width then
    // becomes 0 and not negative.
    const qreal width = std::max<qreal>(0, right - x);
    painter->setFont(titleFont);
    painter->setPen(
        (active || selected ? ThemeV2::text1() : ThemeV2::ink().at(0.65)).resolved(widget));
    painter->drawText(QRectF(x, top, width, titleMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      titleMetrics.elidedText(title, Qt::ElideRight, width));
    painter->setFont(secondFont);
    // The light appearance takes the accent's text shade whole: at 0.8 it reads under 4.5:1.
    const ThemeColor activeText(ThemeV2::accentText().light(), ThemeV2::accent().at(0.8).dark());
    painter->setPen((active ? activeText : ThemeV2::text3()).resolved(widget));
    painter->drawText(
        QRectF(x, top + titleMetrics.height() + spacing, width, secondMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        secondMetrics.elidedText(second, Qt::ElideRight, width));
    painter->restore();
}
