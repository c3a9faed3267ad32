/*
 * Shows clients in two panes: a fixed-width column with the count, search field and list, and a
 * stack holding either a placeholder or the detail panel. User input goes into the shared
 * ClassicClientsModel, and its rowsChanged and detailChanged signals bring refreshList and
 * refreshDetail back to read the new state. The chosen client lives in that model and not in the
 * list view: each row arrives with a selected flag, which the delegate paints. Adding and editing
 * open a sheet whose saved signal hands the client to the model. The widgets must exist before the
 * first refresh, because both refresh methods use them unchecked.
 */
#include "classic/MacClientsScreen.h"

#include "classic/ClassicClientsModel.h"
#include "classic/ClassicText.h"
#include "classic/ClassicTheme.h"
#include "classic/ClassicWidgets.h"
#include "classic/ClientDetailPanel.h"
#include "composers/ComposersText.h"
#include "sections/MacClientsScreen.h"
#include "ui/DialogService.h"
#include "ui/RecordListModel.h"
#include "ui/RecordRowDelegate.h"
#include "ui/SearchFieldV2.h"
#include "ui/SheetLayer.h"
#include "ui/SymbolButton.h"
#include "ui/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The list's rows, diffed by id so selection and scroll survive store changes.
class ClassicClientListModel final : public RecordListModel<ClassicClientRow>
{
public:
    enum Role : int
    {
        RowRole = FirstRecordRole,
    };
    using RecordListModel::RecordListModel;

protected:
    // Text roles give one line for the whole row. Each optional part brings its own leading comma,
    // so empty parts leave no gap: name "Ana", no contact, paid "200" and tasks "2 open" become
    // "Ana, 200, 2 open".
    QVariant recordData(const ClassicClientRow& row, int role) const override
    {
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
            QString text = row.name;
            if (!row.contactName.isEmpty())
                text += u", "_s + row.contactName;
            if (!row.paidText.isEmpty())
                text += u", "_s + row.paidText;
            if (!row.tasksText.isEmpty())
                text += u", "_s + row.tasksText;
            return text;
        }
        // The delegate needs the parts separately, each with its own font and colour, so it takes
        // the whole row in one lookup instead of splitting the display text.
        if (role == RowRole)
            return QVariant::fromValue(row);
        return {};
    }
};

Q_DECLARE_METATYPE(ClassicClientRow)

