/*
 * Shows one table as live header fields and cells, and turns edits into new grid values. Typing,
 * adding and the menu actions ask the Grid rules for a changed copy of m_data and hand it to
 * apply, which stores it, rebuilds the widgets if asked and emits changed. Height travels upwards:
 * a cell sizes itself to its text, the host's layout request reaches eventFilter, and fitHeight
 * resizes the scroll area. A newly added cell stays in m_newCell so that it can be scrolled into
 * view again while those layouts settle.
 */
#include "studio/MacDocumentGridInlineEditor.h"

#include "studio/StudioRules.h"
#include "studio/StudioText.h"
#include "studio/StudioWidgets.h"
#include "ui/InWindowMenu.h"
#include "ui/LineEditTheme.h"
#include "ui/SymbolButton.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;
namespace Grid = StudioRules::Grid;

namespace {

// A cell: plain text that grows downwards with its lines, at least 38 points high.
class GridCell final : public QTextEdit
{
public:
    GridCell(const QString& text, QWidget* parent)
        : QTextEdit(parent)
    {
        setObjectName(u"gridCell"_s);
        setAcceptRichText(false);
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Tab moves on to the next field instead of typing a tab character into the cell.
        setTabChangesFocus(true);
        setFont(ThemeV2::font(12));
        setMinimumWidth(160);
        document()->setDocumentMargin(11);
        setPlainText(text);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Base, ThemeV2::surface().resolved(this));
        palette.setColor(QPalette::Text, ThemeV2::text1().resolved(this));
        setPalette(palette);
        // The document size includes the margin of 11 on each side, so it can serve as the widget
        // height directly. It is rounded up so that the last line is not clipped: 52.4 gives 53,
        // while 31.0 stays at the minimum of 38.
        connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
                this, [this](const QSizeF& size) {
                    setFixedHeight(std::max(38, int(std::ceil(size.height()))));
                });
        // The starting height, held until the layout reports a size of its own.
        setFixedHeight(38);
    }
};

// Returns a plain QWidget, though the object is a SymbolButton; rebuildCells relies on that when
// it casts the result back to QAbstractButton to connect clicked.
QWidget* menuButton(int width, const QString& name, QWidget* parent)
{
    auto* button = new SymbolButton(u"ellipsis"_s, 11, ThemeV2::text3(), parent);
    button->setFixedSize(width, 24);
    button->setToolTip(name);
    button->setAccessibleName(name);
    return button;
}

} // namespace

