/*
 * Runs the studio section as one stack of faces: the library, a read workspace and an editor. User
 * actions go to the model, and the model's signals come back to refreshLibrary and refreshFace,
 * which set the widgets from its state; the widgets hold no choices of their own. The library
 * shows one list model through two views, rows and cards, each painted by its delegate. The row's
 * delete button is only painted, so the screen filters the views' mouse events to find what was
 * hit. The library must be built before the first refresh, which uses its widgets.
 */
#include "studio/MacStudioScreen.h"

#include "studio/MacStudioEditWorkspace.h"
#include "studio/MacStudioWorkspace.h"
#include "studio/StudioLibraryModel.h"
#include "studio/StudioText.h"
#include "studio/StudioWidgets.h"
#include "ui/DialogService.h"
#include "ui/FilterDropdownV2.h"
#include "ui/InWindowMenu.h"
#include "ui/RecordRowDelegate.h"
#include "ui/SearchFieldV2.h"
#include "ui/SymbolButton.h"
#include "ui/SymbolIcon.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Roles = StudioDocumentListModel::Role;
namespace Lib = StudioLibraryTheme;

namespace {

// Used by the row delegate for its rows and by refreshLibrary for the height of the whole list
// card, so both change together.
constexpr int studioRowHeight = 56;
constexpr int cardHeight = 182;
// A grid cell is the card plus this gap. The delegate insets the card by half of it on each side,
// so neighbours stand 14 apart while the outer edge keeps 7.
constexpr int gridGap = 14;
// The miniature's lines start this far below its top and end at least this far above its foot.
constexpr qreal thumbnailInset = 10;
// Caps the child of a CentredColumn alone; the side insets come on top of it.
constexpr int contentMaxWidth = 960;
constexpr int sideInset = 48;

// Lays its one child out at most maxWidth wide, centred, over the full height.
class CentredColumn final : public QWidget
{
public:
    // The child may come without a parent, as the filter bar and the content do; it belongs to
    // this widget from here on. No layout is involved: resizeEvent places the child.
    CentredColumn(QWidget* child, int maxWidth, QMargins margins, QWidget* parent)
        : QWidget(parent)
        , m_child(child)
        , m_maxWidth(maxWidth)
        , m_margins(margins)
    {
        child->setParent(this);
    }
    QSize sizeHint() const override
    {
        const QSize inner = m_child->sizeHint();
        return {inner.width() + m_margins.left() + m_margins.right(),
                inner.height() + m_margins.top() + m_margins.bottom()};
    }
    // A minimum width of 0 lets the window go narrower than the child would ask for; only the
    // height is held.
    QSize minimumSizeHint() const override
    {
        return {0, m_child->minimumSizeHint().height() + m_margins.top() + m_margins.bottom()};
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        const int available = width() - m_margins.left() - m_margins.right();
        // With 48 at each side, a width of 1200 leaves 1104: the child gets 960 and starts at 48 +
        // 72 = 120. A width of 800 leaves 704, all of it the child's, starting at 48.
        const int w = std::min(m_maxWidth, std::max(0, available));
        const int x = m_margins.left() + (available - w) / 2;
        m_child->setGeometry(x, m_margins.top(), w,
                             std::max(0, height() - m_margins.top() - m_margins.bottom()));
    }

private:
    QWidget* m_child;
    int m_maxWidth;
    QMargins m_margins;
};

// Shared by the row's painting and the click test in eventFilter, so the button is hit where it is
// drawn. Both pass the row in viewport coordinates. A row 960 wide and 56 high at the origin gives
// x 928 to 946 and y 19 to 37.
QRectF deleteButtonRect(const QRectF& row)
{
    return QRectF(row.right() - 14 - 18, row.center().y() - 9, 18, 18);
}

// Draws a capsule that ends at right, then moves right past it, so successive calls fill a row
// from right to left. The text is not shortened: a long name takes its room from the title.
void paintPill(QPainter& p, qreal& right, qreal middle, const QString& text, const QFont& font,
               const QColor& fg, const QColor& fill)
{
    const QFontMetricsF metrics(font);
    // 7 of padding at each end. Text 40 wide with right at 800 gives a box from 746 to 800 and
    // leaves right at 734, 12 short of it.
    const qreal width = metrics.horizontalAdvance(text) + 14;
    const QRectF box(right - width, middle - (metrics.height() + 4) / 2, width,
                     metrics.height() + 4);
    QPainterPath capsule;
    // A radius of half the height turns the ends into half circles.
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    p.fillPath(capsule, fill);
    p.setFont(font);
    p.setPen(fg);
    p.drawText(box, Qt::AlignCenter, text);
    right = box.left() - 12;
}

// The grid's list view, centred in its width by a viewport margin.
class StudioGridView final : public QListView
{
public:
    using QListView::QListView;
    // setViewportMargins is protected in Qt's scroll area, so a subclass has to pass it on.
    void setLeftMargin(int margin) { setViewportMargins(margin, 0, 0, 0); }
};

} // namespace

