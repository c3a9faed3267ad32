/*
 * Keeps one process-wide list of the writes under way and can hand them all to the outbox. A
 * Ticket adds its entry when built and takes it out when destroyed. In between, queueAll() copies
 * waiting operations to the shared SyncOutbox and marks their entries, and Ticket::queued() reads
 * that mark back through the serial.
 */
#include "backend/WritesInFlight.h"

#include <QList>

namespace {

struct Entry
{
    quint64 serial = 0;
    SyncOutbox::Op op;
    bool queued = false;
};

struct Registry
{
    QList<Entry> entries;
    quint64 nextSerial = 1;
};

// Never destroyed: a write's frame may end after the statics have gone.
Registry& registry()
{
    static auto* r = new Registry;
    return *r;
}

Entry* find(quint64 serial)
{
    for (Entry& entry : registry().entries) {
        if (entry.serial == serial)
            return &entry;
    }
    return nullptr;
}

} // namespace

namespace WritesInFlight {

Ticket::Ticket(SyncOutbox::Op op)
    : m_serial(registry().nextSerial++)
{
    registry().entries.append(Entry{m_serial, std::move(op), false});
}

Ticket::~Ticket()
{
    QList<Entry>& entries = registry().entries;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries.at(i).serial == m_serial) {
            entries.removeAt(i);
            return;
        }
    }
}

bool Ticket::queued() const
{
    const Entry* entry = find(m_serial);
    return entry && entry->queued;
}

qsizetype count()
{
    return registry().entries.size();
}

qsizetype queueAll()
{
    qsizetype appended = 0;
    for (Entry& entry : registry().entries) {
        if (entry.queued)
            continue;
        // A queued entry stays in the list until its Ticket goes, so this mark is what makes a
        // second queueAll() pass over it.
        entry.queued = true;
        SyncOutbox::shared().append(entry.op);
        ++appended;
    }
    return appended;
}

} // namespace WritesInFlight
