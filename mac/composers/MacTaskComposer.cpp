/*
 * Builds the entry form for one task and turns its fields into a stored record. The constructor
 * lays out the fields and routes Return in either text field, as well as the footer's create
 * request, into create(). That method checks the title again, fills a FreelanceTask, adds it to
 * the store, updates the router and emits done(). Cancelling changes nothing here and is only
 * passed on as a signal.
 */
#include "composers/MacTaskComposer.h"

#include "composers/ComposerBlocks.h"
#include "composers/ComposerRules.h"
#include "composers/ComposersText.h"
#include "composers/MacPickers.h"
#include "composers/PickerRules.h"

#include "models/Clock.h"
#include "stores/ClientStore.h"
#include "stores/ProjectStore.h"
#include "stores/TaskStore.h"
#include "ui/MacNavRouter.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The stores, router and clock held as members are references, so they must outlive the form. The
// project store and the zone are only handed to the pickers.
MacTaskComposer::MacTaskComposer(TaskStore& tasks, ClientStore& clients, ProjectStore& projects,
                                 MacNavRouter& router, const Clock& clock, const QTimeZone& zone,
                                 QWidget* parent)
    : QWidget(parent)
    , m_tasks(tasks)
    , m_clients(clients)
    , m_router(router)
    , m_clock(clock)
{
    setObjectName(u"taskComposer"_s);
    setMaximumWidth(560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_title = new MacComposerTitleFieldV2(ComposersText::taskTitlePlaceholder(), this);
    column->addWidget(m_title);
    m_note = new ComposerNoteField(ComposersText::taskNotePlaceholder(), this);
    column->addWidget(m_note);
    column->addWidget(new ComposerLabel(ComposersText::due(), this));
    m_due = new DueDatePicker(clock, zone, this);
    m_due->setSelection(1);
    column->addWidget(m_due);
    column->addWidget(new ComposerLabel(ComposersText::belongsTo(), this));
    auto* pickers = new QHBoxLayout;
    pickers->setSpacing(10);
    m_project = new MacProjectPickerMenu(projects, clock, true, std::nullopt, this);
    m_project->setFixedWidth(180);
    pickers->addWidget(m_project);
    m_client = new MacClientPickerMenu(clients, clock, true, std::nullopt, this);
    m_client->setFixedWidth(200);
    pickers->addWidget(m_client);
    pickers->addStretch(1);
    column->addLayout(pickers);
    column->addSpacing(8);
    m_footer = new ComposerFooter(ComposersText::createTask(), this);
    column->addWidget(m_footer);

    connect(m_title, &QLineEdit::returnPressed, this, &MacTaskComposer::create);
    connect(m_note->lineEdit(), &QLineEdit::returnPressed, this, &MacTaskComposer::create);
    // Only the title decides canCreate(), so no other field needs to refresh the button.
    connect(m_title, &QLineEdit::textChanged, this,
            [this] { m_footer->setCanCreate(canCreate()); });
    connect(m_footer, &ComposerFooter::cancelRequested, this, &MacTaskComposer::cancelRequested);
    connect(m_footer, &ComposerFooter::createRequested, this, &MacTaskComposer::create);
    // No textChanged has arrived yet, so the button's first state is set by hand.
    m_footer->setCanCreate(canCreate());
    // Taken last, when the fields exist and hold their starting values, because hasUnsavedWork()
    // compares against this baseline.
    m_typed.take(this);
}

MacTaskComposer::~MacTaskComposer() = default;

bool MacTaskComposer::canCreate() const
{
    return !ComposerRules::trimTitle(m_title->text()).isEmpty();
}

void MacTaskComposer::create()
{
    // Return in a text field gets here without passing the footer's button, so the title is
    // checked again.
    if (!canCreate())
        return;
    FreelanceTask task;
    task.id = QUuid::createUuid();
    task.title = ComposerRules::trimTitle(m_title->text());
    task.description = ComposerRules::trimNote(m_note->text());
    task.dueDate = m_due->dueDate();
    task.dueTime = m_due->dueTime();
    task.isCompleted = false;
    task.clientId = m_client->selectedClientId();
    // The name is looked up at the moment of creation. An id that matches no client stays on the
    // task, with no name beside it.
    task.clientName = PickerRules::clientName(m_clients.clients(), task.clientId);
    task.project = m_project->selectedProject();
    task.createdByWren = false;
    task.updatedAt = m_clock.now();
    m_tasks.addTask(task);
    m_router.setCelebrationKind(QString(MacComposer::task.toString()));
    m_router.bumpCelebrationTick();
    // Comes last because the host closes the composer on this signal.
    emit done();
}