MacDocumentGridInlineEditor::MacDocumentGridInlineEditor(const DocumentGridData& grid,
                                                         bool canMoveUp, bool canMoveDown,
                                                         QWidget* parent)
    : QWidget(parent)
    , m_data(grid)
{
    setObjectName(u"gridInlineEditor"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* tools = new QWidget(this);
    auto* toolRow = new QHBoxLayout(tools);
    toolRow->setContentsMargins(0, 0, 0, 0);
    toolRow->setSpacing(7);
    toolRow->addWidget(new SymbolView(u"line.3.horizontal"_s, 11, ThemeV2::text3(), tools));
    auto* up = new SymbolButton(u"arrow.up"_s, 11, ThemeV2::text2(), tools);
    up->setObjectName(u"moveTableUpButton"_s);
    up->setToolTip(StudioText::moveTableUp());
    up->setAccessibleName(StudioText::moveTableUp());
    // The two flags are read once, here. The editor does not know its place among the other
    // blocks; it only emits the request, and the owner can reach the button through moveUpButton.
    up->setEnabled(canMoveUp);
    connect(up, &QAbstractButton::clicked, this, &MacDocumentGridInlineEditor::moveUpRequested);
    m_up = up;
    auto* down = new SymbolButton(u"arrow.down"_s, 11, ThemeV2::text2(), tools);
    down->setObjectName(u"moveTableDownButton"_s);
    down->setToolTip(StudioText::moveTableDown());
    down->setAccessibleName(StudioText::moveTableDown());
    down->setEnabled(canMoveDown);
    connect(down, &QAbstractButton::clicked, this, &MacDocumentGridInlineEditor::moveDownRequested);
    m_down = down;
    for (QAbstractButton* b : {m_up, m_down}) {
        b->setFixedSize(22, 22);
        toolRow->addWidget(b);
    }
    toolRow->addStretch(1);
    // One look serves both text buttons; only its text is changed between the two.
    StudioButtonLook textLook;
    textLook.textPoints = 11;
    textLook.foreground = StudioWorkspaceTheme::accentText();
    textLook.fill = ThemeColor::fixed(Qt::transparent);
    textLook.sideInset = 6;
    textLook.height = 24;
    textLook.text = StudioText::addRow();
    auto* addRowButton = new StudioButton(textLook, QString(), tools);
    addRowButton->setObjectName(u"addRowButton"_s);
    connect(addRowButton, &QAbstractButton::clicked, this, &MacDocumentGridInlineEditor::addRow);
    toolRow->addWidget(addRowButton);
    textLook.text = StudioText::addColumn();
    auto* addColumnButton = new StudioButton(textLook, QString(), tools);
    addColumnButton->setObjectName(u"addColumnButton"_s);
    connect(addColumnButton, &QAbstractButton::clicked, this,
            &MacDocumentGridInlineEditor::addColumn);
    toolRow->addWidget(addColumnButton);
    auto* remove = new SymbolButton(u"trash"_s, 11, ThemeV2::red(), tools);
    remove->setObjectName(u"removeTableButton"_s);
    remove->setToolTip(StudioText::removeTable());
    remove->setAccessibleName(StudioText::removeTable());
    remove->setFixedSize(22, 22);
    connect(remove, &QAbstractButton::clicked, this, &MacDocumentGridInlineEditor::removeRequested);
    toolRow->addWidget(remove);
    column->addWidget(tools);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The host widens with the view, but its minimum width stops it from shrinking below 720; a
    // narrower view scrolls sideways instead.
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    m_scroll = scroll;
    // Filled with the border colour on purpose: the margins of 1 and the row spacing of 1 leave
    // strips of the fill uncovered, and those strips are the grid's outline and the lines between
    // rows.
    m_cellHost =
        new StudioPanel(StudioWorkspaceTheme::border(), StudioWorkspaceTheme::border(), 12);
    m_cellHost->setMinimumWidth(720);
    // The filters go in once m_scroll and m_cellHost are both set, because eventFilter uses them
    // without a null check.
    m_cellHost->installEventFilter(this);
    scroll->viewport()->installEventFilter(this);
    m_cells = new QGridLayout(m_cellHost);
    m_cells->setContentsMargins(1, 1, 1, 1);
    m_cells->setHorizontalSpacing(0);
    m_cells->setVerticalSpacing(1);
    scroll->setWidget(m_cellHost);
    // The scroll area fills what it holds; these pages draw on the screen's own colour.
    m_cellHost->setAutoFillBackground(false);
    column->addWidget(scroll);
    scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The cells come first, since fitHeight takes its height from the layout they fill.
    rebuildCells();
    fitHeight();
}

MacDocumentGridInlineEditor::~MacDocumentGridInlineEditor() = default;

// A column outside the grid gives null, because QList::value falls back to a default value instead
// of asserting.
QLineEdit* MacDocumentGridInlineEditor::headerField(int column) const
{
    return m_headers.value(column);
}

// A row that does not exist yields an empty list, and the second lookup then yields null, so
// neither index needs a check by the caller.
QTextEdit* MacDocumentGridInlineEditor::cellEditor(int row, int column) const
{
    return m_rows.value(row).value(column);
}

// The single place where m_data is replaced. Pass rebuild as true whenever rows or columns are
// added, removed or moved; pass false for typing, since a rebuild would destroy the field being
// typed in along with its focus and caret.
void MacDocumentGridInlineEditor::apply(const DocumentGridData& grid, bool rebuild)
{
    // An edit that leaves the grid equal ends here, with no rebuild and no signal.
    if (grid == m_data)
        return;
    m_data = grid;
    if (rebuild)
        rebuildCells();
    // Emitted last, so a listener that asks for headerField or cellEditor already gets the new
    // widgets.
    emit changed(m_data);
}

void MacDocumentGridInlineEditor::addRow()
{
    // The rebuild inside apply replaces m_rows, so the last row has to be looked up afterwards. In
    // a grid without columns value(0) is null, which focusNew accepts.
    apply(Grid::addRow(m_data), true);
    if (!m_rows.isEmpty())
        focusNew(m_rows.last().value(0));
}

void MacDocumentGridInlineEditor::addColumn()
{
    apply(Grid::addColumn(m_data), true);
    // With no headers the index is -1, for which value returns null, and the block is skipped.
    if (QLineEdit* header = m_headers.value(m_headers.size() - 1)) {
        focusNew(header);
        // The title made up for it is there to be typed over.
        header->selectAll();
    }
}

void MacDocumentGridInlineEditor::focusNew(QWidget* cell)
{
    // A QPointer, so it clears itself when a later rebuild deletes the cell. A null cell also ends
    // the tracking of the previous one.
    m_newCell = cell;
    if (!cell)
        return;
    // A child added to a visible parent stays hidden until the layout shows it on a later turn,
    // and a hidden widget cannot take the focus at once. Showing it here lets the hasFocus test in
    // revealNew succeed.
    cell->show();
    cell->setFocus(Qt::OtherFocusReason);
    revealNew();
}

void MacDocumentGridInlineEditor::revealNew()
{
    // After the layouts in flight have placed the cell: each level settles on its own turn.
    QTimer::singleShot(0, this, [this] {
        // Read when the timer fires, not when it is set, as the cell may be gone by then. The
        // focus test leaves the view alone once the user has moved to another field.
        QWidget* cell = m_newCell;
        if (!cell || !cell->hasFocus())
            return;
        // Climbs through every ancestor, so the grid's own sideways scrolling and any page that
        // scrolls around the editor both move, leaving margins of 12 across and 24 down.
        for (QWidget* up = cell->parentWidget(); up; up = up->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(up))
                area->ensureWidgetVisible(cell, 12, 24);
    });
}

// Watches the host and the viewport, and only listens: events go on to the base class and are not
// swallowed.
bool MacDocumentGridInlineEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_cellHost && event->type() == QEvent::LayoutRequest) {
        // Rows, columns and a cell's new lines change what the grid needs; the scroll area
        // hears of it only from its own layout request, so it gets one too (then it gives a
        // wider grid its full width and the scroll bar).
        fitHeight();
        QCoreApplication::postEvent(m_scroll, new QEvent(QEvent::LayoutRequest));
    } else if (watched == m_scroll->viewport() && event->type() == QEvent::Resize) {
        // A narrower view may now need the scroll bar under the grid, a wider one no longer.
        fitHeight();
    } else if (watched == m_cellHost && event->type() == QEvent::Resize && m_newCell) {
        // The host has grown or shrunk since the cell was added, so the earlier scroll position
        // may no longer show it.
        revealNew();
    }
    return QWidget::eventFilter(watched, event);
}

