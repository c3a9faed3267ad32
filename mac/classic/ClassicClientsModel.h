#pragma once

#include "models/Clock.h"
#include "models/MoneyRecords.h"
#include "models/StudioDocument.h"
#include "models/WorkRecords.h"

#include <QLocale>
#include <QObject>
#include <QTimeZone>
#include <QUrl>

#include <optional>

class ClientStore;
class DocumentStore;
class InvoiceStore;
class MacNavRouter;
class QTimer;
class SettingsStore;
class TaskStore;

// What one row of the classic clients list shows.
struct ClassicClientRow
{
    QUuid id;
    QString initial;
    QString name;
    QString contactName;
    QString paidText;  // empty when nothing is paid
    QString tasksText; // empty without open tasks
    bool selected = false;
    bool operator==(const ClassicClientRow&) const = default;
};

// The figures of the client detail panel, all from the records that carry the client's id.
struct ClassicClientDetail
{
    Client client;
    double totalPaid = 0.0;
    double totalOutstanding = 0.0;
    double totalOverdue = 0.0;
    int invoiceCount = 0;
    QList<Invoice> recentInvoices;         // the 5 newest by date
    QList<StudioDocument> recentDocuments; // the 4 most recently updated
    QList<FreelanceTask> openTasks;        // earliest due first, undated last
    std::optional<Date> lastContact;
};

// The classic clients screen without widgets: the searched and sorted list, the selection,
// the chosen client's figures, and the edits the screen makes through the client store.
class ClassicClientsModel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClassicClientsModel)

public:
    static constexpr int shownTasks = 5;
    static constexpr int shownInvoices = 5;
    static constexpr int shownDocuments = 4;
    // Typed notes reach the store this long after the last keystroke.
    static constexpr int notesDelayMs = 500;

    ClassicClientsModel(ClientStore& clients, InvoiceStore& invoices, TaskStore& tasks,
                        DocumentStore& documents, SettingsStore& settings, MacNavRouter& router,
                        const Clock& clock, QObject* parent = nullptr);
    ~ClassicClientsModel() override;

    QString search() const { return m_search; }
    void setSearch(const QString& search);
    QList<Client> sortedClients() const;
    qsizetype clientCount() const;
    QList<ClassicClientRow> rows() const;
    ClassicClientRow row(const Client& client) const;

    std::optional<Client> selectedClient() const { return m_selected; }
    void select(const Client& client);
    // What the detail area shows: the stored record of the selected id, or nothing.
    std::optional<ClassicClientDetail> detail() const;

    // The screen came into view: a waiting client request first, else the first client.
    void shown();
    void consumePendingClient();

    // A new client from the form: false when the store refused it as a duplicate name.
    bool addClient(const Client& client);
    void saveEdit(const Client& client);
    // The stored record to edit, typed notes included, so an edit never starts from an old
    // copy.
    std::optional<Client> clientToEdit();
    void deleteSelected();

    // The notes of the shown client as typed; saved on the stored record after a pause.
    void setNotes(const QString& notes);
    void flushNotes();

    void openTask(const QUuid& id);
    void openInvoice(const QUuid& id);
    void openDocument(const QUuid& id);

    QString formatted(double amount) const;
    QString shortDate(Date date) const;
    QString relativeText(Date date) const;
    static QString initialOf(const QString& name);
    static QString documentSymbol(StudioDocument::DocumentType type);
    static QString invoiceTitle(const Invoice& invoice);
    // http and https only, a bare host read as https; a mail address without a query.
    static std::optional<QUrl> websiteUrl(const QString& website);
    static std::optional<QUrl> mailUrl(const QString& email);

    const Clock& clock() const { return m_clock; }
    void setLocale(const QLocale& locale) { m_locale = locale; }
    void setTimeZone(const QTimeZone& zone) { m_zone = zone; }

Q_SIGNALS:
    // The list, its counts or its amounts changed.
    void rowsChanged();
    // The selection or the shown client's figures changed.
    void detailChanged();

private:
    bool belongs(const std::optional<QUuid>& clientId, const QUuid& id) const;

    ClientStore& m_clients;
    InvoiceStore& m_invoices;
    TaskStore& m_tasks;
    DocumentStore& m_documents;
    SettingsStore& m_settings;
    MacNavRouter& m_router;
    const Clock& m_clock;
    QLocale m_locale;
    QTimeZone m_zone;
    QString m_search;
    std::optional<Client> m_selected;
    QTimer* m_notesTimer;
    std::optional<std::pair<QUuid, QString>> m_pendingNotes;
};