// One painted list row: type symbol, title over preview, client and project pills, the
// relative date and, under the pointer, the delete button.
class StudioRowDelegate final : public RecordRowDelegate
{
public:
    explicit StudioRowDelegate(QObject* parent)
        : RecordRowDelegate(studioRowHeight, parent)
    {}

protected:
    // Works inwards from the right edge: delete button, date, project, client. Each moves right
    // further left, and the title and preview get what remains between the symbol and that point.
    void paintRow(QPainter& p, const QStyleOptionViewItem& option,
                  const QModelIndex& index) const override
    {
        const QWidget* w = option.widget;
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF row(option.rect);
        const QRectF content = row.adjusted(14, 10, -14, -10);
        const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
        const QColor accent = StudioWorkspaceTheme::accent().resolved(w);
        QColor symbolColour = accent;
        symbolColour.setAlphaF(0.85f);
        SymbolIcon::paint(p, QRectF(content.left() + 1, content.center().y() - 8, 16, 16),
                          index.data(Roles::TypeSymbolRole).toString(), symbolColour);

        qreal right = content.right();
        // Hovering takes 30 from the right: the button starts 32 inside the row and 12 more are
        // kept clear, against the usual inset of 14. The date and the pills shift left by that
        // much.
        if (hovered) {
            const QRectF button = deleteButtonRect(row);
            p.setPen(Qt::NoPen);
            p.setBrush(Lib::cardElevated().resolved(w));
            p.drawEllipse(button);
            SymbolIcon::paint(p, button.adjusted(5, 5, -5, -5), u"xmark",
                              Lib::textTertiary().resolved(w));
            right = button.left() - 12;
        }
        const QFont dateFont = ThemeV2::font(11);
        p.setFont(dateFont);
        p.setPen(Lib::textTertiary().resolved(w));
        // The date has a fixed slot of 64, whatever its text, so the pills start at the same place
        // in each row.
        p.drawText(QRectF(right - 64, content.top(), 64, content.height()),
                   Qt::AlignRight | Qt::AlignVCenter,
                   index.data(Roles::UpdatedTextRole).toString());
        right -= 64 + 12;
        const QVariant project = index.data(Roles::ProjectRole);
        const QVariant client = index.data(Roles::ClientNameRole);
        // An invalid variant means the document has no project, or no client below; nothing is
        // drawn and right stays, so no hole is left. The project comes first and so stands
        // rightmost.
        if (project.isValid()) {
            QColor fg = accent;
            fg.setAlphaF(0.8f);
            QColor fill = accent;
            fill.setAlphaF(0.08f);
            paintPill(p, right, content.center().y(), project.toString(), ThemeV2::font(10), fg,
                      fill);
        }
        if (client.isValid())
            paintPill(p, right, content.center().y(), client.toString(),
                      ThemeV2::font(10, QFont::Medium), Lib::textSecondary().resolved(w),
                      Lib::cardElevated().resolved(w));

        // A slot of 20 for the symbol and 12 of gap: the text starts 46 from the row's left edge.
        const qreal left = content.left() + 20 + 12;
        // Long pills can push right past left; the width then stops at 0 instead of turning
        // negative.
        const qreal width = std::max<qreal>(0, right - left);
        const QFont titleFont = ThemeV2::font(13, QFont::Medium);
        const QFont previewFont = ThemeV2::font(11);
        const QFontMetricsF titleMetrics(titleFont);
        const QFontMetricsF previewMetrics(previewFont);
        // Centres title and preview as one block. With heights of 16 and 14 the block is 32 high,
        // so in a row of 56 it starts 12 below the top.
        const qreal top =
            content.center().y() - (titleMetrics.height() + 2 + previewMetrics.height()) / 2;
        p.setFont(titleFont);
        p.setPen(ThemeV2::text1().resolved(w));
        p.drawText(QRectF(left, top, width, titleMetrics.height()), Qt::AlignLeft,
                   titleMetrics.elidedText(index.data(Roles::TitleRole).toString(), Qt::ElideRight,
                                           width));
        p.setFont(previewFont);
        p.setPen(Lib::textTertiary().resolved(w));
        p.drawText(QRectF(left, top + titleMetrics.height() + 2, width, previewMetrics.height()),
                   Qt::AlignLeft,
                   elidedAtWord(previewMetrics, index.data(Roles::PreviewRole).toString(), width));
        // The hairline under every row but the last, inset past the symbol.
        if (index.row() + 1 < index.model()->rowCount())
            p.fillRect(QRectF(row.left() + 44, row.bottom() + 0.5, row.width() - 44, 0.5),
                       Lib::borderSubtle().resolved(w));
    }
};

