#include "tasks/TimeModel.h"

#include "models/MoneyRecords.h"
#include "models/Uuid.h"
#include "stores/CalendarDays.h"
#include "stores/ClientStore.h"
#include "stores/InvoiceStore.h"
#include "stores/MoneyAuditLog.h"
#include "stores/SettingsStore.h"
#include "stores/TimeTrackingStore.h"
#include "tasks/TimeText.h"
#include "ui/ClockBoundary.h"
#include "ui/MacNavRouter.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

using namespace Qt::StringLiterals;

namespace {

// An entry's worth: hours times its rate when it is billable and rated, else nothing.
double entryAmount(const TimeEntry& e)
{
    return e.isBillable && e.hourlyRate ? *e.hourlyRate * (e.duration / 3600.0) : 0.0;
}

// A stable id for a day heading, so the list keeps its place across recomputes.
QUuid dayRowId(QDate day)
{
    static const QUuid space = QUuid::fromString(u"6f1c0f5e-2b7a-4c1d-9a51-3d8e4b2f7a10");
    return QUuid::createUuidV5(space, QString::number(day.toJulianDay()));
}

// Whole seconds of a duration; what no integer can hold counts as none.
qint64 wholeSeconds(double seconds)
{
    if (!std::isfinite(seconds))
        return 0;
    constexpr double limit = 9.0e15;
    return static_cast<qint64>(std::clamp(std::trunc(seconds), -limit, limit));
}

} // namespace

QString TimeListRow::durationText() const
{
    TimeEntry shown;
    shown.duration = seconds;
    return shown.formattedDuration();
}

QString TimeListRow::amountText() const
{
    return currencySymbol + QString::asprintf("%.0f", amount);
}

double UnbilledClient::amount() const
{
    double total = 0;
    for (const TimeEntry& e : entries)
        total += entryAmount(e);
    return total;
}

double UnbilledClient::seconds() const
{
    double total = 0;
    for (const TimeEntry& e : entries)
        total += e.duration;
    return total;
}

