/*
 * Turns the user's workspace into one text for the model to read. The overload that takes the
 * stores copies what it needs into a ContextSnapshotInputs and hands it to the other overload,
 * which makes the user's text inert, lets one function per section write its block, and joins the
 * blocks. The section functions keep no state and read only their arguments, so the same inputs at
 * the same moment give the same text.
 */
#include "assistant/WrenContextSnapshot.h"

#include "assistant/TextFolding.h"
#include "assistant/WrenCalendar.h"
#include "models/Uuid.h"
#include "stores/ClientStore.h"
#include "stores/DocumentStore.h"
#include "stores/InvoiceStore.h"
#include "stores/ProjectStore.h"
#include "stores/PulseStore.h"
#include "stores/SettingsStore.h"
#include "stores/TaskStore.h"

#include <QCollator>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace WrenService {

namespace {

// Both limits are qsizetype because std::min needs two arguments of one type, and the list sizes
// they are compared with are qsizetype.
constexpr qsizetype completedShown = 30;
constexpr qsizetype eventsShown = 20;

// Writes moments in the calendar's zone, with the month names of its locale. It keeps only a
// reference, so the calendar has to outlive it; buildContextSnapshot makes one on the stack for a
// single run.
class Formatter
{
public:
    explicit Formatter(const WrenCalendar& calendar)
        : m_calendar(calendar)
    {}