// One painted card: the miniature of the first lines with its type badge, then the title,
// the client and the relative date.
class StudioCardDelegate final : public QStyledItemDelegate
{
public:
    explicit StudioCardDelegate(QObject* parent)
        : QStyledItemDelegate(parent)
    {}
    // Only stores the width. layOutGrid sets the view's grid size right after it, which makes the
    // view lay its items out again.
    void setCardWidth(int width) { m_width = width; }
    // Must equal the grid size set in layOutGrid, as paint takes the gap back out of the cell it
    // is given.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return {m_width + gridGap, cardHeight + gridGap};
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QPainter& p = *painter;
        // The view uses one painter for all its items, so the pen, font and clip set here have to
        // be undone by the restore at the end.
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        const QWidget* w = option.widget;
        const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
        const QRectF card =
            QRectF(option.rect)
                .adjusted(gridGap / 2.0, gridGap / 2.0, -gridGap / 2.0, -gridGap / 2.0);
        QPainterPath shape;
        shape.addRoundedRect(card, 12, 12);
        p.fillPath(shape, Lib::card().resolved(w));
        p.setPen(QPen((hovered ? Lib::border() : Lib::borderSubtle()).resolved(w),
                      ThemeV2::hairlineWidth(w)));
        p.drawPath(shape);
        if (option.state.testFlag(QStyle::State_HasFocus))
            ThemeV2::paintFocusRing(p, card, 12, w);

        // Everything below hangs from this box: the badge sits in its lower right corner and the
        // title starts 10 under its foot.
        const QRectF mini(card.left() + 12, card.top() + 12, card.width() - 24, 88);
        QPainterPath miniShape;
        miniShape.addRoundedRect(mini, 8, 8);
        p.fillPath(miniShape, Lib::cardElevated().resolved(w));
        const QString symbol = index.data(Roles::TypeSymbolRole).toString();
        // A second save level, so that the rounded clip ends with the miniature and does not cut
        // off the title and date below.
        p.save();
        p.setClipPath(miniShape);
        // A blank document has no lines to show, so its type symbol stands in the middle instead.
        if (index.data(Roles::ContentBlankRole).toBool()) {
            SymbolIcon::paint(p, QRectF(mini.center().x() - 13, mini.center().y() - 13, 26, 26),
                              symbol, Lib::textTertiary().at(0.5).resolved(w));
        } else {
            qreal y = mini.top() + thumbnailInset;
            const QFont headingFont = ThemeV2::font(7.5, QFont::Bold);
            const QFont lineFont = ThemeV2::font(6.5);
            // Each entry is a map with the line's text and whether it is a heading, which picks
            // the larger bold font and the stronger ink.
            for (const QVariant& entry : index.data(Roles::PreviewLinesRole).toList()) {
                const QVariantMap line = entry.toMap();
                const bool heading = line.value(u"heading"_s).toBool();
                const QFont& font = heading ? headingFont : lineFont;
                const QFontMetricsF metrics(font);
                // Whole lines only: one that would reach the inset at the foot is left out.
                if (y + metrics.height() > mini.bottom() - thumbnailInset)
                    break;
                p.setFont(font);
                p.setPen(ThemeV2::ink().at(heading ? 0.85 : 0.45).resolved(w));
                p.drawText(QRectF(mini.left() + 10, y, mini.width() - 20, metrics.height()),
                           Qt::AlignLeft,
                           metrics.elidedText(line.value(u"text"_s).toString(), Qt::ElideRight,
                                              mini.width() - 20));
                y += metrics.height() + 2.5;
            }
        }
        p.restore();
        const QRectF badge(mini.right() - 6 - 17, mini.bottom() - 6 - 17, 17, 17);
        QPainterPath badgeShape;
        badgeShape.addRoundedRect(badge, 4, 4);
        // A fixed translucent black, the same in both appearances, unlike the themed colours
        // around it.
        p.fillPath(badgeShape, QColor(0, 0, 0, 140));
        QColor accent = StudioWorkspaceTheme::accent().resolved(w);
        accent.setAlphaF(0.9f);
        SymbolIcon::paint(p, badge.adjusted(4, 4, -4, -4), symbol, accent);

        // From here y runs down the card, and each block adds its own height and gap to it.
        qreal y = mini.bottom() + 10;
        const qreal left = card.left() + 12;
        const qreal width = card.width() - 24;
        const QFont titleFont = ThemeV2::font(12, QFont::Medium);
        const QFontMetricsF titleMetrics(titleFont);
        p.setFont(titleFont);
        p.setPen(ThemeV2::text1().resolved(w));
        const QString title = index.data(Roles::TitleRole).toString();
        // Measured in a box 1000 high, so the wrapped title reports its full height before it is
        // cut.
        const QRectF titleBox =
            titleMetrics.boundingRect(QRectF(left, y, width, 1000), Qt::TextWordWrap, title);
        // Two lines at most: a title that wraps to three lines of 15 measures 45 and gets 30.
        // drawText clips to its box, so the third line does not show.
        const qreal titleHeight = std::min(titleBox.height(), titleMetrics.height() * 2);
        p.drawText(QRectF(left, y, width, titleHeight), Qt::TextWordWrap, title);
        y += titleHeight + 3;
        const QFont smallFont = ThemeV2::font(11);
        const QFontMetricsF small(smallFont);
        p.setFont(smallFont);
        // Without a client y stays where it is and the date moves up into that place.
        if (const QVariant client = index.data(Roles::ClientNameRole); client.isValid()) {
            p.setPen(Lib::textTertiary().resolved(w));
            p.drawText(QRectF(left, y, width, small.height()), Qt::AlignLeft,
                       small.elidedText(client.toString(), Qt::ElideRight, width));
            y += small.height() + 3;
        }
        p.setPen(Lib::textTertiary().resolved(w));
        p.drawText(QRectF(left, y + 2, width, small.height()), Qt::AlignLeft,
                   index.data(Roles::UpdatedTextRole).toString());
        p.restore();
    }

