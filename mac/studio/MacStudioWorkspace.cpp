/*
 * Draws a single document for reading: a toolbar, a header, text and table blocks, and the
 * attached files. The workspace builds its fixed frame once in the constructor, then rebuildPage
 * fills the scrolling column from the held document; setDocument runs it again when something
 * shown has changed. Table blocks go to a grid widget that measures its rows once, fixes its own
 * size and later paints from those measurements. Button and key presses leave as signals, so
 * nothing here writes to the document.
 */
#include "studio/MacStudioWorkspace.h"

#include "studio/MacStudioFileShelf.h"
#include "studio/MacStudioMarkdownReadView.h"
#include "studio/StudioRules.h"
#include "studio/StudioText.h"
#include "studio/StudioWidgets.h"
#include "ui/DialogService.h"
#include "ui/SymbolButton.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Applied on both sides of the text, so a 190 wide column leaves 190 - 2 * 14 = 162 for the words.
// Measuring and painting both use it and must agree, or the wrapped text no longer fits its row.
constexpr int cellPadding = 14;

// The constructor measures with this font and paintEvent draws with it; a change made in only one
// of those places would leave the header height wrong.
QFont headerFont()
{
    return ThemeV2::trackedFont(10, QFont::DemiBold, 0.7);
}

// Shared by measuring and painting for the same reason as the header font: the row heights hold
// only for the font they were measured with.
QFont bodyFont()
{
    return ThemeV2::font(12);
}

} // namespace

// Works out the whole layout up front, since the grid is copied and never changes afterwards. With
// a 40 high header and two rows whose tallest text is 15, the row bottoms are 40 + 15 + 28 = 83
// and 84 + 43 = 127, and the widget ends up 128 high.
MacDocumentGridReadView::MacDocumentGridReadView(const DocumentGridData& grid, QWidget* parent)
    : QWidget(parent)
    , m_data(grid)
{
    setObjectName(u"documentGridReadView"_s);
    ThemeV2::followAppearance(this);
    const int columns = int(grid.columns.size());
    const int textWidth = columnWidth - 2 * cellPadding;
    const QFontMetrics header(headerFont());
    const QFontMetrics body(bodyFont());
    // Room for one line: titles are not wrapped, unlike the cells below.
    m_headerHeight = header.height() + 2 * cellPadding;
    int y = m_headerHeight;
    for (int r = 0; r < grid.rows.size(); ++r) {
        // Starting from one line of text keeps a row at full height even when the grid has no
        // columns to measure.
        int tallest = body.height();
        for (int c = 0; c < columns; ++c) {
            // The 100000 is just a height no cell should reach, so that only the width limits the
            // wrapping. The placeholder dash is measured too, because cellText is what supplies
            // the text.
            const QRect needed = body.boundingRect(QRect(0, 0, textWidth, 100000), Qt::TextWordWrap,
                                                   cellText(grid, r, c));
            tallest = std::max(tallest, needed.height());
        }
        y += tallest + 2 * cellPadding;
        m_rowBottoms.append(y);
        // One point below each row is kept for its separating line. paintEvent skips the same
        // point when it moves to the next row, so the two must change together.
        y += 1;
    }
    // The size is fixed so that the surrounding scroll area can read the height straight away and
    // scroll sideways when the columns do not fit. A grid without columns still gets the width of
    // one.
    setFixedSize(std::max(1, columns) * columnWidth, y);
    // Painted text says nothing to assistive tools: the table reads as its lines of cells.
    setAccessibleName(StudioText::table());
    QStringList lines;
    QStringList titles;
    for (const DocumentGridColumn& c : grid.columns)
        titles << (c.title.isEmpty() ? StudioText::column() : c.title);
    lines << titles.join(u", "_s);
    for (int r = 0; r < grid.rows.size(); ++r) {
        QStringList cells;
        for (int c = 0; c < columns; ++c)
            cells << cellText(grid, r, c);
        lines << cells.join(u", "_s);
    }
    setAccessibleDescription(lines.join(u'\n'));
}

MacDocumentGridReadView::~MacDocumentGridReadView() = default;

QString MacDocumentGridReadView::cellText(const DocumentGridData& data, int row, int column)
{
    const QString text = StudioRules::Grid::cell(data, row, column);
    return text.isEmpty() ? u"\u2014"_s : text;
}

