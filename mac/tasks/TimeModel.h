#pragma once

#include "models/Clock.h"
#include "models/WorkRecords.h"

#include <QDate>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QTimeZone>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

class ClockBoundary;
class ClientStore;
class InvoiceStore;
class MacNavRouter;
class MoneyAuditLog;
class SettingsStore;
class TimeInvoiceLinks;
class TimeTrackingStore;

// One client's finished, billable, rated time that no invoice holds yet.
struct UnbilledClient
{
    QUuid id;
    QString name;
    // In the time store's order.
    QList<TimeEntry> entries;

    double amount() const;
    double seconds() const;
};

// What the entry rows of one recompute (or of one edited entry) read from: the entries as
// the store held them, and the symbol amounts were shown after.
struct TimeRowSource
{
    QList<TimeEntry> entries;
    QString currencySymbol;
    // The invoices as they stood, for what holds each entry's time.
    std::shared_ptr<const TimeInvoiceLinks> invoices;
};
// The sources the rows of a list read from, each kept alive by whoever holds the rows.
using TimeRowSources = std::vector<std::shared_ptr<const TimeRowSource>>;

// One line of the logged-time list: a day heading or an entry. Small, since years of entries
// are diffed on every change; the number texts are made when a row is painted.
struct TimeListRow
{
    enum class Kind
    {
        day,
        entry
    };
    enum class Trailing
    {
        none,
        amount,
        invoiced,
        notBillable
    };
    QUuid id;
    Kind kind = Kind::entry;
    // Day: its heading.
    QString heading;
    // An entry row's record: its place in the source it was made from. Rows point rather
    // than share, since a share taken and dropped by every one of years of rows cost more
    // than the rest of building them. The model that made a row, and the list showing it,
    // keep its source (TimeModel::rowSources()); a row kept past the model's next change
    // must not be read.
    const TimeRowSource* source = nullptr;
    qsizetype sourceIndex = -1;

    // The entry; an empty one for a day heading.
    const TimeEntry& entry() const;
    // Day: its heading. Entry: its description, or "Time".
    QString title() const;
    // Empty: no pill.
    QString clientName() const;
    double seconds() const;
    Trailing trailing() const;
    // Hours times the rate, shown after the currency symbol.
    double amount() const;

    // "05:30", "1:05:30"
    QString durationText() const;
    // "£60"
    QString amountText() const;
    // The trailing item's text: the amount, "billed · INV #006" or "non-billable".
    QString trailingText() const;
    // Equal when they show the same.
    bool operator==(const TimeListRow& other) const;
};

// What the Time section computes: the totals, "Ready to bill", the logged time by day, and
// invoicing a client's unbilled time. Fed by the stores and a clock; no widgets.
class TimeModel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TimeModel)

public:
    TimeModel(TimeTrackingStore& time, ClientStore& clients, InvoiceStore& invoices,
              SettingsStore& settings, MacNavRouter& router, MoneyAuditLog& audit,
              const Clock& clock, QObject* parent = nullptr);
    ~TimeModel() override;

    // The user's zone and locale unless a test fixes them.
    void setZone(const QTimeZone& zone);
    void setLocale(const QLocale& locale);

    // "2h 5m", "45m": whole seconds, fraction dropped.
    static QString hoursLabel(double seconds);
    // "Today", "Yesterday", else "Tue 3 Mar" in the locale.
    QString dayLabel(QDate day) const;
    QString dayLabel(QDate day, QDate today) const;
    QString money(double amount) const;

    // Built afresh from the stores on each call.
    QList<UnbilledClient> unbilledByClient() const;

    // As last recomputed on a store change (the totals too).
    const QList<UnbilledClient>& unbilled() const { return m_unbilled; }
    double unbilledTotal() const;
    QString todayText() const;
    QString weekText() const;
    QString unbilledText() const;
    static QString hoursUnbilledText(const UnbilledClient& client);
    const QList<TimeListRow>& rows() const { return m_rows; }
    // What rows() read from: hold these as long as rows are kept.
    const TimeRowSources& rowSources() const { return m_sources; }
    // Whether any finished entry exists.
    bool hasLoggedTime() const { return m_hasLogged; }

    std::optional<TimeEntry> entry(const QUuid& id) const;
    void deleteEntry(const QUuid& id);

    // Makes a draft invoice of the client's unbilled time as the store holds it now, so a
    // second click finds nothing left to bill. The invoice's id, or none when nothing was
    // billed (no unbilled time left, or the invoice store refused the invoice).
    std::optional<QUuid> invoice(const QUuid& clientId);

    // One invoice line's text: "Logo · 3 Mar · 1.5h @ £60", its hours and rate multiplying
    // to the line's amount.
    QString lineDescription(const TimeEntry& entry) const;

signals:
    // A store change reached the figures; the view re-reads them.
    void changed();
    // One entry edited in place: rows().at(row) changed (or kept its content) and the totals
    // and "Ready to bill" are up to date; no row came, went or moved.
    void rowChanged(int row);

private:
    std::optional<QUuid> bill(const UnbilledClient& client);
    void storeChanged();
    // Mends the figures for one entry edited in the store; false when the edit moves or
    // hides its row, which a full recompute handles.
    bool applyEdit(qsizetype index, const TimeEntry& before);
    void recompute();
    void invoicesChanged();
    // The unbilled entries (indexes into the store's, in its order) by client.
    QList<UnbilledClient> unbilledGroups(const std::vector<int>& unbilled) const;
    QDate dayOf(Date date) const;

    TimeTrackingStore& m_time;
    ClientStore& m_clients;
    InvoiceStore& m_invoices;
    SettingsStore& m_settings;
    MacNavRouter& m_router;
    MoneyAuditLog& m_audit;
    const Clock& m_clock;
    std::shared_ptr<const TimeInvoiceLinks> m_links;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    QLocale m_locale;
    // Midnight moves the "Today" and "Yesterday" headings.
    ClockBoundary* m_midnight;

    QList<UnbilledClient> m_unbilled;
    QList<TimeListRow> m_rows;
    TimeRowSources m_sources;
    // The row of each store entry as last recomputed, -1 when it is not listed.
    std::vector<int> m_rowOfEntry;
    QString m_todayText;
    QString m_weekText;
    bool m_hasLogged = false;
};
