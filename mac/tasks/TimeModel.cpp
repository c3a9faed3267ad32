#include "tasks/TimeModel.h"

#include "models/MoneyRecords.h"
#include "models/Uuid.h"
#include "stores/CalendarDays.h"
#include "stores/ClientStore.h"
#include "stores/InvoiceStore.h"
#include "stores/MoneyAuditLog.h"
#include "stores/SettingsStore.h"
#include "stores/TimeTrackingStore.h"
#include "tasks/TimeBilling.h"
#include "tasks/TimeInvoiceLinks.h"
#include "tasks/TimeText.h"
#include "ui/ClockBoundary.h"
#include "ui/MacNavRouter.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// An entry's worth: its invoice line's amount when it is billable and rated, else nothing.
double entryAmount(const TimeEntry& e)
{
    return TimeBilling::amount(e);
}

// Time that "Ready to bill" counts, were no invoice to hold it yet.
bool isUnbilled(const TimeEntry& e)
{
    return !e.isRunning && e.isBillable && e.hourlyRate && *e.hourlyRate > 0 && e.clientId;
}

TimeListRow entryRow(const TimeRowSource& source, qsizetype index)
{
    TimeListRow row;
    row.id = source.entries.at(index).id;
    row.source = &source;
    row.sourceIndex = index;
    return row;
}

// A stable id for a day heading, so the list keeps its place across recomputes: the day's
// number in a name-based (version 5) id, which no random entry id can take. The first field
// scatters the number, so hashes of consecutive days do not crowd together.
QUuid dayRowId(QDate day)
{
    const auto n = quint64(day.toJulianDay());
    quint64 mixed = n * 0x9E3779B97F4A7C15ull;
    mixed ^= mixed >> 29;
    return QUuid(uint(mixed), 0x2b7a, 0x5c1d, 0x9a, uchar(n >> 48), uchar(n >> 40), uchar(n >> 32),
                 uchar(n >> 24), uchar(n >> 16), uchar(n >> 8), uchar(n));
}

// "Tue 3 Mar" in the locale, "ddd d MMM" built from its parts: the same text as the pattern,
// each name looked up once however many years of days are labelled.
class DayNames
{
public:
    explicit DayNames(const QLocale& locale)
        : m_locale(locale)
    {}

    QString label(QDate day)
    {
        std::optional<QString>& week = m_week[size_t(day.dayOfWeek())];
        if (!week)
            week = m_locale.dayName(day.dayOfWeek(), QLocale::ShortFormat);
        std::optional<QString>& number = m_number[size_t(day.day())];
        if (!number)
            number = m_locale.toString(day.day());
        std::optional<QString>& month = m_month[size_t(day.month())];
        if (!month)
            month = m_locale.monthName(day.month(), QLocale::ShortFormat);
        return *week + u' ' + *number + u' ' + *month;
    }

    // The label with its year for a day outside today's year.
    QString label(QDate day, QDate today)
    {
        if (!CalendarDays::showsYear(day, today))
            return label(day);
        if (day.year() != m_year) {
            m_year = day.year();
            m_yearText = m_locale.toString(day, u"yyyy"_s);
        }
        return label(day) + u' ' + m_yearText;
    }

private:
    const QLocale& m_locale;
    std::array<std::optional<QString>, 8> m_week;
    std::array<std::optional<QString>, 32> m_number;
    std::array<std::optional<QString>, 13> m_month;
    int m_year = 0;
    QString m_yearText;
};

// The start of each day in a zone, walking back a day at a time: between two changes of the
// zone's offset a day starts exactly a day before the next one, so only a day near a change
// asks the zone.
class DayStarts
{
public:
    explicit DayStarts(const QTimeZone& zone)
        : m_zone(zone)
    {}

    double of(QDate day) { return double(day.startOfDay(m_zone).toMSecsSinceEpoch()) / 1000.0; }

    // The start of `day`, given the start of the day after it.
    double before(QDate day, double nextStart)
    {
        const double guess = nextStart - 24 * 3600.0;
        if (guess >= m_steadyFrom && nextStart < m_steadyUntil)
            return guess;
        const double exact = of(day);
        findSteadyAround(exact);
        return exact;
    }

private:
    static constexpr double never = std::numeric_limits<double>::infinity();

    // The span around `at` without an offset change, empty when the zone cannot tell.
    void findSteadyAround(double at)
    {
        m_steadyFrom = never;
        m_steadyUntil = -never;
        if (!std::isfinite(at) || !m_zone.isValid())
            return;
        if (!m_zone.hasTransitions()) {
            if (!m_zone.hasDaylightTime()) {
                m_steadyFrom = -never;
                m_steadyUntil = never;
            }
            return;
        }
        const auto instant = [](double seconds) {
            return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000), QTimeZone::utc());
        };
        // Changes fall on whole seconds: one at `at` itself counts as the span's start.
        const QTimeZone::OffsetData before = m_zone.previousTransition(instant(at + 1));
        const QTimeZone::OffsetData after = m_zone.nextTransition(instant(at));
        m_steadyFrom =
            before.atUtc.isValid() ? double(before.atUtc.toMSecsSinceEpoch()) / 1000.0 : -never;
        m_steadyUntil =
            after.atUtc.isValid() ? double(after.atUtc.toMSecsSinceEpoch()) / 1000.0 : never;
    }

    const QTimeZone& m_zone;
    double m_steadyFrom = never;
    double m_steadyUntil = -never;
};