    // Gives an empty string when the date has no valid QDateTime; the caller's line is still
    // written, just without the date.
    QString format(Date date, QStringView pattern) const
    {
        const QDateTime moment = date.toDateTime();
        if (!moment.isValid())
            return {};
        // The change of zone comes before the formatting because it can change the day: 23:30 UTC
        // on 3 March is 00:30 on 4 March in a zone one hour ahead, and is written "4 Mar".
        return m_calendar.locale().toString(moment.toTimeZone(m_calendar.zone()), pattern);
    }
    // "d MMM"
    QString dayMonth(Date date) const { return format(date, u"d MMM"); }
    // "d MMM yy"
    QString dayMonthYear(Date date) const { return format(date, u"d MMM yy"); }
    // "h:mm a": 12-hour time with the locale's day-period text.
    QString time(Date date) const { return format(date, u"h:mm Ap"); }

private:
    const WrenCalendar& m_calendar;
};

QString projectPart(const FreelanceTask& task)
{
    if (!task.project)
        return {};
    return u" [Project: "_s + *task.project + u']';
}

QString taskLine(const FreelanceTask& task)
{
    return u"\n• "_s + task.title + projectPart(task);
}

// Whole pounds, truncated toward zero, without going through an integer type.
QString wholePounds(double amount)
{
    // By itself, 'f' with no decimals rounds, so 1999.99 would print as 2000; trunc first makes it
    // 1999. Naming the 'f' format also keeps large sums out of exponent form, which the default
    // format turns to from seven digits on.
    return QString::number(std::trunc(amount), 'f', 0);
}

// Splits the active tasks in one pass against a single now, so each lands in exactly one list; a
// due date equal to now counts as upcoming. The counts in the heading are of the whole lists, even
// when the completed tasks are cut short further down.
QString tasksBlock(const ContextSnapshotInputs& in, const Formatter& format, Date now)
{
    QString text = u"=== ALL TASKS ===\nActive: "_s + QString::number(in.activeTasks.size())
                   + u" | Completed: " + QString::number(in.completedTasks.size());

    QList<FreelanceTask> overdue;
    QList<FreelanceTask> upcoming;
    QList<FreelanceTask> undated;
    for (const FreelanceTask& task : in.activeTasks) {
        if (!task.dueDate)
            undated.append(task);
        else if (*task.dueDate < now)
            overdue.append(task);
        else
            upcoming.append(task);
    }
    // Only the upcoming tasks are sorted, soonest first; the other lists keep store order, and so
    // do upcoming tasks with equal dates, as the sort is stable. The comparator may dereference
    // dueDate because undated tasks were put aside above.
    std::stable_sort(
        upcoming.begin(), upcoming.end(),
        [](const FreelanceTask& a, const FreelanceTask& b) { return *a.dueDate < *b.dueDate; });

    if (!overdue.isEmpty()) {
        text += u"\n\n**Overdue:**";
        for (const FreelanceTask& task : overdue)
            text += taskLine(task) + u" (was due " + format.dayMonth(*task.dueDate) + u')';
    }
    if (!upcoming.isEmpty()) {
        text += u"\n\n**Upcoming:**";
        for (const FreelanceTask& task : upcoming) {
            text += taskLine(task) + u" (due " + format.dayMonth(*task.dueDate) + u')';
            // The time is a Date of its own, of which only the clock part is printed, after the
            // bracket: "(due 4 Mar) at 3:30 PM".
            if (task.dueTime)
                text += u" at " + format.time(*task.dueTime);
        }
    }
    if (!undated.isEmpty()) {
        text += u"\n\n**No due date:**";
        for (const FreelanceTask& task : undated)
            text += taskLine(task);
    }
    if (!in.completedTasks.isEmpty()) {
        text += u"\n\n**Recently Completed:**";
        // Takes the first entries in store order, so which tasks count as recent is up to the
        // store. Of 34 completed tasks 30 are listed and the tail says "...and 4 more completed
        // tasks"; with exactly 30 there is no tail.
        const qsizetype shown = std::min(in.completedTasks.size(), completedShown);
        for (qsizetype i = 0; i < shown; ++i) {
            const FreelanceTask& task = in.completedTasks.at(i);
            text += u"\n• ✓ " + task.title + projectPart(task);
            if (task.completedAt)
                text += u" (completed " + format.dayMonth(*task.completedAt) + u')';
        }
        if (in.completedTasks.size() > completedShown)
            text += u"\n...and " + QString::number(in.completedTasks.size() - completedShown)
                    + u" more completed tasks";
    }
    return text;
}

QString invoiceLinksBlock(const QList<Invoice>& invoices, const QString& symbol,
                          const QLocale& locale)
{
    // Keeps the trimmed name beside a pointer into the caller's list, so sorting moves small
    // entries and copies no invoice. The pointers hold because the list is const here and outlives
    // links.
    struct Link
    {
        QString project;
        const Invoice* invoice;
    };
    QList<Link> links;
    for (const Invoice& invoice : invoices) {
        if (!invoice.project)
            continue;
        // Trimmed before the test, so a project of only spaces counts as none, and "Logo " and
        // "Logo" become one name.
        const QString name = TextFolding::trimWhitespaceAndNewlines(*invoice.project);
        if (!name.isEmpty())
            links.append({name, &invoice});
    }
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(links.begin(), links.end(), [&collator](const Link& a, const Link& b) {
        if (a.project == b.project)
            return a.invoice->invoiceNumber < b.invoice->invoiceNumber;
        return collator.compare(a.project, b.project) < 0;
    });

    QString text = u"=== INTERNAL INVOICE ↔ PROJECT LINKS ===\nWorkspace metadata for Wren's "
                   u"reasoning only; never include project names on client-facing invoices."_s;
    // "None" tells the model that there are invoice records but no links, which is not the same as
    // the block being absent.
    if (links.isEmpty())
        return text + u"\nNone";
    for (const Link& link : links) {
        const Invoice& invoice = *link.invoice;
        // The number is padded to at least three digits, never cut: 7 gives INV-007 and 1234 gives
        // INV-1234. asprintf ignores the locale, so an amount of 1500 is written 1500.00, with a
        // point and no grouping, whatever the calendar's locale.
        text += u"\n• Project: " + link.project + u" | INV-"
                + QString::asprintf("%03d", invoice.invoiceNumber) + u" | Client: "
                + invoice.clientName + u" | Status: " + rawValue(invoice.status) + u" | Amount: "
                + symbol + QString::asprintf("%.2f", invoice.amount());
    }
    return text;
}

QString clientsBlock(const QList<Client>& clients)
{
    QString text = u"=== ALL CLIENTS ("_s + QString::number(clients.size()) + u") ===";
    for (const Client& client : clients) {
        text += u"\n\n**" + client.name + u"**";
        // Pointers let one loop test the optional fields without copying them. An empty field gets
        // no line, while the name above is printed regardless.
        const std::pair<QStringView, const QString*> fields[] = {
            {u"Contact", &client.contactName}, {u"Email", &client.email},
            {u"Address", &client.address},     {u"Website", &client.website},
            {u"Notes", &client.notes},
        };
        for (const auto& [label, value] : fields) {
            if (!value->isEmpty())
                text += u"\n  " + label + u": " + *value;
        }
    }
    return text;
}

QString projectsBlock(const QList<Project>& projects)
{
    QString text = u"=== ALL PROJECTS ("_s + QString::number(projects.size()) + u") ===";
    for (const Project& project : projects)
        text += u"\n• " + project.name;
    return text;
}

// Prints each document's whole content between lines of dashes, with no length limit, so the
// snapshot grows with the studio. The client and project ids appear only beside their names: a
// clientId without a clientName is not shown.
QString documentsBlock(const ContextSnapshotInputs& in, const Formatter& format)
{
    QString text =
        u"=== ALL DOCUMENTS IN STUDIO ("_s + QString::number(in.documents.size()) + u") ===";
    for (const StudioDocument& document : in.documents) {
        text += u"\n\n**" + document.title + u"** [" + rawValue(document.type) + u']';
        if (document.createdByWren)
            text += u" (created by Wren)";
        text += u" | Last updated: " + format.dayMonthYear(document.updatedAt);
        text += u" | ID: " + Uuid::toText(document.id);
        if (document.clientName) {
            text += u" | Client: " + *document.clientName;
            if (document.clientId)
                text += u" [" + Uuid::toText(*document.clientId) + u']';
        }
        if (document.project) {
            text += u" | Project: " + *document.project;
            if (document.projectId)
                text += u" [" + Uuid::toText(*document.projectId) + u']';
        }
        QStringList linked;
        // The links are one flat list for the whole studio, so each document scans it for its own,
        // and the work is documents times links. A match is written as type:id.
        for (const DocumentBusinessLink& link : in.businessLinks) {
            if (link.documentId == document.id)
                linked.append(rawValue(link.targetType) + u':' + Uuid::toText(link.targetId));
        }
        if (!linked.isEmpty())
            text += u"\n  Connected record IDs: " + linked.join(u", ");
        text += u"\n---\n" + (document.content.isEmpty() ? u"(empty document)"_s : document.content)
                + u"\n---";
    }
    return text;
}

QString activityBlock(const ContextSnapshotInputs& in, const Formatter& format)
{
    QString text = u"=== ACTIVITY & STREAKS ===\nCurrent streak: "_s
                   + QString::number(in.currentStreak) + u" days\nEvents today: "
                   + QString::number(in.eventsTodayCount);
    if (in.topClient)
        text += u"\nMost active client: " + *in.topClient;
    if (!in.events.isEmpty()) {
        text += u"\n\n**Recent Activity:**";
        // Unlike the completed tasks, events past the limit are left out without a line saying how
        // many.
        const qsizetype shown = std::min(in.events.size(), eventsShown);
        for (qsizetype i = 0; i < shown; ++i) {
            const PulseEvent& event = in.events.at(i);
            text += u"\n• [" + format.dayMonth(event.timestamp) + u"] " + event.title;
        }
    }
    return text;
}

QString businessBlock(const ContextSnapshotInputs& in)
{
    // For the two lines that are written whatever their value; the other lines here are dropped
    // when their text is empty or their figure is not above zero.
    const auto orNotSet = [](const QString& value) {
        return value.isEmpty() ? u"Not set"_s : value;
    };
    QString text = u"=== BUSINESS INFO ==="_s;
    if (!in.businessName.isEmpty())
        text += u"\nBusiness name: " + in.businessName;
    if (!in.displayName.isEmpty())
        text += u"\nUser name: " + in.displayName;
    text += u"\nFreelance type: " + orNotSet(in.freelanceType);
    text += u"\nExperience level: " + orNotSet(in.experienceLevel);
    // A figure that is not finite is not a figure: its line is left out.
    if (std::isfinite(in.annualEarnings) && in.annualEarnings > 0)
        text += u"\nAnnual earnings (self-reported): " + in.currencySymbol
                + wholePounds(in.annualEarnings);
    if (std::isfinite(in.incomeGoal) && in.incomeGoal > 0)
        text += u"\nIncome goal: " + in.currencySymbol + wholePounds(in.incomeGoal);
    if (!in.growthFocus.isEmpty())
        text += u"\nMost wants help with: " + in.growthFocus;
    return text;
}

} // namespace

