/*
 * Answers the task list's data roles, paints its rows and turns clicks on them into signals. The
 * delegate fetches the record behind an index and treats it as a group header or a task. Painting,
 * clicks and the tooltip take a task row's rectangles from TaskRowGeometry::of, so the drawn parts
 * and the clickable parts stay in step. The delegate changes no task itself: it emits a signal and
 * leaves the change to whoever is connected.
 */
#include "tasks/TaskList.h"

#include "tasks/TasksText.h"
#include "ui/MacThemeV2.h"
#include "ui/PillV2.h"
#include "ui/SturdyButton.h"
#include "ui/SymbolIcon.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

using namespace Qt::StringLiterals;

namespace {

QFont taskPillFont()
{
    return ThemeV2::trackedFont(8.5, QFont::DemiBold, 0.8);
}
QFont taskCaptionFont()
{
    return ThemeV2::trackedFont(8.5, QFont::DemiBold, 0.9);
}
QFont taskTitleFont()
{
    return ThemeV2::font(13);
}
QFont taskHeaderFont()
{
    return ThemeV2::trackedFont(10, QFont::DemiBold, 0.6);
}

// Gives null for an invalid index, a row past the end or a model that is not a TaskListModel, such
// as a proxy, so callers must test it. The pointer refers to the model's own record and should not
// be kept across a model change.
const TaskListRow* rowAt(const QModelIndex& index)
{
    const auto* model = qobject_cast<const TaskListModel*>(index.model());
    if (!model || !index.isValid() || index.row() >= model->rowCount())
        return nullptr;
    return &model->recordAt(index.row());
}

// Measures the upper-case text because that is what paintPill draws, in the same font. The text is
// centred, so the extra 16 leaves 8 on either side.
QSizeF pillSize(const QString& text)
{
    const QFontMetricsF fm(taskPillFont());
    return {fm.horizontalAdvance(text.toUpper()) + 16, fm.height() + 5};
}

// The switch has no default, so a compiler that checks enum switches can point out a tone added
// later.
ThemeColor toneColor(CaptionTone tone)
{
    switch (tone) {
    case CaptionTone::red:
        return ThemeV2::redText();
    case CaptionTone::amber:
        return ThemeV2::amber();
    case CaptionTone::text3:
        break;
    }
    return ThemeV2::text3();
}

} // namespace

TaskListModel::~TaskListModel() = default;

QVariant TaskListModel::recordData(const TaskListRow& row, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        // The kind is tested before task() is called, so a header answers with its group name
        // alone.
        return row.kind == TaskListRow::Kind::header ? row.group : row.task().title;
    case KindRole:
        return int(row.kind);
    case CaptionRole:
        return row.caption.text;
    case GroupRole:
        return row.group;
    default:
        return {};
    }
}

bool TaskListModel::sameContent(const TaskListRow& a, const TaskListRow& b) const
{
    // Equal values are not enough: both rows must also point at the same source object, so a row
    // rebuilt from another copy counts as changed.
    return a.source.constData() == b.source.constData() && a == b;
}