// Repeats the geometry of the constructor instead of measuring again: column c starts at c * 190,
// and each row runs from the point below the previous line to its stored bottom.
void MacDocumentGridReadView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The quarter point inset keeps a border of up to half a point, which is centred on this path,
    // inside the widget's edges.
    const QRectF frame = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    QPainterPath shape;
    shape.addRoundedRect(frame, 14, 14);
    p.fillPath(shape, ThemeV2::surface().resolved(this));
    // The header fill and the row lines are plain rectangles; without this clip they would stick
    // out past the rounded corners.
    p.save();
    p.setClipPath(shape);
    p.fillRect(QRectF(0, 0, width(), m_headerHeight),
               StudioWorkspaceTheme::panelStrong().resolved(this));
    const int columns = int(m_data.columns.size());
    p.setFont(headerFont());
    p.setPen(ThemeV2::text3().resolved(this));
    for (int c = 0; c < columns; ++c) {
        const QString title = m_data.columns.at(c).title;
        p.drawText(QRectF(c * columnWidth + cellPadding, cellPadding, columnWidth - 2 * cellPadding,
                          m_headerHeight - 2 * cellPadding),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   title.isEmpty() ? StudioText::column() : title);
    }
    int top = m_headerHeight;
    for (int r = 0; r < m_rowBottoms.size(); ++r) {
        const int bottom = m_rowBottoms.at(r);
        for (int c = 0; c < columns; ++c) {
            // Takes the raw text and not cellText, because the pen depends on whether the cell is
            // empty: the dash is drawn in a weaker colour than real text, and a cell that itself
            // contains a dash keeps the normal one.
            const QString text = StudioRules::Grid::cell(m_data, r, c);
            p.setFont(bodyFont());
            p.setPen((text.isEmpty() ? ThemeV2::text3() : ThemeV2::text1()).resolved(this));
            p.drawText(QRectF(c * columnWidth + cellPadding, top + cellPadding,
                              columnWidth - 2 * cellPadding, bottom - top - 2 * cellPadding),
                       Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                       text.isEmpty() ? u"\u2014"_s : text);
        }
        p.fillRect(QRectF(0, bottom, width(), 0.5), StudioWorkspaceTheme::border().resolved(this));
        top = bottom + 1;
    }
    // The clip has to go before the border is drawn, or it would cut off the outer half of the
    // stroke.
    p.restore();
    p.setPen(QPen(StudioWorkspaceTheme::border().resolved(this), ThemeV2::hairlineWidth(this)));
    p.drawPath(shape);
}

namespace {

// A pill of the header: symbol and text on a capsule. A label, not a control: assistive
// tools read its text and Tab passes it by.
QWidget* metadataPill(const QString& icon, const QString& text, bool accent, QWidget* parent)
{
    const ThemeColor foreground = accent ? StudioWorkspaceTheme::accent() : ThemeV2::text2();
    auto* pill = new StudioPanel(accent ? StudioWorkspaceTheme::accent().at(0.1)
                                        : StudioWorkspaceTheme::panelStrong(),
                                 ThemeColor::fixed(Qt::transparent), 12, parent);
    // The radius of 12 is half of this height, which is what makes the ends round; change both
    // together.
    pill->setFixedHeight(24);
    pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    pill->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(pill);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(6);
    row->addWidget(new SymbolView(icon, 9, foreground, pill));
    row->addWidget(studioLabel(text, 11, QFont::Medium,
                               accent ? StudioWorkspaceTheme::accentText() : foreground, pill));
    return pill;
}

} // namespace

