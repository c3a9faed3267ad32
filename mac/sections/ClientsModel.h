#pragma once

#include "models/Clock.h"
#include "models/MoneyRecords.h"
#include "models/StudioDocument.h"
#include "models/WorkRecords.h"
#include "ui/RecordListModel.h"

#include <QHash>
#include <QLocale>
#include <QObject>
#include <QTimeZone>
#include <QUrl>

#include <functional>
#include <optional>

class ClientStore;
class DocumentStore;
class InvoiceStore;
class MacNavRouter;
class SettingsStore;
class TaskStore;

// One row of the clients list: what the row paints.
struct ClientRow
{
    QUuid id;
    QString name;
    QString contactName;
    double paid = 0.0;

    bool operator==(const ClientRow&) const = default;
};

class ClientListModel final : public RecordListModel<ClientRow>
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClientListModel)

public:
    enum Role : int
    {
        NameRole = FirstRecordRole,
        ContactNameRole,
        PaidRole,
        // The row figure ("£12.3k"), empty when nothing is paid.
        PaidTextRole,
    };

    explicit ClientListModel(QObject* parent = nullptr)
        : RecordListModel(parent)
    {}
    ~ClientListModel() override;

    void setCurrencySymbol(const QString& symbol) { m_symbol = symbol; }

protected:
    QVariant recordData(const ClientRow& row, int role) const override;

private:
    QString m_symbol;
};

// What the detail pane shows for one client.
struct ClientDetail
{
    Client client;
    double paid = 0.0;
    double outstanding = 0.0;
    int invoiceCount = 0;
    int openTaskCount = 0;
    QList<FreelanceTask> tasks;      // the first 5, earliest due first, undated last
    QList<Invoice> invoices;         // the 6 newest
    QList<StudioDocument> documents; // the 4 most recently updated
};

// The Clients section without widgets: the ranked, searched list, the selection, the chosen
// client's figures and linked records, and the edits the section makes. Everything follows
// the stores' change signals.
class ClientsModel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClientsModel)

public:
    using UrlOpener = std::function<bool(const QUrl&)>;

    static constexpr int shownTasks = 5;
    static constexpr int shownInvoices = 6;
    static constexpr int shownDocuments = 4;

    ClientsModel(ClientStore& clients, InvoiceStore& invoices, TaskStore& tasks,
                 DocumentStore& documents, SettingsStore& settings, MacNavRouter& router,
                 const Clock& clock, QObject* parent = nullptr);
    ~ClientsModel() override;

    ClientListModel* listModel() const { return m_list; }

    QString search() const { return m_search; }
    void setSearch(const QString& search);
    std::optional<QUuid> selectedId() const { return m_selectedId; }
    void select(const std::optional<QUuid>& id);

    double paidTotal(const QUuid& clientId) const { return m_paid.value(clientId, 0.0); }
    std::optional<Client> selected() const;
    // The list row to highlight: the shown client's, or -1 when the search hides it.
    int highlightedRow() const;
    std::optional<ClientDetail> detail() const;

    QString formatShort(double amount) const;
    QString formatAmount(double amount) const;
    // "d MMM" in the user's locale and zone, and whether the day is before today.
    QString dueText(Date due) const;
    bool isPastDay(Date due) const;
    QString updatedText(Date updatedAt) const;

    // The stored record with that id: edits start from it, never from a copy held elsewhere.
    std::optional<Client> storedClient(const QUuid& id) const;
    void saveEdited(const Client& client);
    // Deletes the stored client with that id and selects nothing.
    void deleteClient(const QUuid& id);

    void openNewClient();
    void openTask(const QUuid& id);
    void openInvoice(const QUuid& id);
    void openDocument(const QUuid& id);

    // Links from a client's record: a mail address without a query or further recipients,
    // and http or https websites only (a bare domain reads as https).
    static std::optional<QUrl> mailUrl(const QString& email);
    static std::optional<QUrl> websiteUrl(const QString& website);
    // Opens the shown client's address or website when it validates; false otherwise.
    bool openEmail();
    bool openWebsite();
    // The seam the links open through; the desktop's handler unless replaced.
    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }

    void setTimeZone(const QTimeZone& zone) { m_zone = zone; }
    // The locale of the search's letter-case rules and of the due dates.
    void setLocale(const QLocale& locale);

    // Takes a waiting client request from the router.
    void consumePendingClient();

Q_SIGNALS:
    // The list or the highlighted row changed.
    void changed();
    // The shown client, or a store the detail pane reads, changed.
    void detailChanged();

private:
    // A name as the search compares it: composed, and lower-cased by the locale's own rules
    // where it has them.
    QString searchKey(const QString& text) const;
    void recomputeKeys();
    void recomputeTotals();
    void refilter(bool storesChanged);
    void notify(bool storesChanged);

    ClientStore& m_clients;
    InvoiceStore& m_invoices;
    TaskStore& m_tasks;
    DocumentStore& m_documents;
    SettingsStore& m_settings;
    MacNavRouter& m_router;
    const Clock& m_clock;
    ClientListModel* m_list;
    QString m_search;
    std::optional<QUuid> m_selectedId;
    std::optional<QUuid> m_shownId;
    QHash<QUuid, double> m_paid;
    // The first row's client as ranked: shown while nothing is chosen.
    std::optional<Client> m_top;
    // Name and contact keys in store order, made on the first search after the clients or the
    // locale change: an unsearched list never needs them.
    QList<std::pair<QString, QString>> m_keys;
    bool m_keysStale = true;
    QLocale m_locale;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    UrlOpener m_openUrl;
};