QString headingText(QDate day, QDate today, DayNames& names)
{
    if (day == today)
        return TimeText::today();
    if (day == today.addDays(-1))
        return TimeText::yesterday();
    return names.label(day, today);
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
    connect(&m_time, &TimeTrackingStore::entriesChanged, this, &TimeModel::storeChanged);
    connect(&m_clients, &ClientStore::clientsChanged, this, &TimeModel::recompute);
    connect(&m_settings, &SettingsStore::settingsChanged, this, &TimeModel::recompute);
    connect(&m_invoices, &InvoiceStore::invoicesChanged, this, &TimeModel::invoicesChanged);
    m_links = std::make_shared<const TimeInvoiceLinks>(m_invoices.invoices());
    recompute();
}

void TimeModel::invoicesChanged()
{
    m_links = std::make_shared<const TimeInvoiceLinks>(m_invoices.invoices());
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
    DayNames names(m_locale);
    return headingText(day, today, names);
}

QString TimeModel::money(double amount) const
{
    return m_settings.currencySymbol() + QString::asprintf("%.0f", amount);
}

QList<UnbilledClient> TimeModel::unbilledByClient() const
{
    std::vector<int> unbilled;
    const QList<TimeEntry>& entries = m_time.entries();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (isUnbilled(entries.at(i)))
            unbilled.push_back(int(i));
    }
    return unbilledGroups(unbilled);
}