TimeModel::TimeModel(TimeTrackingStore& time, ClientStore& clients, InvoiceStore& invoices,
                     SettingsStore& settings, MacNavRouter& router, MoneyAuditLog& audit,
                     const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_time(time)
    , m_clients(clients)
    , m_invoices(invoices)
    , m_settings(settings)
    , m_router(router)
    , m_audit(audit)
    , m_clock(clock)
    , m_midnight(new ClockBoundary(
          clock, [this](Date now) { return ClockBoundary::nextMidnight(now, m_zone); },
          [this] { recompute(); }, this))
{
    connect(&m_time, &TimeTrackingStore::entriesChanged, this, &TimeModel::recompute);
    connect(&m_clients, &ClientStore::clientsChanged, this, &TimeModel::recompute);
    connect(&m_settings, &SettingsStore::settingsChanged, this, &TimeModel::recompute);
    recompute();
}

TimeModel::~TimeModel() = default;

void TimeModel::setZone(const QTimeZone& zone)
{
    m_zone = zone;
    recompute();
}

void TimeModel::setLocale(const QLocale& locale)
{
    m_locale = locale;
    recompute();
}

QString TimeModel::hoursLabel(double seconds)
{
    const qint64 whole = wholeSeconds(seconds);
    const qint64 minutes = (whole % 3600) / 60;
    if (whole >= 3600)
        return u"%1h %2m"_s.arg(whole / 3600).arg(minutes);
    return u"%1m"_s.arg(minutes);
}

QDate TimeModel::dayOf(Date date) const
{
    return CalendarDays::dayOf(date, m_zone);
}

QString TimeModel::dayLabel(QDate day) const
{
    return dayLabel(day, dayOf(m_clock.now()));
}

QString TimeModel::dayLabel(QDate day, QDate today) const
{
    if (day == today)
        return TimeText::today();
    if (day == today.addDays(-1))
        return TimeText::yesterday();
    // "ddd d MMM" from its parts: the same text as the pattern, without parsing it for each of
    // years of days.
    return m_locale.dayName(day.dayOfWeek(), QLocale::ShortFormat) + u' '
           + m_locale.toString(day.day()) + u' '
           + m_locale.monthName(day.month(), QLocale::ShortFormat);
}

QString TimeModel::money(double amount) const
{
    return m_settings.currencySymbol() + QString::asprintf("%.0f", amount);
}

QList<UnbilledClient> TimeModel::unbilledByClient() const
{
    QList<UnbilledClient> groups;
    QHash<QUuid, qsizetype> groupOf;
    for (const TimeEntry& e : m_time.entries()) {
        if (e.isRunning || !e.isBillable || !e.hourlyRate || !(*e.hourlyRate > 0) || !e.clientId)
            continue;
        const auto found = groupOf.constFind(*e.clientId);
        if (found != groupOf.cend()) {
            groups[*found].entries.append(e);
            continue;
        }
        UnbilledClient group;
        group.id = *e.clientId;
        if (e.clientName) {
            group.name = *e.clientName;
        } else {
            group.name = TimeText::client();
            for (const Client& c : m_clients.clients()) {
                if (c.id == group.id) {
                    group.name = c.name;
                    break;
                }
            }
        }
        group.entries.append(e);
        groupOf.insert(group.id, groups.size());
        groups.append(std::move(group));
    }
    // Largest amount first; equal amounts keep the order the grouping gave them. Each
    // amount is summed once rather than in every comparison.
    QList<std::pair<double, qsizetype>> order;
    order.reserve(groups.size());
    for (qsizetype i = 0; i < groups.size(); ++i)
        order.append({groups.at(i).amount(), i});
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<UnbilledClient> sorted;
    sorted.reserve(groups.size());
    for (const auto& [amount, i] : std::as_const(order))
        sorted.append(std::move(groups[i]));
    return sorted;
}

double TimeModel::unbilledTotal() const
{
    double total = 0;
    for (const UnbilledClient& c : m_unbilled)
        total += c.amount();
    return total;
}

QString TimeModel::todayText() const
{
    return hoursLabel(m_time.todayTotalDuration());
}

QString TimeModel::weekText() const
{
    return hoursLabel(m_time.thisWeekTotalDuration());
}

QString TimeModel::unbilledText() const
{
    return money(unbilledTotal());
}

QString TimeModel::hoursUnbilledText(const UnbilledClient& client)
{
    return TimeText::hoursUnbilled(client.seconds() / 3600.0);
}

void TimeModel::recompute()
{
    m_unbilled = unbilledByClient();

    // Finished entries by calendar day in the user's zone, newest day first, store order
    // within a day. Consecutive entries mostly share a day: its bounds are kept and reused.
    struct Day
    {
        QDate date;
        QList<const TimeEntry*> entries;
    };
    std::map<QDate, Day> days;
    double dayStart = std::numeric_limits<double>::infinity();
    double dayEnd = -std::numeric_limits<double>::infinity();
    Day* current = nullptr;
    bool any = false;
    for (const TimeEntry& e : m_time.entries()) {
        if (e.isRunning)
            continue;
        any = true;
        const double at = e.date.unixSeconds();
        if (!current || !(at >= dayStart && at < dayEnd)) {
            const QDate day = dayOf(e.date);
            if (!day.isValid())
                continue;
            const QDateTime start = day.startOfDay(m_zone);
            const QDateTime end = day.addDays(1).startOfDay(m_zone);
            dayStart = double(start.toMSecsSinceEpoch()) / 1000.0;
            dayEnd = double(end.toMSecsSinceEpoch()) / 1000.0;
            Day& slot = days[day];
            slot.date = day;
            current = &slot;
        }
        current->entries.append(&e);
    }
    m_hasLogged = any;

    const QString symbol = m_settings.currencySymbol();
    const QString timeText = TimeText::time();
    const QDate today = dayOf(m_clock.now());
    QList<TimeListRow> rows;
    rows.reserve(m_time.entries().size() + qsizetype(days.size()));
    for (auto it = days.rbegin(); it != days.rend(); ++it) {
        TimeListRow heading;
        heading.id = dayRowId(it->first);
        heading.kind = TimeListRow::Kind::day;
        heading.title = dayLabel(it->first, today);
        rows.append(std::move(heading));
        for (const TimeEntry* e : std::as_const(it->second.entries)) {
            TimeListRow row;
            row.id = e->id;
            row.title = e->description.isEmpty() ? timeText : e->description;
            row.seconds = e->duration;
            row.clientName = e->clientName.value_or(QString());
            if (e->hourlyRate) {
                if (e->isBillable) {
                    row.trailing = TimeListRow::Trailing::amount;
                    row.amount = e->duration / 3600.0 * *e->hourlyRate;
                    row.currencySymbol = symbol;
                } else {
                    row.trailing = TimeListRow::Trailing::billed;
                }
            }
            rows.append(std::move(row));
        }
    }
    m_rows = std::move(rows);
    m_midnight->arm();
    emit changed();
}

std::optional<TimeEntry> TimeModel::entry(const QUuid& id) const
{
    for (const TimeEntry& e : m_time.entries()) {
        if (e.id == id)
            return e;
    }
    return std::nullopt;
}

void TimeModel::deleteEntry(const QUuid& id)
{
    if (const std::optional<TimeEntry> found = entry(id))
        m_time.deleteEntry(*found);
}

QString TimeModel::lineDescription(const TimeEntry& entry) const
{
    const QString dot = u" \u00B7 "_s;
    const QDateTime at = entry.date.toDateTime().toTimeZone(m_zone);
    return (entry.description.isEmpty() ? TimeText::time() : entry.description) + dot
           + m_locale.toString(at, u"d MMM"_s) + dot
           + QString::asprintf("%.1f", entry.duration / 3600.0) + u"h @ "_s
           + m_settings.currencySymbol() + QString::asprintf("%.0f", entry.hourlyRate.value_or(0));
}

std::optional<QUuid> TimeModel::invoice(const QUuid& clientId)
{
    // What the store holds now, not what a row showed: a second click of the same row (a
    // double click) finds the time already billed.
    std::optional<UnbilledClient> client;
    for (UnbilledClient& c : unbilledByClient()) {
        if (c.id == clientId) {
            client = std::move(c);
            break;
        }
    }
    if (!client || client->entries.isEmpty())
        return std::nullopt;
    return bill(*client);
}

std::optional<QUuid> TimeModel::bill(const UnbilledClient& client)
{
    QList<TimeEntry> byDate = client.entries;
    std::stable_sort(byDate.begin(), byDate.end(),
                     [](const TimeEntry& a, const TimeEntry& b) { return a.date < b.date; });
    QList<InvoiceLineItem> lines;
    lines.reserve(byDate.size());
    for (const TimeEntry& e : std::as_const(byDate))
        lines.append(InvoiceLineItem{Uuid::random(), lineDescription(e), entryAmount(e)});

    const int number = m_settings.nextInvoiceNumber();
    const Date now = m_clock.now();
    Invoice invoice;
    invoice.id = Uuid::random();
    invoice.invoiceNumber = number;
    invoice.clientId = client.id;
    invoice.clientName = client.name;
    invoice.lineItems = std::move(lines);
    invoice.status = Invoice::InvoiceStatus::draft;
    invoice.date = now;
    invoice.dueDate = CalendarDays::addingDays(now, 30, m_zone);
    invoice.paymentTerms = Invoice::PaymentTerms::net30;
    invoice.updatedAt = m_clock.now();
    // A refused invoice bills nothing: the time stays ready to bill and nothing is announced.
    if (!m_invoices.addInvoice(invoice))
        return std::nullopt;
    // The number the store gave it (a taken one moves on), and the next one after that.
    const int used = m_invoices.invoice(invoice.id).value_or(invoice).invoiceNumber;
    if (used < std::numeric_limits<int>::max())
        m_settings.setNextInvoiceNumber(std::max(number, used) + 1);
    for (TimeEntry e : std::as_const(client.entries)) {
        e.isBillable = false;
        m_time.updateEntry(e);
    }
    m_audit.record(u"invoice"_s, invoice.id, u"created"_s,
                   TimeText::auditSummary(client.seconds() / 3600.0, client.name));
    m_router.setCelebrationKind(QString(MacComposer::invoice.toString()));
    m_router.bumpCelebrationTick();
    m_router.setPendingInvoiceId(invoice.id);
    m_router.setRequestedSection(MacSection::money.toString());
    return invoice.id;
}