void MacDocumentGridInlineEditor::fitHeight()
{
    // As tall as the cells, which grow with their text; the grid scrolls only sideways. A
    // scroll area's own size hint is cached and capped at a few dozen lines, so it is set here.
    int height = m_cellHost->sizeHint().height();
    if (m_cellHost->minimumSizeHint().width() > m_scroll->viewport()->width())
        height += m_scroll->horizontalScrollBar()->sizeHint().height();
    m_scroll->setFixedHeight(height);
}

void MacDocumentGridInlineEditor::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The editor's own width affects where the cell lies in the surrounding page, so the cell is
    // brought back into view here too.
    if (m_newCell)
        revealNew();
}

// Builds a new menu on each call, owned by the editor. Its enabled states describe the grid as it
// is now, while the actions read m_data when they are triggered.
QMenu* MacDocumentGridInlineEditor::columnMenu(int i)
{
    auto* menu = new QMenu(this);
    const int count = int(m_data.columns.size());
    QAction* left = menu->addAction(StudioText::moveLeft(), this,
                                    [this, i] { apply(Grid::moveColumn(m_data, i, i - 1), true); });
    left->setEnabled(i > 0);
    QAction* right = menu->addAction(StudioText::moveRight(), this, [this, i] {
        apply(Grid::moveColumn(m_data, i, i + 1), true);
    });
    // With three columns, index 2 gives 3 < 3 and the last column cannot move right.
    right->setEnabled(i + 1 < count);
    menu->addSeparator();
    QAction* remove = menu->addAction(StudioText::deleteLabel(), this,
                                      [this, i] { apply(Grid::deleteColumn(m_data, i), true); });
    // The last remaining column cannot be deleted from here.
    remove->setEnabled(count >= 2);
    return menu;
}

// Works like columnMenu, except that Delete is offered however few rows there are; Grid::deleteRow
// decides the result, and an unchanged grid stops in apply.
QMenu* MacDocumentGridInlineEditor::rowMenu(int i)
{
    auto* menu = new QMenu(this);
    const int count = int(m_data.rows.size());
    QAction* up = menu->addAction(StudioText::moveUp(), this,
                                  [this, i] { apply(Grid::moveRow(m_data, i, i - 1), true); });
    up->setEnabled(i > 0);
    QAction* down = menu->addAction(StudioText::moveDown(), this,
                                    [this, i] { apply(Grid::moveRow(m_data, i, i + 1), true); });
    down->setEnabled(i + 1 < count);
    menu->addAction(StudioText::duplicate(), this,
                    [this, i] { apply(Grid::duplicateRow(m_data, i), true); });
    menu->addSeparator();
    menu->addAction(StudioText::deleteLabel(), this,
                    [this, i] { apply(Grid::deleteRow(m_data, i), true); });
    return menu;
}