QList<UnbilledClient> TimeModel::unbilledGroups(const std::vector<int>& unbilled) const
{
    const QList<TimeEntry>& entries = m_time.entries();
    QList<UnbilledClient> groups;
    QHash<QUuid, qsizetype> groupOf;
    for (int index : unbilled) {
        const TimeEntry& e = entries.at(index);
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
    return m_todayText;
}

QString TimeModel::weekText() const
{
    return m_weekText;
}

QString TimeModel::unbilledText() const
{
    return money(unbilledTotal());
}

QString TimeModel::hoursUnbilledText(const UnbilledClient& client)
{
    return TimeText::hoursUnbilled(client.seconds() / 3600.0);
}

void TimeModel::storeChanged()
{
    const std::optional<TimeTrackingStore::EntryEdit>& edit = m_time.currentEdit();
    if (edit && applyEdit(edit->index, edit->before))
        return;
    recompute();
}

bool TimeModel::applyEdit(qsizetype index, const TimeEntry& before)
{
    const QList<TimeEntry>& entries = m_time.entries();
    if (index < 0 || index >= entries.size() || size_t(entries.size()) != m_rowOfEntry.size())
        return false;
    const TimeEntry& after = entries.at(index);
    const int row = m_rowOfEntry[size_t(index)];
    if (row < 0 || row >= m_rows.size() || m_rows.at(row).id != after.id || after.isRunning)
        return false;
    // Within its day the row keeps its place: the store's order did not change.
    if (before.date != after.date && dayOf(before.date) != dayOf(after.date))
        return false;

    // The edited row reads its entry from a source of its own: one sharing the store's whole
    // list would keep one more copy of years of entries alive for every row edited.
    auto source = std::make_shared<const TimeRowSource>(
        TimeRowSource{QList<TimeEntry>{after}, m_settings.currencySymbol(), m_links});
    TimeListRow fresh = entryRow(*source, 0);
    if (!(m_rows.at(row) == fresh)) {
        m_rows[row] = fresh;
        m_sources.push_back(std::move(source));
    }
    if (before.duration != after.duration || before.date != after.date) {
        m_todayText = hoursLabel(m_time.todayTotalDuration());
        m_weekText = hoursLabel(m_time.thisWeekTotalDuration());
    }
    if (isUnbilled(before) || isUnbilled(after))
        m_unbilled = unbilledByClient();
    emit rowChanged(row);
    return true;
}

void TimeModel::recompute()
{
    // Finished entries by calendar day in the user's zone, newest day first, store order
    // within a day. The store holds entries mostly newest first, so an entry outside the last
    // day's bounds is tried against the day before it (whose end is that day's start) before
    // its instant is moved into the zone.
    const QList<TimeEntry>& entries = m_time.entries();
    struct Listed
    {
        QDate day;
        int index;
    };
    std::vector<Listed> listed;
    listed.reserve(size_t(entries.size()));
    DayStarts starts(m_zone);
    QDate day;
    double dayStart = std::numeric_limits<double>::infinity();
    double dayEnd = -std::numeric_limits<double>::infinity();
    bool any = false;
    // "Ready to bill" and the totals are gathered in the same pass over years of entries, the
    // totals summed in the store's order over the store's own bounds.
    std::vector<int> unbilled;
    const std::optional<std::pair<Date, Date>> todayBounds = m_time.todayBounds();
    const std::optional<Date> weekStart = m_time.thisWeekStart();
    double todaySeconds = 0;
    double weekSeconds = 0;

    // While the days come newest first, as the store mostly holds them, the rows are built in
    // the same pass, while each entry is at hand; an older day out of place sorts them after.
    auto source = std::make_shared<const TimeRowSource>(
        TimeRowSource{entries, m_settings.currencySymbol(), m_links});
    const QDate today = dayOf(m_clock.now());
    DayNames names(m_locale);
    m_rowOfEntry.assign(size_t(entries.size()), -1);
    QList<TimeListRow> rows;
    // Room for a heading every few entries; a store of one entry a day grows the list once.
    const auto reserveRows = [&rows](qsizetype count) {
        rows.reserve(count + count / 8 + 1);
    };
    reserveRows(entries.size());
    QDate shown;
    const auto appendRow = [&](const Listed& item) {
        if (item.day != shown) {
            shown = item.day;
            TimeListRow heading;
            heading.id = dayRowId(shown);
            heading.kind = TimeListRow::Kind::day;
            heading.heading = headingText(shown, today, names);
            rows.append(std::move(heading));
        }
        m_rowOfEntry[size_t(item.index)] = int(rows.size());
        rows.append(entryRow(*source, item.index));
    };
    bool inOrder = true;

    for (qsizetype i = 0; i < entries.size(); ++i) {
        // Years of entries are read from memory: the parts read here are asked for a few
        // entries ahead, so the pass waits for memory less.
        constexpr qsizetype ahead = 8;
        if (i + ahead < entries.size()) {
            const TimeEntry& next = entries.at(i + ahead);
            __builtin_prefetch(&next.id);
            __builtin_prefetch(&next.clientId);
            __builtin_prefetch(&next.isRunning);
        }
        const TimeEntry& e = entries.at(i);
        if (e.isRunning)
            continue;
        any = true;
        if (isUnbilled(e))
            unbilled.push_back(int(i));
        if (todayBounds && e.date >= todayBounds->first && e.date < todayBounds->second)
            todaySeconds += e.duration;
        if (weekStart && e.date >= *weekStart)
            weekSeconds += e.duration;
        const double at = e.date.unixSeconds();
        if (!(at >= dayStart && at < dayEnd)) {
            const QDate earlier = day.isValid() ? day.addDays(-1) : QDate();
            const double earlierStart = earlier.isValid()
                                            ? starts.before(earlier, dayStart)
                                            : std::numeric_limits<double>::quiet_NaN();
            if (at >= earlierStart && at < dayStart) {
                dayEnd = dayStart;
                dayStart = earlierStart;
                day = earlier;
            } else {
                const QDate found = dayOf(e.date);
                if (!found.isValid())
                    continue;
                day = found;
                dayStart = starts.of(found);
                dayEnd = starts.of(found.addDays(1));
            }
        }
        listed.push_back({day, int(i)});
        if (inOrder && shown.isValid() && day > shown)
            inOrder = false;
        if (inOrder)
            appendRow(listed.back());
    }
    m_hasLogged = any;
    m_unbilled = unbilledGroups(unbilled);
    m_todayText = hoursLabel(todaySeconds);
    m_weekText = hoursLabel(weekSeconds);

    if (!inOrder) {
        std::stable_sort(listed.begin(), listed.end(),
                         [](const Listed& a, const Listed& b) { return a.day > b.day; });
        m_rowOfEntry.assign(size_t(entries.size()), -1);
        rows.clear();
        reserveRows(qsizetype(listed.size()));
        shown = QDate();
        for (const Listed& item : listed)
            appendRow(item);
    }
    m_rows = std::move(rows);
    // The rows before keep their sources until this is set: a list still showing them holds
    // its own.
    m_sources = {std::move(source)};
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
    const QString day =
        CalendarDays::dayMonthText(dayOf(entry.date), dayOf(m_clock.now()), m_locale);
    return (entry.description.isEmpty() ? TimeText::time() : entry.description) + dot + day + dot
           + TimeText::hoursAtRate(
               TimeBilling::figures(entry.duration, entry.hourlyRate.value_or(0)),
               m_settings.currencySymbol());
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
        // The line carries the entry's id: the entry's row names the invoice by it. Its
        // amount is the figures its description shows, multiplied.
        lines.append(InvoiceLineItem{e.id, lineDescription(e), entryAmount(e)});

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