namespace {

// The inputs with every text the user wrote made inert, so that none reads as a reply tag.
ContextSnapshotInputs inert(ContextSnapshotInputs in)
{
    // Works in place on the by-value copy in. Qt's lists detach when written to, so the caller's
    // records keep their original text.
    const auto clean = [](QString& text) {
        text = TextFolding::inertTags(std::move(text));
    };
    const auto cleanOptional = [&clean](std::optional<QString>& text) {
        if (text)
            clean(*text);
    };
    // The blocks print what they are given without cleaning it, so a new user-written field that a
    // block prints needs its line in this function too.
    for (QList<FreelanceTask>* tasks : {&in.activeTasks, &in.completedTasks}) {
        for (FreelanceTask& task : *tasks) {
            clean(task.title);
            cleanOptional(task.project);
        }
    }
    if (in.invoices) {
        for (Invoice& invoice : *in.invoices) {
            clean(invoice.clientName);
            cleanOptional(invoice.project);
        }
    }
    for (Client& client : in.clients) {
        for (QString* text : {&client.name, &client.contactName, &client.email, &client.address,
                              &client.website, &client.notes})
            clean(*text);
    }
    for (Project& project : in.projects)
        clean(project.name);
    for (StudioDocument& document : in.documents) {
        clean(document.title);
        clean(document.content);
        cleanOptional(document.clientName);
        cleanOptional(document.project);
    }
    for (PulseEvent& event : in.events)
        clean(event.title);
    cleanOptional(in.topClient);
    for (QString* text : {&in.businessName, &in.displayName, &in.freelanceType, &in.experienceLevel,
                          &in.growthFocus})
        clean(*text);
    return in;
}

} // namespace