// The document is copied, but the clock and the dialog service are held by reference and must
// outlive this view.
MacStudioDocumentReadWorkspace::MacStudioDocumentReadWorkspace(const StudioDocument& document,
                                                               const Clock& clock,
                                                               DialogService& dialogs,
                                                               QWidget* parent)
    : QWidget(parent)
    , m_document(document)
    , m_clock(clock)
    , m_dialogs(dialogs)
{
    // It fills every pixel of its own: what lies under it is not painted.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setObjectName(u"documentReadWorkspace"_s);
    ThemeV2::followAppearance(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(u"readTopBar"_s);
    // paintEvent fills a strip of this same height behind the bar, so the two numbers belong
    // together.
    bar->setFixedHeight(58);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(28, 0, 28, 0);
    row->setSpacing(12);
    StudioButtonLook backLook;
    backLook.symbol = u"chevron.left"_s;
    backLook.symbolPoints = 10;
    backLook.text = StudioText::backLabel();
    backLook.foreground = ThemeV2::text2();
    backLook.fill = StudioWorkspaceTheme::panel();
    backLook.radius = 9;
    backLook.sideInset = 11;
    auto* back = new StudioButton(backLook, QString(), bar);
    back->setObjectName(u"readBackButton"_s);
    connect(back, &QAbstractButton::clicked, this, &MacStudioDocumentReadWorkspace::backRequested);
    row->addWidget(back);
    row->addStretch(1);
    StudioButtonLook deleteLook;
    deleteLook.symbol = u"trash"_s;
    deleteLook.foreground = ThemeV2::red();
    deleteLook.fill = ThemeV2::red().at(0.1);
    deleteLook.radius = 9;
    deleteLook.size = QSize(32, 32);
    auto* remove = new StudioButton(deleteLook, StudioText::deleteDocument(), bar);
    remove->setObjectName(u"readDeleteButton"_s);
    connect(remove, &QAbstractButton::clicked, this, &MacStudioDocumentReadWorkspace::askToDelete);
    row->addWidget(remove);
    StudioButtonLook editLook;
    editLook.symbol = u"pencil"_s;
    editLook.symbolPoints = 10;
    editLook.text = StudioText::edit();
    editLook.weight = QFont::DemiBold;
    editLook.foreground = ThemeV2::black();
    editLook.fill = StudioWorkspaceTheme::accent();
    editLook.radius = -1;
    editLook.sideInset = 16;
    editLook.shadow = true;
    auto* edit = new StudioButton(editLook, QString(), bar);
    edit->setObjectName(u"readEditButton"_s);
    connect(edit, &QAbstractButton::clicked, this, &MacStudioDocumentReadWorkspace::editRequested);
    row->addWidget(edit);
    column->addWidget(bar);
    column->addWidget(new StudioRule(StudioWorkspaceTheme::border(), this));

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(u"readScrollArea"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    // The page takes the width of the viewport, so text wraps to the window and only the height
    // grows beyond it. The bars are hidden, yet the wheel and trackpad still scroll.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    m_page = new QWidget;
    m_page->setObjectName(u"readPage"_s);
    m_page->setAutoFillBackground(false);
    auto* centre = new QHBoxLayout(m_page);
    centre->setContentsMargins(48, 48, 48, 96);
    auto* holder = new QWidget(m_page);
    // On wide windows the rest is split equally on both sides: a 1500 wide page has 1500 - 96 =
    // 1404 inside its margins, so 142 stay free left and right of the 1120.
    holder->setMaximumWidth(1120);
    m_pageColumn = new QVBoxLayout(holder);
    m_pageColumn->setContentsMargins(0, 0, 0, 0);
    m_pageColumn->setSpacing(0);
    centre->addWidget(holder, 1);
    scroll->setWidget(m_page);
    // The scroll area fills what it holds; these pages draw on the screen's own colour.
    m_page->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    // Command-[ and Escape go back; Command-E edits.
    auto* backKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), this);
    connect(backKey, &QShortcut::activated, this, &MacStudioDocumentReadWorkspace::backRequested);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &MacStudioDocumentReadWorkspace::backRequested);
    // Qt maps Qt::CTRL to the Command key on macOS.
    auto* editKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), this);
    connect(editKey, &QShortcut::activated, this, &MacStudioDocumentReadWorkspace::editRequested);
    // Limits the keys to when the focus is in this view or its children. With the default
    // window-wide context they would also answer while another part of the same window has the
    // focus, and could clash with its own Escape.
    for (QShortcut* key : {backKey, escape, editKey})
        key->setContext(Qt::WidgetWithChildrenShortcut);

    // Has to come last, since it fills m_pageColumn, which exists only once the scroll area above
    // is built.
    rebuildPage();
}

MacStudioDocumentReadWorkspace::~MacStudioDocumentReadWorkspace() = default;

// Decides between the blocks and the placeholder panel. A table counts even when its cells are
// empty, while text counts only if something is left after trimming: a lone text block of spaces
// gives false, and the same block followed by an empty table gives true.
bool MacStudioDocumentReadWorkspace::hasContent(const StudioDocumentBlocks& blocks)
{
    for (const StudioDocumentBlock& block : blocks.blocks) {
        if (block.kind == StudioDocumentBlock::Kind::table)
            return true;
        if (!block.textValue().value_or(QString()).trimmed().isEmpty())
            return true;
    }
    return false;
}