private:
    // Holds only until layOutGrid sets the real width; it is the same 210 that layOutGrid starts
    // from when it counts columns.
    int m_width = 210;
};

// The model is used by reference throughout and has to outlive the screen. The exit callback may
// be empty.
MacStudioScreen::MacStudioScreen(StudioLibraryModel& model, StudioEditorStores stores,
                                 DialogService& dialogs, std::function<void()> onExit,
                                 QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_stores(stores)
    , m_dialogs(dialogs)
    , m_onExit(std::move(onExit))
{
    // It fills every pixel of its own: what lies under it is not painted.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setObjectName(u"studioScreen"_s);
    ThemeV2::followAppearance(this);
    m_faces = new QStackedLayout(this);
    m_faces->setContentsMargins(0, 0, 0, 0);
    m_library = buildLibrary();
    m_faces->addWidget(m_library);
    connect(&m_model, &StudioLibraryModel::libraryChanged, this, &MacStudioScreen::refreshLibrary);
    connect(&m_model, &StudioLibraryModel::faceChanged, this, &MacStudioScreen::refreshFace);
    // A change to the open document goes into the existing read workspace, which keeps the widget
    // and its place in the stack. With no document selected, the workspace is left as it is until
    // refreshFace decides on it.
    connect(&m_model, &StudioLibraryModel::selectedDocumentChanged, this, [this] {
        if (m_read)
            if (const auto document = m_model.selectedDocument())
                m_read->setDocument(*document);
    });
    // The signals report changes only, so the state the model already has is drawn once by hand.
    // This needs the widgets that buildLibrary made.
    refreshLibrary();
    refreshFace();
}

MacStudioScreen::~MacStudioScreen() = default;

// Builds the header, the filter bar and the content pages once and wires them to the model. The
// count, filter options, toggle states and current page are left to refreshLibrary.
QWidget* MacStudioScreen::buildLibrary()
{
    auto* library = new QWidget(this);
    library->setObjectName(u"studioLibrary"_s);
    auto* column = new QVBoxLayout(library);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(library);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(sideInset, 36, sideInset, 18);
    headerRow->setSpacing(0);
    StudioButtonLook backLook;
    backLook.symbol = u"chevron.left"_s;
    backLook.foreground = Lib::textSecondary();
    backLook.fill = Lib::card();
    backLook.radius = 9;
    backLook.size = QSize(30, 30);
    auto* back = new StudioButton(backLook, StudioText::backToHome(), header);
    back->setObjectName(u"studioBackButton"_s);
    connect(back, &QAbstractButton::clicked, this, [this] {
        if (m_onExit)
            m_onExit();
    });
    headerRow->addWidget(back);
    headerRow->addSpacing(12);
    QLabel* title =
        studioLabel(StudioText::studioTitle(), 22, QFont::DemiBold, ThemeV2::text1(), header);
    headerRow->addWidget(title);
    headerRow->addSpacing(6);
    // Starts empty and gets its number in refreshLibrary. The margins set below are the padding of
    // the capsule that paintEvent draws around it.
    m_count = studioLabel(QString(), 11, QFont::Medium, Lib::textTertiary(), header);
    m_count->setObjectName(u"studioCountBadge"_s);
    m_count->setContentsMargins(7, 3, 7, 3);
    // The label must stay unfilled: the capsule is painted by the screen underneath it and would
    // be covered.
    m_count->setAutoFillBackground(false);
    headerRow->addWidget(m_count);
    headerRow->addStretch(1);
    StudioButtonLook plusLook;
    plusLook.symbol = u"plus"_s;
    plusLook.symbolPoints = 14;
    plusLook.foreground = StudioWorkspaceTheme::accent();
    plusLook.fill = StudioWorkspaceTheme::accent().at(0.12);
    plusLook.radius = 14;
    plusLook.size = QSize(28, 28);
    auto* plus = new StudioButton(plusLook, StudioText::newDocument(), header);
    plus->setObjectName(u"studioNewButton"_s);
    connect(plus, &QAbstractButton::clicked, &m_model, &StudioLibraryModel::createDocument);
    headerRow->addWidget(plus);
    column->addWidget(header);

    // Made without a parent, because the CentredColumn further down adopts it.
    auto* bar = new QWidget;
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(0, 0, 0, 0);
    barRow->setSpacing(10);
    m_search = new SearchFieldV2(StudioText::searchPlaceholder(), bar);
    m_search->setObjectName(u"studioSearchField"_s);
    // Typed text goes to the model, and refreshLibrary writes the model's text back, so a search
    // set elsewhere shows here too.
    connect(m_search, &SearchFieldV2::textChanged, &m_model, &StudioLibraryModel::setSearchText);
    barRow->addWidget(m_search, 1);
    // The options start empty here and in the client filter; refreshLibrary fills both from the
    // values the model lists.
    m_projects =
        new FilterDropdownV2(StudioText::allProjects(), false, {}, StudioText::allProjects(), bar);
    m_projects->setObjectName(u"studioProjectFilter"_s);
    connect(m_projects, &FilterDropdownV2::selected, &m_model,
            &StudioLibraryModel::setSelectedProject);
    barRow->addWidget(m_projects);
    m_clients =
        new FilterDropdownV2(StudioText::allClients(), false, {}, StudioText::allClients(), bar);
    m_clients->setObjectName(u"studioClientFilter"_s);
    connect(m_clients, &FilterDropdownV2::selected, &m_model,
            &StudioLibraryModel::setSelectedClient);
    barRow->addWidget(m_clients);
    auto* toggle = new StudioPanel(Lib::card(), Lib::border().at(0.6), 8, bar);
    auto* toggleRow = new QHBoxLayout(toggle);
    toggleRow->setContentsMargins(0, 0, 0, 0);
    toggleRow->setSpacing(0);
    StudioButtonLook toggleLook;
    toggleLook.symbol = u"square.grid.2x2"_s;
    toggleLook.size = QSize(30, 28);
    toggleLook.radius = 8;
    m_gridToggle = new StudioButton(toggleLook, StudioText::gridLayout(), toggle);
    m_gridToggle->setObjectName(u"studioGridToggle"_s);
    toggleLook.symbol = u"list.bullet"_s;
    m_listToggle = new StudioButton(toggleLook, StudioText::listLayout(), toggle);
    m_listToggle->setObjectName(u"studioListToggle"_s);
    // A click only tells the model. Which button looks pressed, and which page shows, follows in
    // refreshLibrary.
    connect(m_gridToggle, &QAbstractButton::clicked, this, [this] { m_model.setListView(false); });
    connect(m_listToggle, &QAbstractButton::clicked, this, [this] { m_model.setListView(true); });
    toggleRow->addWidget(m_gridToggle);
    toggleRow->addWidget(m_listToggle);
    barRow->addWidget(toggle);
    auto* barHolder =
        new CentredColumn(bar, contentMaxWidth, QMargins(sideInset, 0, sideInset, 20), library);
    // The 20 is the bottom margin given just above. CentredColumn takes its margins off its
    // height, so a smaller value here would squeeze the bar.
    barHolder->setFixedHeight(bar->sizeHint().height() + 20);
    column->addWidget(barHolder);

    auto* content = new QWidget;
    // Three pages, of which refreshLibrary shows one: the empty state, the list and the grid.
    m_content = new QStackedLayout(content);
    m_empty = new QWidget(content);
    m_empty->setObjectName(u"studioEmptyState"_s);
    auto* emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setContentsMargins(0, 80, 0, 0);
    emptyColumn->setSpacing(10);
    emptyColumn->addWidget(new SymbolView(u"doc.text"_s, 36, Lib::textTertiary().at(0.4), m_empty),
                           0, Qt::AlignHCenter);
    QLabel* emptyTitle =
        studioLabel(StudioText::emptyTitle(), 14, QFont::Medium, Lib::textSecondary(), m_empty);
    emptyTitle->setObjectName(u"studioEmptyTitle"_s);
    emptyColumn->addWidget(emptyTitle, 0, Qt::AlignHCenter);
    emptyColumn->addWidget(
        studioLabel(StudioText::emptyDetail(), 12, QFont::Normal, Lib::textTertiary(), m_empty), 0,
        Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    m_content->addWidget(m_empty);

    m_listCard = new StudioPanel(Lib::card(), Lib::border().at(0.6), 12, content);
    auto* listCardColumn = new QVBoxLayout(m_listCard);
    listCardColumn->setContentsMargins(0, 0, 0, 0);
    m_list = new QListView(m_listCard);
    m_list->setObjectName(u"studioListView"_s);
    RecordRowDelegate::setUpView(m_list);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_rowDelegate = new StudioRowDelegate(m_list);
    m_list->setItemDelegate(m_rowDelegate);
    // The grid gets the same model, so both views agree on rows and order, and a row number means
    // the same in either.
    m_list->setModel(m_model.listModel());
    // Hides the bar only; the list still scrolls by wheel, trackpad or keyboard.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listCard->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // Item views receive their mouse events on the viewport, so that is where the filter has to
    // sit.
    m_list->viewport()->installEventFilter(this);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setAccessibleName(StudioText::studioTitle());
    listCardColumn->addWidget(m_list);
    auto* listHolder = new QWidget(content);
    auto* listHolderColumn = new QVBoxLayout(listHolder);
    listHolderColumn->setContentsMargins(0, 0, 0, 0);
    // This moves the card from content to the holder, which is the page in the stack;
    // refreshLibrary finds it again as the card's parent.
    listHolderColumn->addWidget(m_listCard, 1);
    // Takes the height left over once the card has reached the maximum that refreshLibrary sets,
    // which keeps a short list at the top.
    listHolderColumn->addStretch(0);
    m_content->addWidget(listHolder);

    // layOutGrid casts m_grid back to StudioGridView to set its margin, so it must be created as
    // that type.
    m_grid = new StudioGridView(content);
    m_grid->setObjectName(u"studioGridView"_s);
    m_grid->setViewMode(QListView::IconMode);
    m_grid->setFlow(QListView::LeftToRight);
    m_grid->setWrapping(true);
    m_grid->setResizeMode(QListView::Adjust);
    m_grid->setMovement(QListView::Static);
    // Lets the view measure one item and use its size for the rest, which holds because the
    // delegate gives each card the same size.
    m_grid->setUniformItemSizes(true);
    m_grid->setMouseTracking(true);
    m_grid->setFrameShape(QFrame::NoFrame);
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    // Scrolling by item would jump a whole row of cards, 196 at a time.
    m_grid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->viewport()->setAutoFillBackground(false);
    m_grid->setAutoFillBackground(false);
    m_grid->viewport()->setAttribute(Qt::WA_Hover);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    m_grid->setAccessibleName(StudioText::studioTitle());
    m_cardDelegate = new StudioCardDelegate(m_grid);
    m_grid->setItemDelegate(m_cardDelegate);
    m_grid->setModel(m_model.listModel());
    m_grid->viewport()->installEventFilter(this);
    // The view itself is watched for Resize, and its viewport for clicks. The viewport also
    // resizes when layOutGrid changes the margin, so it would be the wrong one to follow.
    m_grid->installEventFilter(this);
    m_content->addWidget(m_grid);
    for (QListView* view : {m_list, m_grid}) {
        // Covers opening without the click path of eventFilter, such as from the keyboard.
        connect(view, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
            m_model.open(index.data(RecordListModelBase::IdRole).toUuid());
        });
        // For a scroll area this position is in viewport coordinates, so it fits indexAt as it is,
        // and the menu is placed relative to the viewport.
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& pos) {
            const QModelIndex index = view->indexAt(pos);
            if (!index.isValid())
                return;
            // Laid in the window at the pointer, not a popup window of its own.
            if (QMenu* menu = openContextMenu(index.row()))
                showMenuInWindow(menu, view->viewport(), false, pos);
        });
    }
    auto* contentHolder =
        new CentredColumn(content, contentMaxWidth, QMargins(sideInset, 0, sideInset, 48), library);
    column->addWidget(contentHolder, 1);
    return library;
}

