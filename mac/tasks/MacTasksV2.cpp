/*
 * Lays out the tasks screen, with a calendar above a filter bar and a list that gives way to an
 * empty-state text, and connects it to one model. Control runs in a circle: chips, menus, the
 * search field and row clicks call the model, its changed signal runs refresh, and refresh writes
 * the model's state into the widgets. The widgets therefore follow the model and decide nothing
 * themselves. Editing happens in a separate sheet, at most one of which is tracked at a time, and
 * its signals go straight to the model.
 */
#include "tasks/MacTasksV2.h"

#include "tasks/CompletionSound.h"
#include "tasks/MacEditTaskSheet.h"
#include "tasks/TaskList.h"
#include "tasks/TasksCalendarView.h"
#include "tasks/TasksModel.h"
#include "tasks/TasksText.h"
#include "ui/ListWidgetsV2.h"
#include "ui/MacThemeV2.h"
#include "ui/OverlayScrollBar.h"
#include "ui/SheetLayer.h"
#include "ui/SturdyButton.h"
#include "ui/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The model, the list and the delegate are children of this widget and go with it. The client and
// project stores, clock and dialog service are also kept for the edit sheets opened later.
MacTasksV2::MacTasksV2(TaskStore& tasks, ClientStore& clients, ProjectStore& projects,
                       MacNavRouter& router, const Clock& clock, DialogService& dialogs,
                       QWidget* parent)
    : QWidget(parent)
    , m_clients(clients)
    , m_projects(projects)
    , m_clock(clock)
    , m_dialogs(dialogs)
    , m_model(new TasksModel(tasks, clients, projects, router, clock, this))
    , m_list(new TaskListModel(this))
    , m_delegate(new TaskRowDelegate(this))
    , m_sound(CompletionSound::makeDefault())
{
    // It fills every pixel of its own: what lies under it is not painted.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setObjectName(u"tasksScreen"_s);
    ThemeV2::followAppearance(this);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(48, 24, 48, 48);
    auto* columnHost = new QWidget(this);
    // The content stops widening at 920, however wide the window gets.
    columnHost->setMaximumWidth(920);
    outer->addWidget(columnHost, 1);
    auto* column = new QVBoxLayout(columnHost);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_calendar = new TasksCalendarView(*m_model, columnHost);
    column->addWidget(m_calendar);
    column->addSpacing(20);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(8);
    for (const QString& chip : TasksText::chips()) {
        auto* button = new FilterChipV2(chip, false, columnHost);
        // The chip's text is captured by value because the loop variable is gone by the time of a
        // click. The same text serves as label and as filter key, and refresh matches on it.
        connect(button, &QAbstractButton::clicked, this, [this, chip] { m_model->setChip(chip); });
        button->setObjectName(chip.toLower() + u"ChipButton"_s);
        m_chips.append(button);
        bar->addWidget(button);
    }
    m_projectMenu = new FilterDropdownV2(TasksText::projectMenuLabel(), false, {},
                                         TasksText::allProjects(), columnHost);
    connect(m_projectMenu, &FilterDropdownV2::selected, this,
            [this](const std::optional<QString>& name) { m_model->setProjectFilter(name); });
    m_projectMenu->setObjectName(u"projectFilterButton"_s);
    m_clientMenu = new FilterDropdownV2(TasksText::clientMenuLabel(), false, {},
                                        TasksText::allClients(), columnHost);
    connect(m_clientMenu, &FilterDropdownV2::selected, this,
            [this](const std::optional<QString>& name) { m_model->chooseClientNamed(name); });
    m_clientMenu->setObjectName(u"clientFilterButton"_s);
    m_search = new SearchFieldV2(TasksText::searchPlaceholder(), columnHost);
    m_search->setObjectName(u"taskSearchField"_s);
    connect(m_search, &SearchFieldV2::textChanged, this,
            [this](const QString& text) { m_model->setSearch(text); });
    auto* newTask = new SturdyButton(TasksText::newTask(), std::nullopt, true, columnHost);
    connect(newTask, &QAbstractButton::clicked, this, [this] { m_model->newTask(); });
    newTask->setObjectName(u"newTaskButton"_s);
    bar->addWidget(m_projectMenu);
    bar->addWidget(m_clientMenu);
    bar->addWidget(m_search, 1);
    bar->addWidget(newTask);
    column->addLayout(bar);
    column->addSpacing(12);

    m_stack = new QStackedWidget(columnHost);
    m_listView = new QListView(m_stack);
    m_listView->setObjectName(u"taskListView"_s);
    RecordRowDelegate::setUpView(m_listView);
    // Rows are never selected; clicks on them come in through the delegate's signals below.
    m_listView->setSelectionMode(QAbstractItemView::NoSelection);
    m_listView->setItemDelegate(m_delegate);
    m_listView->setModel(m_list);
    OverlayScrollBar::attach(m_listView);
    // The list must be added first and the empty page second, because refresh picks them by index,
    // 0 and 1.
    m_stack->addWidget(m_listView);

    auto* empty = new QWidget(m_stack);
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setContentsMargins(0, 64, 0, 64);
    emptyColumn->setSpacing(10);
    auto* mark = new QLabel(empty);
    mark->setObjectName(u"emptyMarkLabel"_s);
    mark->setAlignment(Qt::AlignCenter);
    mark->setPixmap(SymbolIcon::pixmap(
        u"checkmark.circle", 30, ThemeV2::text3().at(0.4).resolved(this), devicePixelRatioF()));
    m_emptyText = new QLabel(empty);
    m_emptyText->setObjectName(u"emptyStateLabel"_s);
    m_emptyText->setTextFormat(Qt::PlainText);
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setFont(ThemeV2::font(12));
    ThemeV2::bindForeground(m_emptyText, ThemeV2::text3());
    emptyColumn->addWidget(mark);
    emptyColumn->addWidget(m_emptyText);
    emptyColumn->addStretch(1);
    m_stack->addWidget(empty);
    column->addWidget(m_stack, 1);

    connect(m_model, &TasksModel::changed, this, &MacTasksV2::refresh);
    connect(m_model, &TasksModel::editRequested, this, &MacTasksV2::openSheet);
    // The pop follows the model's own report of a completion from a row, not the click, so
    // reopening a task through the same toggle does not depend on this screen to stay quiet.
    connect(m_model, &TasksModel::completedFromRow, this, [this] {
        if (m_sound)
            m_sound->playPop();
    });
    connect(m_delegate, &TaskRowDelegate::toggleClicked, m_model, &TasksModel::toggleComplete);
    connect(m_delegate, &TaskRowDelegate::deleteClicked, m_model, &TasksModel::deleteTask);
    // A click on a row's project sets the same filter as the project menu, and the menu's label
    // catches up through refresh.
    connect(m_delegate, &TaskRowDelegate::projectClicked, m_model,
            [this](const QString& project) { m_model->setProjectFilter(project); });
    connect(m_delegate, &TaskRowDelegate::clientClicked, m_model, &TasksModel::openClientOf);
    connect(m_delegate, &TaskRowDelegate::doneHeaderClicked, m_model,
            &TasksModel::toggleDoneExpanded);
    // The row passes only an id, so the task is fetched from the model at the click; if it is no
    // longer there, nothing opens.
    connect(m_delegate, &TaskRowDelegate::rowClicked, this, [this](const QUuid& id) {
        if (const std::optional<FreelanceTask> task = m_model->task(id))
            openSheet(*task);
    });

    // The connections above only report later changes, so the first fill has to be asked for.
    refresh();
    // A task another screen asked to open, once the section is on screen.
    QTimer::singleShot(0, m_model, &TasksModel::consumePendingTask);
}