// Places the parts from the right edge inwards, with `right` as the edge still free, and gives the
// title what is left. It reads task(), so it is for task rows only. In a row 400 wide starting at
// 0, the trash spans 370 to 392; a caption 40 wide spans 322 to 362, and without pills the title
// runs from 36 to 308.
TaskRowGeometry TaskRowGeometry::of(const TaskListRow& row, const QRectF& rect)
{
    TaskRowGeometry g;
    const qreal midY = rect.center().y();
    g.toggle = QRectF(rect.left() + 8, midY - 9, 18, 18);
    g.trash = QRectF(rect.right() - 30, midY - 11, 22, 22);
    qreal right = g.trash.left() - 8;
    const QFontMetricsF captionMetrics(taskCaptionFont());
    const qreal captionWidth = captionMetrics.horizontalAdvance(row.caption.text.toUpper()) + 2;
    g.caption = QRectF(right - captionWidth, rect.top(), captionWidth, rect.height());
    right = g.caption.left() - 8;
    const FreelanceTask& task = row.task();
    // A pill that is not placed keeps its default empty rectangle, which contains no point, so
    // clicks cannot land on it.
    if (task.clientName) {
        const QSizeF size = pillSize(*task.clientName);
        g.clientPill =
            QRectF(right - size.width(), midY - size.height() / 2, size.width(), size.height());
        right = g.clientPill.left() - 6;
    }
    if (task.project && !task.project->isEmpty()) {
        const QSizeF size = pillSize(*task.project);
        g.projectPill =
            QRectF(right - size.width(), midY - size.height() / 2, size.width(), size.height());
        right = g.projectPill.left() - 6;
    }
    const qreal titleLeft = g.toggle.right() + 10;
    // Pills and caption keep their full width and the title alone gives way, down to zero when
    // they use up the row.
    g.title =
        QRectF(titleLeft, rect.top(), std::max<qreal>(0, right - 6 - titleLeft), rect.height());
    return g;
}

TaskRowDelegate::TaskRowDelegate(QObject* parent)
    : RecordRowDelegate(rowHeight, parent)
{}

TaskRowDelegate::~TaskRowDelegate() = default;

void TaskRowDelegate::paintRow(QPainter& painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    const TaskListRow* row = rowAt(index);
    if (!row)
        return;
    if (row->kind == TaskListRow::Kind::header)
        paintHeader(painter, option, *row);
    else
        paintTask(painter, option, *row);
}

void TaskRowDelegate::paintHeader(QPainter& painter, const QStyleOptionViewItem& option,
                                  const TaskListRow& row) const
{
    const QWidget* widget = option.widget;
    // Headers are recognised by their group text, so the rows must carry the very TasksText names
    // compared here.
    const bool isDone = row.group == TasksText::groupDone;
    const bool overdue = row.group == TasksText::groupOverdue;
    const QColor tint = (overdue ? ThemeV2::redText() : ThemeV2::text3()).resolved(widget);
    const QString title = (isDone ? TasksText::doneHeader(row.count) : row.group).toUpper();
    // The header sits low in its row: the space above it parts it from the group before.
    const QRectF band(option.rect.left() + 4, option.rect.bottom() - 18, option.rect.width() - 8,
                      14);
    painter.setFont(taskHeaderFont());
    painter.setPen(tint);
    const QFontMetricsF fm(painter.font());
    const qreal width = fm.horizontalAdvance(title);
    painter.drawText(band, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
    // The rule fills the gap after the title. In a row 300 wide the band ends at 296; for the done
    // group the chevron starts at 284 and the rule stops at 278.
    qreal ruleEnd = band.right();
    if (isDone) {
        const QRectF chevron(band.right() - 12, band.center().y() - 6, 12, 12);
        SymbolIcon::paint(painter, chevron, row.expanded ? u"chevron.down" : u"chevron.right",
                          ThemeV2::text3().resolved(widget));
        ruleEnd = chevron.left() - 6;
    }
    const qreal ruleStart = band.left() + width + 8;
    // A title that reaches the end of the band leaves no room, and the rule is left out rather
    // than drawn backwards.
    if (ruleEnd > ruleStart) {
        painter.setPen(QPen(ThemeV2::line().resolved(widget), 0.5));
        painter.drawLine(QPointF(ruleStart, band.center().y()),
                         QPointF(ruleEnd, band.center().y()));
    }
}

void TaskRowDelegate::paintTask(QPainter& painter, const QStyleOptionViewItem& option,
                                const TaskListRow& row) const
{
    const QWidget* widget = option.widget;
    const TaskRowGeometry g = TaskRowGeometry::of(row, option.rect);
    const FreelanceTask& task = row.task();
    const bool done = task.isCompleted;

    painter.setFont(ThemeV2::font(12));
    painter.setPen((done ? ThemeV2::text3() : ThemeV2::accent().at(0.55)).resolved(widget));
    // The toggle is a text glyph, a filled circle when done and an open one otherwise, so it takes
    // its size from the font set above.
    painter.drawText(g.toggle, Qt::AlignCenter, done ? u"\u25CF"_s : u"\u25CB"_s);

    QFont titleFont = taskTitleFont();
    titleFont.setStrikeOut(done);
    painter.setFont(titleFont);
    painter.setPen((done ? ThemeV2::text3() : ThemeV2::text2()).resolved(widget));
    // Shortened with the font it is drawn in, to the width the geometry left over.
    const QString title =
        QFontMetricsF(titleFont).elidedText(task.title, Qt::ElideRight, g.title.width());
    painter.drawText(g.title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);

    // Changes the painter's pen, brush and font without restoring them, so whatever is drawn after
    // a pill must set its own. The pen is off for the fill, which would otherwise get an outline,
    // and set again for the text.
    const auto paintPill = [&](const QRectF& rect, const QString& text, PillStyle style) {
        if (rect.isEmpty())
            return;
        painter.setPen(Qt::NoPen);
        painter.setBrush(PillStyles::background(style).resolved(widget));
        painter.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
        painter.setFont(taskPillFont());
        painter.setPen(PillStyles::text(style).resolved(widget));
        painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text.toUpper());
    };
    // The same conditions as in TaskRowGeometry::of; they also guard the dereference of the
    // optional.
    if (task.project && !task.project->isEmpty())
        paintPill(g.projectPill, *task.project, PillStyle::project);
    if (task.clientName)
        paintPill(g.clientPill, *task.clientName, PillStyle::client);

    painter.setFont(taskCaptionFont());
    painter.setPen(toneColor(row.caption.tone).resolved(widget));
    painter.drawText(g.caption, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                     row.caption.text.toUpper());

    // The icon shows only under the pointer, but its space is reserved in each task row, so the
    // title does not shift on hover. It is drawn 12 by 12 within a click area of 22 by 22.
    if (option.state.testFlag(QStyle::State_MouseOver))
        SymbolIcon::paint(painter, g.trash.adjusted(5, 5, -5, -5), u"trash",
                          ThemeV2::text3().resolved(widget));
}