namespace {

constexpr int leftPanelWidth = 280;
// The vertical offsets in paintRow are fixed numbers measured from the row's centre. They do not
// scale, so check them when changing this height.
constexpr int clientRowHeight = 48;

// Paints each row directly from its ClassicClientRow, without child widgets. The highlight follows
// row.selected and not the style's selected state, because the view itself selects nothing.
class ClientRowDelegate final : public RecordRowDelegate
{
public:
    explicit ClientRowDelegate(QObject* parent)
        : RecordRowDelegate(clientRowHeight, parent)
    {}

protected:
    void paintRow(QPainter& painter, const QStyleOptionViewItem& option,
                  const QModelIndex& index) const override
    {
        const auto row = index.data(ClassicClientListModel::RowRole).value<ClassicClientRow>();
        const QWidget* view = option.widget;
        const QRectF rect(option.rect);
        painter.setRenderHint(QPainter::Antialiasing);
        const ThemeColor& accent = ClassicTheme::accent();
        if (row.selected)
            painter.fillRect(rect, accent.at(0.08).resolved(view));
        // The ring marks the view's current item while the view has focus. That can be a different
        // row from the highlighted one, since moving the focus does not by itself choose a client.
        if (option.state & QStyle::State_HasFocus)
            ThemeV2::paintFocusRing(painter, rect.adjusted(2, 1, -2, -1), 6, view);

        const QRectF avatar(rect.left() + 12, rect.center().y() - 15, 30, 30);
        // Without this the circle would be outlined with whatever pen the painter last held.
        painter.setPen(Qt::NoPen);
        painter.setBrush(row.selected ? accent.resolved(view) : accent.at(0.12).resolved(view));
        painter.drawEllipse(avatar);
        painter.setFont(ThemeV2::font(12, QFont::DemiBold));
        painter.setPen(row.selected ? QColor(Qt::black)
                                    : ClassicTheme::accentText().resolved(view));
        painter.drawText(avatar, Qt::AlignCenter, row.initial);

        // The figures on the right take their room first; the name gets what is left.
        const QFont paidFont = ThemeV2::font(11, QFont::DemiBold);
        const QFont tasksFont = ThemeV2::font(10);
        const qreal right = rect.right() - 12;
        // Both figures share the width of the wider one, so their right edges line up. An empty
        // text measures 0, so a row with neither figure reserves nothing.
        const qreal figures = std::max(QFontMetricsF(paidFont).horizontalAdvance(row.paidText),
                                       QFontMetricsF(tasksFont).horizontalAdvance(row.tasksText));
        const bool two = !row.paidText.isEmpty() && !row.tasksText.isEmpty();
        // In a 48-high row the centre is 24. Two figures take 9 to 24 and 26 to 41; a single one
        // takes 16 to 31, whichever of the two it is.
        const qreal figureTop = rect.center().y() - (two ? 15 : 8);
        if (!row.paidText.isEmpty()) {
            painter.setFont(paidFont);
            painter.setPen(accent.resolved(view));
            painter.drawText(QRectF(right - figures, figureTop, figures, 15),
                             Qt::AlignRight | Qt::AlignVCenter, row.paidText);
        }
        if (!row.tasksText.isEmpty()) {
            painter.setFont(tasksFont);
            painter.setPen(ClassicTheme::textTertiary().resolved(view));
            painter.drawText(QRectF(right - figures, two ? figureTop + 17 : figureTop, figures, 15),
                             Qt::AlignRight | Qt::AlignVCenter, row.tasksText);
        }

        // The avatar ends 42 from the left edge, so the text starts at 52. The separator below
        // uses 52 as a literal, so the two must change together.
        const qreal textLeft = avatar.right() + 10;
        // In a 280-wide row the right limit is 268. Figures 60 wide leave 268 - 70 - 52 = 146 for
        // the name, and no figures leave 216. The clamp keeps a very narrow row from producing a
        // negative width.
        const qreal textWidth =
            std::max<qreal>(0, right - (figures > 0 ? figures + 10 : 0) - textLeft);
        // The semi-bold face is wider, so the name must be elided with the same font that draws
        // it, or a selected name could overrun its box.
        const QFont nameFont = ThemeV2::font(13, row.selected ? QFont::DemiBold : QFont::Normal);
        const bool contact = !row.contactName.isEmpty();
        // In a 48-high row a name with a contact takes 8 to 26 and the contact 28 to 42. A name
        // alone moves down to 15 to 33 to stay centred.
        const qreal nameTop = rect.center().y() - (contact ? 16 : 9);
        painter.setFont(nameFont);
        painter.setPen(ClassicTheme::textPrimary().resolved(view));
        painter.drawText(QRectF(textLeft, nameTop, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(nameFont).elidedText(row.name, Qt::ElideRight, textWidth));
        if (contact) {
            const QFont contactFont = ThemeV2::font(11);
            painter.setFont(contactFont);
            painter.setPen(ClassicTheme::textTertiary().resolved(view));
            painter.drawText(
                QRectF(textLeft, nameTop + 20, textWidth, 14), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetricsF(contactFont).elidedText(row.contactName, Qt::ElideRight, textWidth));
        }
        // The separator starts under the name column.
        painter.fillRect(QRectF(rect.left() + 52, rect.bottom() + 1 - ThemeV2::hairlineWidth(view),
                                rect.width() - 52, ThemeV2::hairlineWidth(view)),
                         ClassicTheme::borderSubtle().resolved(view));
    }
};

// Stacks the lines in the middle of a new page; the equal stretches above and below keep them
// centred at any height. The page becomes the parent of every line, so callers may pass widgets
// that have no parent yet.
QWidget* centredMessage(const QList<QWidget*>& lines, QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->setSpacing(8);
    column->addStretch(1);
    for (QWidget* line : lines) {
        line->setParent(page);
        column->addWidget(line, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return page;
}

} // namespace

// The model and dialogs are kept by reference and must outlive the screen.
MacClientsScreen::MacClientsScreen(ClassicClientsModel& model, DialogService& dialogs,
                                   QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_dialogs(dialogs)
    , m_listModel(new ClassicClientListModel(this))
{
    setObjectName(u"classicClientsScreen"_s);
    ThemeV2::followAppearance(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildLeftPanel());
    row->addWidget(new ClassicHairline(Qt::Vertical, this));

    m_detailStack = new QStackedWidget(this);
    auto* symbol =
        new SymbolView(u"person.crop.circle"_s, 44, ClassicTheme::textTertiary().at(0.25), this);
    auto* title =
        classicLabel(ClassicText::selectClient(), 14, QFont::Medium, ClassicTheme::textSecondary());
    auto* hint = classicLabel(ClassicText::selectClientHint(), 12, QFont::Normal,
                              ClassicTheme::textTertiary());
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignHCenter);
    hint->setMaximumWidth(260);
    QWidget* placeholder = centredMessage({symbol, title, hint}, m_detailStack);
    placeholder->setObjectName(u"selectClientPlaceholder"_s);
    // The placeholder must stay page 0 and the panel page 1, since refreshDetail switches by
    // index.
    m_detailStack->addWidget(placeholder);
    m_panel = new ClientDetailPanel(m_model, m_dialogs, m_detailStack);
    m_detailStack->addWidget(m_panel);
    row->addWidget(m_detailStack, 1);

    connect(m_panel, &ClientDetailPanel::editRequested, this, &MacClientsScreen::openEditSheet);
    connect(m_panel, &ClientDetailPanel::urlRequested, this, &MacClientsScreen::urlRequested);
    connect(&m_model, &ClassicClientsModel::rowsChanged, this, &MacClientsScreen::refreshList);
    connect(&m_model, &ClassicClientsModel::detailChanged, this, &MacClientsScreen::refreshDetail);
    // Changes made before the connections above were never signalled here, so the current state is
    // read once by hand.
    refreshList();
    refreshDetail();
}

MacClientsScreen::~MacClientsScreen() = default;

// Besides returning the panel, this sets m_count, m_listStack and m_list, which refreshList relies
// on.
QWidget* MacClientsScreen::buildLeftPanel()
{
    auto* panel = new QWidget(this);
    panel->setObjectName(u"clientsLeftPanel"_s);
    panel->setFixedWidth(leftPanelWidth);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 28, 16, 12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(classicLabel(ClassicText::clientsTitle(), 18, QFont::DemiBold,
                                   ClassicTheme::textPrimary(), panel));
    m_count = classicLabel(QString(), 11, QFont::Normal, ClassicTheme::textTertiary(), panel);
    m_count->setObjectName(u"clientCountLabel"_s);
    titles->addWidget(m_count);
    header->addLayout(titles);
    header->addStretch(1);
    ClassicChipButton::Look plus;
    plus.symbol = u"plus"_s;
    plus.symbolPoints = 13;
    plus.weight = QFont::DemiBold;
    plus.foreground = ClassicTheme::accent();
    plus.fill = ClassicTheme::accent().at(0.12);
    auto* add = new ClassicChipButton(QString(), plus, panel);
    add->setObjectName(u"addClientButton"_s);
    add->setFixedSize(26, 26);
    add->setToolTip(ClassicText::addClientTooltip());
    add->setAccessibleName(ClassicText::addClientTooltip());
    connect(add, &QAbstractButton::clicked, this, &MacClientsScreen::openAddSheet);
    header->addWidget(add);
    column->addLayout(header);

    m_search = new SearchFieldV2(ClassicText::searchClientsPlaceholder(), panel);
    m_search->setObjectName(u"clientSearchField"_s);
    m_search->lineEdit()->setAccessibleName(ClassicText::searchClientsPlaceholder());
    auto* searchBox = new QHBoxLayout;
    searchBox->setContentsMargins(12, 0, 12, 10);
    searchBox->addWidget(m_search);
    column->addLayout(searchBox);
    // The handler leaves the list alone; the rows change when the model emits rowsChanged.
    connect(m_search, &SearchFieldV2::textChanged, this,
            [this](const QString& text) { m_model.setSearch(text); });
    column->addWidget(new ClassicHairline(Qt::Horizontal, panel));

    m_listStack = new QStackedWidget(panel);
    auto* emptySymbol =
        new SymbolView(u"person.2"_s, 28, ClassicTheme::textTertiary().at(0.3), panel);
    QWidget* empty = centredMessage({emptySymbol,
                                     classicLabel(ClassicText::noClientsYet(), 12, QFont::Medium,
                                                  ClassicTheme::textSecondary()),
                                     classicLabel(ClassicText::addFirstClientHint(), 11,
                                                  QFont::Normal, ClassicTheme::textTertiary())},
                                    m_listStack);
    empty->setObjectName(u"noClientsState"_s);
    // Pages are addressed by number in refreshList: this one is 0 and the no-results page is 1, so
    // the order of adding matters.
    m_listStack->addWidget(empty);
    QWidget* noResults = centredMessage(
        {classicLabel(ClassicText::noResults(), 12, QFont::Normal, ClassicTheme::textTertiary())},
        m_listStack);
    noResults->setObjectName(u"noResultsState"_s);
    m_listStack->addWidget(noResults);

    m_list = new QListView(m_listStack);
    m_list->setObjectName(u"clientsListView"_s);
    m_list->setAccessibleName(ClassicText::clientsTitle());
    RecordRowDelegate::setUpView(m_list);
    m_list->setItemDelegate(new ClientRowDelegate(m_list));
    m_list->setModel(m_listModel);
    m_list->setContentsMargins(0, 4, 0, 20);
    // A selection kept by the view would be a second copy of the model's choice and could drift
    // from it.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // The client is found by id and not by row number, because a search can leave fewer rows than
    // there are clients: row 0 on screen may be the seventh sorted client. If the id is no longer
    // present, nothing is selected.
    const auto choose = [this](const QModelIndex& index) {
        const QUuid id = index.data(RecordListModelBase::IdRole).toUuid();
        for (const Client& client : m_model.sortedClients()) {
            if (client.id == id) {
                m_model.select(client);
                return;
            }
        }
    };
    connect(m_list, &QAbstractItemView::clicked, this, choose);
    // Activation covers choosing without a plain click. A double-click may run the handler more
    // than once, which just selects the same client again.
    connect(m_list, &QAbstractItemView::activated, this, choose);
    m_listStack->addWidget(m_list);
    column->addWidget(m_listStack, 1);
    return panel;
}

// The count label shows all clients, not the matches. With 12 clients and a search that finds
// none, it still reports 12 and the no-results page appears; with no clients at all, the first
// page wins whatever the search text is.
void MacClientsScreen::refreshList()
{
    m_count->setText(ClassicText::clientsTotal(m_model.clientCount()));
    const QList<ClassicClientRow> rows = m_model.rows();
    m_listModel->setRecords(rows);
    if (m_model.clientCount() == 0)
        m_listStack->setCurrentIndex(0);
    else if (rows.isEmpty())
        m_listStack->setCurrentIndex(1);
    else
        m_listStack->setCurrentWidget(m_list);
}

void MacClientsScreen::refreshDetail()
{
    const bool shown = m_model.detail().has_value();
    // The panel is refreshed before the page switches, so it is not brought forward with the
    // previous client's details. It is refreshed even when there is no detail to show.
    m_panel->refresh();
    m_detailStack->setCurrentIndex(shown ? 1 : 0);
}

// Passing no client makes the sheet start a new one. The sheet belongs to the window and deletes
// itself on closing, so no pointer to it is kept. A successful add needs no refresh here, as the
// model's signals drive that.
void MacClientsScreen::openAddSheet()
{
    auto* sheet = new MacClientFormSheet(std::nullopt, m_model.clock(), m_dialogs, window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &MacClientFormSheet::saved, this, [this](const Client& client) {
        // A false result means the client was not added, and the user is told it is a duplicate,
        // by name.
        if (!m_model.addClient(client))
            m_dialogs.message(window(), MessageKind::warning, ClassicText::clientNotAddedTitle(),
                              ComposersText::duplicateClient(client.name), this);
    });
    SheetLayer::open(sheet);
}

void MacClientsScreen::openEditSheet()
{
    // The sheet works from this copy of the client. With nothing to edit, the request is dropped
    // and no sheet opens.
    const std::optional<Client> client = m_model.clientToEdit();
    if (!client)
        return;
    auto* sheet = new MacClientFormSheet(client, m_model.clock(), m_dialogs, window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &MacClientFormSheet::saved, this,
            [this](const Client& edited) { m_model.saveEdit(edited); });
    SheetLayer::open(sheet);
}

// Qt sends this every time the screen becomes visible, including when a minimised window is
// restored, so the model's shown() must cope with repeated calls.
void MacClientsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_model.shown();
}

// The colour is resolved at every paint, so a change of appearance needs only a repaint.
void MacClientsScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ClassicTheme::background().resolved(this));
}