// Rebuilding replaces the widgets and with them any text selection, so it happens only when a
// value used on the page differs. Whatever rebuildPage newly starts to show must be added to this
// comparison, or a change to it will not appear. Attachments are compared by id and remote path,
// in order.
void MacStudioDocumentReadWorkspace::setDocument(const StudioDocument& document)
{
    auto shown = [](const StudioDocument& d) {
        QList<std::pair<QUuid, std::optional<QString>>> files;
        for (const Attachment& a : d.attachments)
            files.append({a.id, a.remotePath});
        return std::tuple(d.title, d.content, d.structuredData, d.updatedAt.secondsSinceReference(),
                          d.type, d.clientName, d.project, files);
    };
    if (shown(document) == shown(m_document))
        return;
    m_document = document;
    rebuildPage();
}

// The answer arrives through the callback; declining leaves everything as it was. Deleting is up
// to whoever listens to the signal.
void MacStudioDocumentReadWorkspace::askToDelete()
{
    m_dialogs.confirm(this,
                      ConfirmRequest{StudioText::deleteTitle(), StudioText::deleteMessage(),
                                     StudioText::deleteLabel(), StudioText::cancel(), true},
                      this, [this](bool confirmed) {
                          if (confirmed)
                              emit deleteRequested();
                      });
}

