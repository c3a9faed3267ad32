/*
 * Holds navigation requests as plain state and announces each change with a signal. The open
 * functions are built on the setters, which stay silent when the value is the same. A request that
 * needs a detail as well as a section stores the detail first, because the section's signal may
 * make an observer read it.
 */
#include "ui/MacNavRouter.h"

#include <limits>

namespace {

// Stores the value and reports whether observers must hear about it.
template <typename T>
bool assignIfChanged(T& field, const T& value)
{
    // An equal value ends here, so an observer that writes back what it just read causes no
    // further signal. Otherwise the field is already updated when the caller emits.
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

MacNavRouter::MacNavRouter(QObject* parent)
    : QObject(parent)
{}

MacNavRouter::~MacNavRouter() = default;

MacNavRouter& MacNavRouter::shared()
{
    // Deliberately never destroyed: senders may post requests during shutdown.
    static MacNavRouter* const instance = new MacNavRouter;
    return *instance;
}

// Asking for the same section twice in a row signals once; the value has to change in between, for
// example to nullopt, before the same request is announced again.
void MacNavRouter::setRequestedSection(const std::optional<QString>& value)
{
    if (assignIfChanged(m_requestedSection, value))
        emit requestedSectionChanged();
}

void MacNavRouter::setPendingClientId(const std::optional<QUuid>& value)
{
    if (assignIfChanged(m_pendingClientId, value))
        emit pendingClientIdChanged();
}

void MacNavRouter::setPendingTaskId(const std::optional<QUuid>& value)
{
    if (assignIfChanged(m_pendingTaskId, value))
        emit pendingTaskIdChanged();
}

void MacNavRouter::setPendingInvoiceId(const std::optional<QUuid>& value)
{
    if (assignIfChanged(m_pendingInvoiceId, value))
        emit pendingInvoiceIdChanged();
}

void MacNavRouter::setPendingDocumentId(const std::optional<QUuid>& value)
{
    if (assignIfChanged(m_pendingDocumentId, value))
        emit pendingDocumentIdChanged();
}

void MacNavRouter::setPendingDate(const std::optional<Date>& value)
{
    if (assignIfChanged(m_pendingDate, value))
        emit pendingDateChanged();
}

void MacNavRouter::setCelebrationKind(const std::optional<QString>& value)
{
    if (assignIfChanged(m_celebrationKind, value))
        emit celebrationKindChanged();
}

void MacNavRouter::setCelebrationTick(qint64 value)
{
    if (assignIfChanged(m_celebrationTick, value))
        emit celebrationTickChanged();
}

void MacNavRouter::setPendingQuickCreate(const std::optional<QString>& value)
{
    if (assignIfChanged(m_pendingQuickCreate, value))
        emit pendingQuickCreateChanged();
}

void MacNavRouter::setRequestedComposer(const std::optional<QString>& value)
{
    if (assignIfChanged(m_requestedComposer, value))
        emit requestedComposerChanged();
}

void MacNavRouter::setTimerRequested(bool value)
{
    if (assignIfChanged(m_timerRequested, value))
        emit timerRequestedChanged();
}

void MacNavRouter::bumpCelebrationTick()
{
    // Wrap instead of overflowing (signed overflow is undefined); the value still changes.
    if (m_celebrationTick == std::numeric_limits<qint64>::max())
        m_celebrationTick = std::numeric_limits<qint64>::min();
    else
        ++m_celebrationTick;
    // Emitted without a comparison, since both branches above change the value. Each bump is
    // therefore announced, even when the celebration kind stays the same.
    emit celebrationTickChanged();
}

// The name is stored as given and not checked against the known sections.
void MacNavRouter::openSection(QStringView section)
{
    setRequestedSection(section.toString());
}

void MacNavRouter::openComposer(QStringView kind)
{
    setRequestedComposer(kind.toString());
}

void MacNavRouter::openTimer()
{
    // The flag goes first so that an observer of the section change already finds the timer
    // requested.
    setTimerRequested(true);
    setRequestedSection(MacSection::time.toString());
}

void MacNavRouter::openClient(const std::optional<QUuid>& clientId)
{
    // Without an id nothing happens: the section stays, and a client id still pending is not
    // cleared.
    if (!clientId)
        return;
    // Set before the section, so whoever reacts to the section change can already read which
    // client to show. If the clients section is already the requested one, only this setter can
    // signal.
    setPendingClientId(clientId);
    setRequestedSection(MacSection::clients.toString());
}