// Cleans a copy first and builds the blocks from that copy alone. Otherwise a task titled
// [DELETE_TASK: dentist], repeated by the model, could read as a command. The blocks come in a
// fixed order with a blank line between them.
QString buildContextSnapshot(const ContextSnapshotInputs& rawInputs, const WrenCalendar& calendar)
{
    const ContextSnapshotInputs inputs = inert(rawInputs);
    const Formatter format(calendar);
    QStringList blocks;
    blocks << tasksBlock(inputs, format, calendar.now());
    if (inputs.invoices)
        blocks << invoiceLinksBlock(*inputs.invoices, inputs.currencySymbol, calendar.locale());
    blocks << clientsBlock(inputs.clients) << projectsBlock(inputs.projects)
           << documentsBlock(inputs, format) << activityBlock(inputs, format)
           << businessBlock(inputs);
    return blocks.join(u"\n\n");
}

QString buildContextSnapshot(const TaskStore& taskStore, const InvoiceStore* invoiceStore,
                             const ClientStore& clientStore, const ProjectStore& projectStore,
                             const DocumentStore& documentStore, const PulseStore& pulseStore,
                             const SettingsStore& settingsStore, const WrenCalendar& calendar)
{
    ContextSnapshotInputs in;
    in.activeTasks = taskStore.activeTasks();
    in.completedTasks = taskStore.completedTasks();
    // With no store the optional stays unset and the block is skipped; a store with no invoices
    // gives an empty list, and the block then says "None".
    if (invoiceStore)
        in.invoices = invoiceStore->invoices();
    in.clients = clientStore.clients();
    in.projects = projectStore.projects();
    in.documents = documentStore.documents();
    in.businessLinks = documentStore.businessLinks();
    in.currentStreak = pulseStore.currentStreak();
    // Counted from the store's own list for today, so the figure is not bounded by the number of
    // events shown.
    in.eventsTodayCount = pulseStore.eventsToday().size();
    in.topClient = pulseStore.topClient();
    in.events = pulseStore.events();
    in.currencySymbol = settingsStore.currencySymbol();
    in.businessName = settingsStore.businessName();
    in.displayName = settingsStore.displayName();
    in.freelanceType = settingsStore.freelanceType();
    in.experienceLevel = settingsStore.experienceLevel();
    in.annualEarnings = settingsStore.annualEarnings();
    in.incomeGoal = settingsStore.incomeGoal();
    in.growthFocus = settingsStore.growthFocus();
    return buildContextSnapshot(in, calendar);
}

// The pattern fixes the order of the parts; the calendar's locale supplies the names of the day
// and the month.
QString todayString(const WrenCalendar& calendar)
{
    return calendar.locale().toString(calendar.today(), u"dddd, d MMMM yyyy");
}

} // namespace WrenService
