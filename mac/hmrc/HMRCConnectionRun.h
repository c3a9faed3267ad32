#pragma once

#include "hmrc/HMRCConnection.h"

#include <QPointer>
#include <QVarLengthArray>

// One run of an operation of the connection, from its start to its end. It raises the busy
// flags it holds, each under a ticket of its own, and keeps the generation it began in. After
// every wait, live() says whether the run still counts: not once the connection is gone, nor
// after a disconnect or a new number, when it lowers, in the order it raised them, the flags
// that no later run holds.
class HMRCConnection::Run
{
    Q_DISABLE_COPY_MOVE(Run)

public:
    explicit Run(HMRCConnection& connection)
        : m_self(&connection)
        , m_generation(connection.m_generation)
    {}
    Run(HMRCConnection& connection, bool& flag, quint64& holder)
        : Run(connection)
    {
        hold(flag, holder);
    }

    quint64 generation() const { return m_generation; }

    // Raises the flag under a new ticket; a flag held already takes the new one.
    void hold(bool& flag, quint64& holder)
    {
        const quint64 ticket = m_self->hold(flag, holder);
        for (Held& held : m_held) {
            if (held.flag == &flag) {
                held.ticket = ticket;
                return;
            }
        }
        m_held.append({&flag, &holder, ticket});
    }

    // Lowers the flag unless a later run holds it.
    void lower(bool& flag)
    {
        for (const Held& held : m_held) {
            if (held.flag == &flag)
                m_self->dropped(flag, *held.holder, held.ticket);
        }
    }

    bool live()
    {
        if (!m_self)
            return false;
        if (m_self->m_generation == m_generation)
            return true;
        for (const Held& held : m_held)
            m_self->dropped(*held.flag, *held.holder, held.ticket);
        return false;
    }

private:
    struct Held
    {
        bool* flag;
        quint64* holder;
        quint64 ticket;
    };

    QPointer<HMRCConnection> m_self;
    quint64 m_generation;
    QVarLengthArray<Held, 2> m_held;
};
