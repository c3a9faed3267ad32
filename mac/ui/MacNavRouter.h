#pragma once

#include "models/Date.h"

#include <QObject>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

// Section names the main window understands; "Dashboard" means the home view.
namespace MacSection {
inline constexpr QStringView dashboard = u"Dashboard";
inline constexpr QStringView tasks = u"Tasks";
inline constexpr QStringView studio = u"Studio";
inline constexpr QStringView money = u"Money";
inline constexpr QStringView clients = u"Clients";
inline constexpr QStringView calendar = u"Calendar";
inline constexpr QStringView wren = u"Wren";
inline constexpr QStringView time = u"Time";
inline constexpr QStringView settings = u"Settings";
} // namespace MacSection

// Quick-composer kinds; the same words name celebrations of a created record.
namespace MacComposer {
inline constexpr QStringView task = u"Task";
inline constexpr QStringView invoice = u"Invoice";
inline constexpr QStringView expense = u"Expense";
inline constexpr QStringView client = u"Client";
inline constexpr QStringView event = u"Event";
inline constexpr QStringView document = u"Document";
} // namespace MacComposer

// The one mailbox through which menus and screens ask the main window for something.
// Senders write a field; the consumer acts on the change and writes it back to none.
// A setter notifies only when the value really changes, so a request that nobody consumed
// is not acted on again when the same value is posted twice.
class MacNavRouter final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacNavRouter)

public:
    explicit MacNavRouter(QObject* parent = nullptr);
    ~MacNavRouter() override;

    // Created on first use, lives for the process.
    static MacNavRouter& shared();

    const std::optional<QString>& requestedSection() const { return m_requestedSection; }
    const std::optional<QUuid>& pendingClientId() const { return m_pendingClientId; }
    const std::optional<QUuid>& pendingTaskId() const { return m_pendingTaskId; }
    const std::optional<QUuid>& pendingInvoiceId() const { return m_pendingInvoiceId; }
    const std::optional<QUuid>& pendingDocumentId() const { return m_pendingDocumentId; }
    const std::optional<Date>& pendingDate() const { return m_pendingDate; }
    const std::optional<QString>& celebrationKind() const { return m_celebrationKind; }
    qint64 celebrationTick() const { return m_celebrationTick; }
    const std::optional<QString>& pendingQuickCreate() const { return m_pendingQuickCreate; }
    const std::optional<QString>& requestedComposer() const { return m_requestedComposer; }
    bool timerRequested() const { return m_timerRequested; }

    void setRequestedSection(const std::optional<QString>& value);
    void setPendingClientId(const std::optional<QUuid>& value);
    void setPendingTaskId(const std::optional<QUuid>& value);
    void setPendingInvoiceId(const std::optional<QUuid>& value);
    void setPendingDocumentId(const std::optional<QUuid>& value);
    void setPendingDate(const std::optional<Date>& value);
    void setCelebrationKind(const std::optional<QString>& value);
    void setCelebrationTick(qint64 value);
    void setPendingQuickCreate(const std::optional<QString>& value);
    void setRequestedComposer(const std::optional<QString>& value);
    void setTimerRequested(bool value);

    // Adds one to the tick; always notifies, even for the same kind twice in a row.
    void bumpCelebrationTick();

    void openSection(QStringView section);
    void openComposer(QStringView kind);
    // Identifier first, then the section, so the section finds it when it comes on screen.
    void openClient(const std::optional<QUuid>& clientId);
    // The Time section with its timer popover open (Ctrl+T anywhere).
    void openTimer();

signals:
    void requestedSectionChanged();
    void pendingClientIdChanged();
    void pendingTaskIdChanged();
    void pendingInvoiceIdChanged();
    void pendingDocumentIdChanged();
    void pendingDateChanged();
    void celebrationKindChanged();
    void celebrationTickChanged();
    void pendingQuickCreateChanged();
    void requestedComposerChanged();
    void timerRequestedChanged();

private:
    std::optional<QString> m_requestedSection;
    std::optional<QUuid> m_pendingClientId;
    std::optional<QUuid> m_pendingTaskId;
    std::optional<QUuid> m_pendingInvoiceId;
    std::optional<QUuid> m_pendingDocumentId;
    std::optional<Date> m_pendingDate;
    std::optional<QString> m_celebrationKind;
    qint64 m_celebrationTick = 0;
    std::optional<QString> m_pendingQuickCreate;
    std::optional<QString> m_requestedComposer;
    bool m_timerRequested = false;
};