// Builds the menu for a row and returns it without showing it; the caller does that. A row outside
// the model gives null.
QMenu* MacStudioScreen::openContextMenu(int row)
{
    const QModelIndex index = m_model.listModel()->index(row, 0);
    if (!index.isValid())
        return nullptr;
    // The actions keep the document's id, not its row, as rows may shift while the menu is open.
    const QUuid id = index.data(RecordListModelBase::IdRole).toUuid();
    auto* menu = new QMenu(this);
    menu->setObjectName(u"studioDocumentMenu"_s);
    // The menu deletes itself on closing, so a caller must not hold on to the pointer.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* open = menu->addAction(SymbolIcon::icon(u"doc.text", ThemeV2::text1().resolved(this)),
                                    StudioText::open());
    connect(open, &QAction::triggered, this, [this, id] { m_model.open(id); });
    menu->addSeparator();
    QAction* remove = menu->addAction(SymbolIcon::icon(u"trash", ThemeV2::red().resolved(this)),
                                      StudioText::deleteLabel());
    connect(remove, &QAction::triggered, this, [this, id] { m_model.deleteDocument(id); });
    return menu;
}

// Turns left clicks in either view into open or delete, and a resize of the grid into a new
// layout. Returning true ends the event here; false lets the view have it.
bool MacStudioScreen::eventFilter(QObject* watched, QEvent* event)
{
    const bool inList = watched == m_list->viewport();
    const bool inGrid = watched == m_grid->viewport();
    if ((inList || inGrid) && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Other buttons pass through, which leaves the right button to the context menu.
        if (mouse->button() != Qt::LeftButton)
            return false;
        QListView* view = inList ? m_list : m_grid;
        const QModelIndex index = view->indexAt(mouse->position().toPoint());
        if (!index.isValid())
            return false;
        // Read before the model is called, since opening or deleting may change the rows and make
        // the index stale.
        const QUuid id = index.data(RecordListModelBase::IdRole).toUuid();
        // Only list rows have this button. No hover test is needed: a pointer inside the button is
        // over its row, which is when the button is painted.
        if (inList && deleteButtonRect(view->visualRect(index)).contains(mouse->position())) {
            m_model.deleteDocument(id);
            return true;
        }
        m_model.open(id);
        // Keeps the release from the view, which in some styles would activate the item on a
        // single click and open it a second time.
        return true;
    }
    // The grid already has its new width at this point. The event still goes on to the view, which
    // needs it for its own layout.
    if (watched == m_grid && event->type() == QEvent::Resize)
        layOutGrid();
    return QWidget::eventFilter(watched, event);
}

