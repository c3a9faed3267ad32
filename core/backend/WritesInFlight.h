#pragma once

#include "backend/SyncOutbox.h"

// The durable writes that went out and still wait for their reply (up to 60 s on a poor
// network). Quitting queues them, so the next start sends them instead of the process taking
// them along. GUI thread only.
namespace WritesInFlight {

// Held by a durable write from its start until its reply is in.
class Ticket final
{
public:
    explicit Ticket(SyncOutbox::Op op);
    ~Ticket();
    Q_DISABLE_COPY_MOVE(Ticket)

    // queueAll() has queued it meanwhile: a transport failure must not queue it twice.
    bool queued() const;

private:
    quint64 m_serial;
};

qsizetype count();
// Appends every write still waiting, oldest first, to the shared queue (once each); gives how
// many it appended.
qsizetype queueAll();

} // namespace WritesInFlight