void MacDocumentGridInlineEditor::rebuildCells()
{
    // Taking an item out of the layout passes its ownership here, so it is deleted by hand. The
    // widgets go through deleteLater because a rebuild can begin in an action of a menu opened
    // from one of their own buttons.
    while (QLayoutItem* item = m_cells->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    // Cleared at once, so that the lists never hand out widgets that are waiting to be deleted.
    m_headers.clear();
    m_rows.clear();
    const int columns = int(m_data.columns.size());
    for (int c = 0; c < columns; ++c) {
        // The header's tint laid over the surface, opaque over the grid's hairline fill.
        const ThemeColor& tint = StudioWorkspaceTheme::panelStrong();
        const ThemeColor& surface = ThemeV2::surface();
        // The tint is translucent, and used as it is it would let the line colour through.
        // Building a QColor from rgb() drops the alpha, which then becomes the share of tint in
        // the mix, once for light and once for dark.
        const ThemeColor headerFill(
            ThemeV2::mix(surface.light(), QColor(tint.light().rgb()), tint.light().alphaF()),
            ThemeV2::mix(surface.dark(), QColor(tint.dark().rgb()), tint.dark().alphaF()));
        auto* cell = new StudioPanel(headerFill, ThemeColor::fixed(Qt::transparent), 0, m_cellHost);
        cell->setMinimumWidth(160);
        auto* row = new QHBoxLayout(cell);
        row->setContentsMargins(11, 11, 11, 11);
        row->setSpacing(4);
        auto* field = new QLineEdit(m_data.columns.at(c).title, cell);
        field->setObjectName(u"gridHeaderField"_s);
        field->setFrame(false);
        field->setFont(ThemeV2::font(11, QFont::DemiBold));
        // People count from one: index 0 is shown and read aloud as column 1.
        field->setPlaceholderText(StudioText::columnPlaceholder(c + 1));
        field->setAccessibleName(StudioText::columnTitleName(c + 1));
        ThemeV2::bindLineEdit(field);
        // textEdited fires for typing only, not for setText. The captured index stays right
        // because any change to the column order rebuilds the fields.
        connect(field, &QLineEdit::textEdited, this, [this, c](const QString& title) {
            apply(Grid::renameColumn(m_data, c, title), false);
        });
        row->addWidget(field, 1);
        QWidget* menu = menuButton(24, StudioText::columnMenuName(c + 1), cell);
        menu->setObjectName(u"columnMenuButton"_s);
        connect(static_cast<QAbstractButton*>(menu), &QAbstractButton::clicked, this,
                // Laid in the window under the button, not a popup window of its own.
                [this, c, menu] { showMenuInWindow(columnMenu(c), menu); });
        row->addWidget(menu);
        m_headers.append(field);
        m_cells->addWidget(cell, 0, c);
        m_cells->setColumnStretch(c, 1);
    }
    for (int r = 0; r < m_data.rows.size(); ++r) {
        QList<QTextEdit*> editors;
        for (int c = 0; c < columns; ++c) {
            auto* cell = new GridCell(Grid::cell(m_data, r, c), m_cellHost);
            cell->setAccessibleName(StudioText::cellName(r + 1, c + 1));
            // Connected after the constructor has filled in the text, so the first fill is not
            // reported as an edit.
            connect(cell, &QTextEdit::textChanged, this, [this, cell, r, c] {
                apply(Grid::setCell(m_data, r, c, cell->toPlainText()), false);
            });
            editors.append(cell);
            // Layout row 0 holds the headers, so data row 0 lies in layout row 1.
            m_cells->addWidget(cell, r + 1, c);
        }
        QWidget* menu = menuButton(28, StudioText::rowMenuName(r + 1), m_cellHost);
        menu->setObjectName(u"rowMenuButton"_s);
        connect(static_cast<QAbstractButton*>(menu), &QAbstractButton::clicked, this,
                [this, r, menu] { showMenuInWindow(rowMenu(r), menu); });
        // The button shares the last column's place in the layout and is created after the row's
        // cells, so it is stacked above the text in the top right corner. Without columns the
        // index would be -1, hence the lower bound of 0.
        m_cells->addWidget(menu, r + 1, std::max(0, columns - 1), Qt::AlignRight | Qt::AlignTop);
        m_rows.append(editors);
    }
}
