/*
 * Builds a form for a title, notes, a day with an optional time and a client, and turns it into a
 * calendar event. The pickers hold their own choices, and create() reads them only at the moment
 * of saving. Return in either text field and the footer's request both lead there; the title alone
 * decides whether it goes ahead. After the event is handed to the store, the router is told to
 * celebrate and done() lets the host close the form.
 */
#include "composers/MacEventComposer.h"

#include "composers/ComposerBlocks.h"
#include "composers/ComposerRules.h"
#include "composers/ComposersText.h"
#include "composers/MacPickers.h"
#include "composers/PickerRules.h"

#include "models/Clock.h"
#include "stores/CalendarDays.h"
#include "stores/CalendarEventStore.h"
#include "stores/ClientStore.h"
#include "ui/MacNavRouter.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

MacEventComposer::MacEventComposer(CalendarEventStore& events, ClientStore& clients,
                                   MacNavRouter& router, const Clock& clock, const QTimeZone& zone,
                                   QWidget* parent)
    : QWidget(parent)
    , m_events(events)
    , m_clients(clients)
    , m_router(router)
    , m_clock(clock)
    , m_zone(zone)
{
    setObjectName(u"eventComposer"_s);
    setMaximumWidth(560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_title = new MacComposerTitleFieldV2(ComposersText::eventTitlePlaceholder(), this);
    column->addWidget(m_title);
    m_notes = new ComposerNoteField(ComposersText::eventNotesPlaceholder(), this);
    column->addWidget(m_notes);
    column->addWidget(new ComposerLabel(ComposersText::when(), this));
    m_when = new DueDatePicker(clock, zone, this);
    m_when->setSelection(1);
    column->addWidget(m_when);
    column->addWidget(new ComposerLabel(ComposersText::with(), this));
    auto* row = new QHBoxLayout;
    m_client = new MacClientPickerMenu(clients, clock, true, std::nullopt, this);
    m_client->setFixedWidth(200);
    row->addWidget(m_client);
    row->addStretch(1);
    column->addLayout(row);
    column->addSpacing(8);
    m_footer = new ComposerFooter(ComposersText::createEvent(), this);
    column->addWidget(m_footer);

    connect(m_title, &QLineEdit::returnPressed, this, &MacEventComposer::create);
    connect(m_notes->lineEdit(), &QLineEdit::returnPressed, this, &MacEventComposer::create);
    connect(m_title, &QLineEdit::textChanged, this,
            [this] { m_footer->setCanCreate(canCreate()); });
    connect(m_footer, &ComposerFooter::cancelRequested, this, &MacEventComposer::cancelRequested);
    connect(m_footer, &ComposerFooter::createRequested, this, &MacEventComposer::create);
    m_footer->setCanCreate(canCreate());
    // Taken after the pickers and fields have their starting state, because hasUnsavedWork
    // compares against this moment.
    m_typed.take(this);
}

MacEventComposer::~MacEventComposer() = default;

bool MacEventComposer::canCreate() const
{
    return !ComposerRules::trimTitle(m_title->text()).isEmpty();
}

void MacEventComposer::create()
{
    // Return bypasses the footer, so an empty title has to be stopped here too.
    if (!canCreate())
        return;
    // One reading of the clock serves the fallback day and both stamps, so a new event has equal
    // createdAt and updatedAt.
    const Date now = m_clock.now();
    CalendarEventItem event;
    event.id = QUuid::createUuid();
    event.title = ComposerRules::trimTitle(m_title->text());
    event.notes = ComposerRules::trimNote(m_notes->text());
    // With no day picked, the event falls at the start of today in m_zone, or at the present
    // moment if that start cannot be found.
    event.date = m_when->dueDate().value_or(CalendarDays::startOfDay(now, m_zone).value_or(now));
    event.time = m_when->dueTime();
    event.clientId = m_client->selectedClientId();
    // The name is looked up from the chosen id as the event is made, so the event carries both.
    event.clientName = PickerRules::clientName(m_clients.clients(), event.clientId);
    event.createdAt = now;
    event.updatedAt = now;
    m_events.addEvent(event);
    // The kind is set before the tick is bumped, so it is in place for whatever reacts to the
    // tick.
    m_router.setCelebrationKind(QString(MacComposer::event.toString()));
    m_router.bumpCelebrationTick();
    emit done();
}