MacTasksV2::~MacTasksV2() = default;

// Null when no sheet has been opened or the last one has been deleted, as the guarded pointer
// clears itself.
MacEditTaskSheet* MacTasksV2::sheet() const
{
    return m_sheet.data();
}

// Takes ownership and destroys the previous sound. A null pointer is accepted and mutes the
// screen, since the play is skipped without a sound.
void MacTasksV2::setCompletionSound(std::unique_ptr<CompletionSound> sound)
{
    m_sound = std::move(sound);
}

// Has to cover the whole rectangle: the widget is marked as opaque, so Qt clears nothing beneath
// it and any gap would show stale pixels.
void MacTasksV2::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ThemeV2::surface().resolved(this));
}

// Copies the model's state into the widgets in one pass, whatever part of it changed. It makes no
// decisions of its own, so new state belongs in the model and is only shown here.
void MacTasksV2::refresh()
{
    m_list->setRecords(m_model->rows());
    m_stack->setCurrentIndex(m_model->isEmpty() ? 1 : 0);
    m_emptyText->setText(m_model->emptyText());
    // Compares each chip's label with the model's current chip, so relabelling a chip without
    // changing its key would leave it unlit.
    for (FilterChipV2* chip : std::as_const(m_chips))
        chip->setOn(ThemeV2::plainButtonText(chip) == m_model->chip());
    m_projectMenu->setLabel(m_model->projectMenuLabel());
    m_projectMenu->setActive(m_model->projectFilter().has_value());
    m_projectMenu->setOptions(m_model->projectOptions());
    m_clientMenu->setLabel(m_model->clientMenuLabel());
    m_clientMenu->setActive(m_model->clientFilter().has_value());
    m_clientMenu->setOptions(m_model->clientOptions());
    // The model holds the search text, so the field is written back here along with the other
    // filters.
    m_search->setText(m_model->search());
    m_calendar->refresh();
}

// Opens the editor on a copy of the task, whether asked for by the model or by a row click.
void MacTasksV2::openSheet(const FreelanceTask& task)
{
    // An earlier sheet is dismissed first, so that two editors are not left open together and
    // m_sheet can point to the new one.
    if (m_sheet)
        m_sheet->dismiss();
    auto* sheet = new MacEditTaskSheet(task, m_clients, m_projects, m_dialogs, m_clock, this);
    // The sheet deletes itself on closing, which in turn empties m_sheet.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // The sheet stores nothing itself; these connections are what turn its requests into changes,
    // so they are made before it opens.
    connect(sheet, &MacEditTaskSheet::saveRequested, m_model, &TasksModel::saveTask);
    connect(sheet, &MacEditTaskSheet::deleteRequested, m_model, &TasksModel::deleteEdited);
    connect(sheet, &MacEditTaskSheet::openClientRequested, m_model, &TasksModel::openClient);
    m_sheet = sheet;
    SheetLayer::open(sheet);
}