bool TaskRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*,
                                  const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // Acts on the release of the left button; other events are reported as not handled.
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const TaskListRow* row = rowAt(index);
    if (!row)
        return false;
    // Copies: a signal may change the model and so the row under us.
    const QUuid id = row->id;
    // A click on a header is consumed whichever group it is, but only the done group's header
    // sends a signal. Leaving here also keeps headers away from the geometry, which needs a task.
    if (row->kind == TaskListRow::Kind::header) {
        if (row->group == TasksText::groupDone)
            emit doneHeaderClicked();
        return true;
    }
    const TaskRowGeometry g = TaskRowGeometry::of(*row, option.rect);
    const QPointF at = mouse->position();
    // The first match wins, so a click emits exactly one signal. The toggle's area grows by 4 on
    // each side, to 26 by 26, and still ends 6 short of the title. After an emit, `row` must not
    // be read again.
    if (g.toggle.adjusted(-4, -4, 4, 4).contains(at))
        emit toggleClicked(id);
    else if (g.trash.contains(at))
        emit deleteClicked(id);
    else if (g.projectPill.contains(at))
        emit projectClicked(row->task().project.value_or(QString()));
    else if (g.clientPill.contains(at))
        emit clientClicked(id);
    else
        emit rowClicked(id);
    return true;
}

bool TaskRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const TaskListRow* row = rowAt(index);
    // The kind is checked before the geometry is built, because that reads the task. Anything but
    // a tooltip request over the trash goes to the base class.
    if (row && row->kind == TaskListRow::Kind::task && event->type() == QEvent::ToolTip
        && TaskRowGeometry::of(*row, option.rect).trash.contains(event->pos())) {
        QToolTip::showText(event->globalPos(), TasksText::deleteHelp(), view);
        return true;
    }
    return RecordRowDelegate::helpEvent(event, view, option, index);
}