// Fits as many columns as the width allows, widens the cards to share the rest, and centres the
// block. At 960: 960 / 224 gives 4 columns, the card is 240 - 14 - 2 = 224, the cells use 4 * 238
// = 952, and the margin is 4.
void MacStudioScreen::layOutGrid()
{
    // The view's own width: the viewport narrows by the centring margin set here.
    const int width = m_grid->width();
    // At least one column, also when the view is narrower than a single cell; the division below
    // relies on it.
    const int columns = std::max(1, width / (210 + gridGap));
    // A little short of the full share: the view wraps a row that would fill it exactly.
    const int card = std::min(260, width / columns - gridGap - 2);
    // The cap of 260 is where centring shows most. At 440 there is one column, its card stops at
    // 260, the cell uses 274, and the margin is 83.
    const int used = columns * (card + gridGap);
    m_cardDelegate->setCardWidth(card);
    m_grid->setGridSize(QSize(card + gridGap, cardHeight + gridGap));
    const int margin = std::max(0, (width - used) / 2);
    // Setting the margin resizes the viewport and lays the items out again, so an unchanged one is
    // skipped. Before the first call the property is missing and reads as 0, which matches a view
    // without a margin.
    if (m_grid->property("studioMargin").toInt() != margin) {
        m_grid->setProperty("studioMargin", margin);
        static_cast<StudioGridView*>(m_grid)->setLeftMargin(margin);
    }
}