// Empties the column and builds it anew from m_document, so it can run any number of times. The
// age of the last update is worked out here from the clock, and therefore stays as it is until the
// next rebuild.
void MacStudioDocumentReadWorkspace::rebuildPage()
{
    // The loop also takes out the spacings and the final stretch, which have no widget. An item
    // taken from a layout belongs to the caller, hence the delete; the widgets go through
    // deleteLater, so one that is still handling an event is not destroyed under it.
    while (QLayoutItem* item = m_pageColumn->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    // The widget the constructor installed this layout on; the new parts become its children.
    QWidget* holder = m_pageColumn->parentWidget();

    // Header: type line, title, pills.
    auto* typeLine = new QWidget(holder);
    auto* typeRow = new QHBoxLayout(typeLine);
    typeRow->setContentsMargins(0, 0, 0, 0);
    typeRow->setSpacing(9);
    typeRow->addWidget(new SymbolView(StudioText::typeSymbol(m_document.type), 11,
                                      StudioWorkspaceTheme::accent(), typeLine));
    auto* typeLabel = new QLabel(StudioText::typeLabel(m_document.type).toUpper(), typeLine);
    typeLabel->setObjectName(u"readTypeLabel"_s);
    typeLabel->setTextFormat(Qt::PlainText);
    typeLabel->setFont(ThemeV2::trackedFont(10, QFont::DemiBold, 1.3));
    ThemeV2::bindForeground(typeLabel, ThemeV2::text3());
    typeRow->addWidget(typeLabel);
    typeRow->addWidget(new StudioRule(StudioWorkspaceTheme::border(), typeLine, 24, 1));
    QLabel* updated =
        studioLabel(StudioText::updated(m_document.updatedAt, m_clock.now(), QLocale()), 11,
                    QFont::Normal, ThemeV2::text3(), typeLine);
    updated->setObjectName(u"readUpdatedLabel"_s);
    typeRow->addWidget(updated);
    typeRow->addStretch(1);
    m_pageColumn->addWidget(typeLine);
    m_pageColumn->addSpacing(15);

    auto* title = new QLabel(StudioRules::displayTitle(m_document.title), holder);
    title->setObjectName(u"readTitleLabel"_s);
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    title->setFont(ThemeV2::trackedFont(40, QFont::Bold, -1.1));
    ThemeV2::bindForeground(title, ThemeV2::text1());
    m_pageColumn->addWidget(title);

    if (m_document.clientName || m_document.project) {
        m_pageColumn->addSpacing(15);
        auto* pills = new QWidget(holder);
        pills->setObjectName(u"readPillsRow"_s);
        // The row is there as soon as either value is set, even to an empty string. Empty values
        // get no pill, and this minimum keeps the row at the height of one all the same.
        pills->setMinimumHeight(24);
        auto* pillRow = new QHBoxLayout(pills);
        pillRow->setContentsMargins(0, 0, 0, 0);
        pillRow->setSpacing(8);
        if (m_document.clientName && !m_document.clientName->isEmpty()) {
            QWidget* pill = metadataPill(u"person"_s, *m_document.clientName, false, pills);
            pill->setObjectName(u"readClientPill"_s);
            pillRow->addWidget(pill);
        }
        if (m_document.project && !m_document.project->isEmpty()) {
            QWidget* pill = metadataPill(u"folder"_s, *m_document.project, true, pills);
            pill->setObjectName(u"readProjectPill"_s);
            pillRow->addWidget(pill);
        }
        pillRow->addStretch(1);
        m_pageColumn->addWidget(pills);
    }

    const StudioDocumentBlocks blocks = m_document.resolvedBlocks();
    // Each branch in the loop adds its own spacing before its widget, so a blank text block
    // between two others leaves no double gap.
    if (hasContent(blocks)) {
        for (const StudioDocumentBlock& block : blocks.blocks) {
            if (const auto text = block.textValue(); text && !text->trimmed().isEmpty()) {
                m_pageColumn->addSpacing(30);
                // At most 760 wide, at the leading edge.
                auto* line = new QWidget(holder);
                auto* lineRow = new QHBoxLayout(line);
                lineRow->setContentsMargins(0, 0, 0, 0);
                auto* view = new MacStudioMarkdownReadView(*text, line);
                view->setAccessibleName(StudioText::documentText());
                view->setMaximumWidth(760);
                lineRow->addWidget(view, 1);
                // Having no stretch factor, this spacer gets room only after the text view has
                // reached its maximum of 760, and so holds the view at the leading edge.
                lineRow->addStretch(0);
                m_pageColumn->addWidget(line);
            } else if (const auto grid = block.tableValue()) {
                m_pageColumn->addSpacing(28);
                auto* scroll = new QScrollArea(holder);
                scroll->setObjectName(u"gridReadScroll"_s);
                scroll->setFrameShape(QFrame::NoFrame);
                scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                // Wide tables scroll sideways within their own area: six columns take 6 * 190 =
                // 1140, more than the 1120 the page allows. Vertically the area is as tall as the
                // table, which leaves that direction to the page.
                scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
                scroll->viewport()->setAutoFillBackground(false);
                auto* table = new MacDocumentGridReadView(*grid);
                // The scroll area takes ownership of the table, which is why it was created
                // without a parent. The call also turns on the table's background fill, so
                // switching that off must follow it; otherwise the corners outside the rounded
                // frame would be filled.
                scroll->setWidget(table);
                table->setAutoFillBackground(false);
                scroll->setFixedHeight(table->height() + 2);
                m_pageColumn->addWidget(scroll);
            }
        }
    } else {
        m_pageColumn->addSpacing(48);
        auto* empty = new StudioPanel(StudioWorkspaceTheme::panel(), StudioWorkspaceTheme::border(),
                                      16, holder);
        empty->setObjectName(u"readEmptyDocument"_s);
        auto* emptyColumn = new QVBoxLayout(empty);
        emptyColumn->setContentsMargins(24, 24, 24, 24);
        emptyColumn->setSpacing(12);
        emptyColumn->addWidget(
            new SymbolView(u"doc.text"_s, 26, StudioWorkspaceTheme::accent(), empty), 0,
            Qt::AlignLeft);
        emptyColumn->addWidget(
            studioLabel(StudioText::readyTitle(), 18, QFont::DemiBold, ThemeV2::text1(), empty));
        emptyColumn->addWidget(
            studioLabel(StudioText::readyDetail(), 13, QFont::Normal, ThemeV2::text2(), empty));
        m_pageColumn->addWidget(empty);
    }

    if (!m_document.attachments.isEmpty()) {
        m_pageColumn->addSpacing(38);
        auto* shelf = new MacStudioFileShelf(m_document.attachments, false, m_dialogs, holder);
        m_pageColumn->addWidget(shelf);
    }
    // Keeps a short document at the top instead of spreading its parts over the height of the
    // window.
    m_pageColumn->addStretch(1);
}

// The first fill must cover the whole widget, because WA_OpaquePaintEvent tells Qt to paint
// nothing beneath it. The toolbar strip is partly transparent and blends with that background, so
// it comes second.
void MacStudioDocumentReadWorkspace::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ThemeV2::background().resolved(this));
    p.fillRect(QRect(0, 0, width(), 58), ThemeV2::surface().at(0.82).resolved(this));
}