// Copies the model's whole library state into the widgets, whatever it was that changed, so it can
// run at any time after buildLibrary.
void MacStudioScreen::refreshLibrary()
{
    m_count->setText(QString::number(m_model.totalCount()));
    m_search->setText(m_model.searchText());
    const std::optional<QString> project = m_model.selectedProject();
    // With nothing chosen the dropdown shows its general label and is marked inactive; the client
    // filter works the same way.
    m_projects->setLabel(project.value_or(StudioText::allProjects()));
    m_projects->setActive(project.has_value());
    m_projects->setOptions(m_model.uniqueProjects());
    const std::optional<QString> client = m_model.selectedClient();
    m_clients->setLabel(client.value_or(StudioText::allClients()));
    m_clients->setActive(client.has_value());
    m_clients->setOptions(m_model.uniqueClients());
    for (StudioButton* toggle : {m_gridToggle, m_listToggle}) {
        // True for the one button that matches the layout. In grid layout the grid button gives
        // false == false, so it is active, and the list button gives true == false.
        const bool active = (toggle == m_listToggle) == m_model.isListView();
        StudioButtonLook look = toggle->look();
        look.foreground = active ? ThemeV2::black() : Lib::textTertiary();
        look.fill = active ? StudioWorkspaceTheme::accent() : ThemeColor::fixed(Qt::transparent);
        toggle->setLook(look);
        toggle->setChecked(active);
    }
    // The page goes by the rows in the list model, not by the total in the badge, and no rows
    // means the empty state in either layout.
    const int rows = m_model.listModel()->rowCount();
    if (rows == 0) {
        m_content->setCurrentWidget(m_empty);
    } else if (m_model.isListView()) {
        // The page is the holder around the card, not the card itself. Five rows then allow the
        // card 5 * 56 + 2 = 282.
        m_content->setCurrentWidget(m_listCard->parentWidget());
        // The card is as tall as its rows, up to the space there is; the list scrolls in it.
        m_listCard->setMaximumHeight(rows * studioRowHeight + 2);
    } else {
        m_content->setCurrentWidget(m_grid);
        // Laid out here as well as on Resize, so the card width is right even when the grid
        // appears without a change of size.
        layOutGrid();
    }
}

// Makes the stack match the model's face. Workspaces that no longer apply go first, the wanted one
// is then created or reused and made current, and focus moves last, because a hidden widget cannot
// take it.
void MacStudioScreen::refreshFace()
{
    const StudioFace face = m_model.face();
    // Remembered because m_editor is cleared below, while the focus can only be handed back at the
    // end.
    const bool closingEditor = face != StudioFace::editing && m_editor;
    if (closingEditor) {
        m_faces->removeWidget(m_editor);
        // Not deleted at once: the editor's own cancelled or saved signal can lead here, and it
        // must survive until that call has returned.
        m_editor->deleteLater();
        m_editor = nullptr;
    }
    // The read view waits under the editor, so the control that opened it is still there.
    if (face == StudioFace::library && m_read) {
        m_faces->removeWidget(m_read);
        m_read->deleteLater();
        m_read = nullptr;
    }
    if (face == StudioFace::reading) {
        // The reading face requires a selected document; the optional is read without a check.
        const StudioDocument document = *m_model.selectedDocument();
        // A workspace is reused only for the same document. Another id gets a new one, so nothing
        // of the previous document's view carries over.
        if (m_read && m_read->document().id != document.id) {
            m_faces->removeWidget(m_read);
            m_read->deleteLater();
            m_read = nullptr;
        }
        if (!m_read) {
            m_read = new MacStudioDocumentReadWorkspace(document, m_model.clock(), m_dialogs, this);
            connect(m_read, &MacStudioDocumentReadWorkspace::backRequested, &m_model,
                    &StudioLibraryModel::back);
            connect(m_read, &MacStudioDocumentReadWorkspace::editRequested, &m_model,
                    &StudioLibraryModel::edit);
            connect(m_read, &MacStudioDocumentReadWorkspace::deleteRequested, &m_model,
                    &StudioLibraryModel::deleteSelected);
            m_faces->addWidget(m_read);
        } else {
            m_read->setDocument(document);
        }
        m_faces->setCurrentWidget(m_read);
        // When an editor is closing, returnFocusFromEditor picks the target instead.
        if (!closingEditor)
            m_read->setFocus();
    } else if (face == StudioFace::editing) {
        MacStudioDocumentEditWorkspace* opened = nullptr;
        // An open editor is left alone when the face is refreshed again, so what the user has
        // typed stays.
        if (!m_editor) {
            // Noted before the editor exists and takes the focus. Without a focused widget, or
            // with one outside this screen, the opener is null and the fallbacks in
            // returnFocusFromEditor apply.
            QWidget* focused = QApplication::focusWidget();
            m_editorOpener = isAncestorOf(focused) ? focused : nullptr;
            // As with reading, this face requires the model to have a document, here the one being
            // edited.
            opened = new MacStudioDocumentEditWorkspace(
                *m_model.editingDocument(),
                EditWorkspaceServices{m_stores.clients, m_stores.projects, m_model.clock(),
                                      m_dialogs},
                this);
            connect(opened, &MacStudioDocumentEditWorkspace::cancelled, &m_model,
                    &StudioLibraryModel::cancelEditing);
            // A way out of the section drops the editor without Cancel: a new document the
            // user discarded goes all the same.
            connect(opened, &MacStudioDocumentEditWorkspace::discarded, &m_model,
                    &StudioLibraryModel::cancelEditing);
            connect(opened, &MacStudioDocumentEditWorkspace::saved, this,
                    &MacStudioScreen::saveFromEditor);
            m_editor = opened;
            m_faces->addWidget(m_editor);
        }
        m_faces->setCurrentWidget(m_editor);
        // Only for an editor just opened, and only once it is current; a later refresh must not
        // pull the cursor out of the field in use.
        if (opened)
            opened->focusFirstField();
    } else {
        // The library is hidden behind the other faces but not destroyed, so its scroll position
        // is still there on return.
        m_faces->setCurrentWidget(m_library);
    }
    if (closingEditor)
        returnFocusFromEditor();
}

void MacStudioScreen::returnFocusFromEditor()
{
    // To what opened the editor; when that is out of sight (a new document opens as read),
    // to the control that opens the editor again.
    QWidget* to = m_editorOpener;
    // Cleared at once, so that a later closing cannot reuse an old opener.
    m_editorOpener = nullptr;
    // A widget on a face that is not current counts as not visible, so an opener in the library is
    // passed over while the read view shows.
    if (!to || !to->isVisible() || !to->isEnabled()) {
        // The fallbacks in order: the read view's edit button while that view is visible, then the
        // list if it is showing, and for the grid or the empty page the new document button.
        to = m_read ? m_read->findChild<QWidget*>(u"readEditButton"_s) : nullptr;
        if (!m_read || !m_read->isVisible())
            to = m_list->isVisible() ? static_cast<QWidget*>(m_list)
                                     : m_library->findChild<QWidget*>(u"studioNewButton"_s);
    }
    if (to)
        to->setFocus(Qt::OtherFocusReason);
}

// Saves straight away unless the document changed since editing began; then the user decides. On a
// refusal nothing is saved and the editor stays open with its text.
void MacStudioScreen::saveFromEditor(const StudioDocument& document)
{
    if (!m_model.changedSinceEditing()) {
        m_model.saveEdited(document);
        return;
    }
    // A sync brought a newer copy while this one was edited: say so before replacing it.
    m_dialogs.confirm(this,
                      ConfirmRequest{StudioText::changedElsewhereTitle(),
                                     StudioText::changedElsewhereText(), StudioText::keepMine(),
                                     StudioText::cancel(), false},
                      this, [this, document](bool confirmed) {
                          // The answer may come after the editing has ended by another way, so the
                          // model is asked again. The lambda holds its own copy of the document,
                          // as the signal's reference may be gone by then.
                          if (confirmed && m_model.editingDocument())
                              m_model.saveEdited(document);
                      });
}

// The model's waiting requests are taken up on the first show only; hiding and showing the screen
// again does not repeat them.
void MacStudioScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    // Set before the calls below, so a show event that they cause finds the work already claimed.
    m_shown = true;
    m_model.consumePendingDocument();
    m_model.consumeQuickCreate();
}

// Has to fill the whole rectangle, because the opaque attribute set in the constructor means Qt
// clears nothing beforehand.
void MacStudioScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ThemeV2::background().resolved(this));
    // The count badge's capsule.
    if (m_faces->currentWidget() == m_library && m_count) {
        p.setRenderHint(QPainter::Antialiasing);
        // The label is nested inside the header and the library, so its origin is mapped up to the
        // screen's own coordinates.
        const QRectF box(m_count->mapTo(this, QPoint(0, 0)), m_count->size());
        p.setPen(Qt::NoPen);
        p.setBrush(Lib::card().resolved(this));
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }
}
