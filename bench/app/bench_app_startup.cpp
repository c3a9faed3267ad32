// bench_app_startup: time from process start to the first painted command centre, with five
// years of a busy freelancer's records in the store files, over the same with empty stores.
// The parent starts this binary again as the measured child (`--child <folder>`), alternating
// the two folders, and prints the median of each and their ratio.
#include "BrowserSignIn.h"
#include "ClientIssueReporter.h"
#include "Clock.h"
#include "ContentView.h"
#include "CrashDiagnostics.h"
#include "JsonCoding.h"
#include "MacCommandCenterView.h"
#include "MacMainWindow.h"
#include "MacNavRouter.h"
#include "MoneyRecords.h"
#include "Preferences.h"
#include "StudioDocument.h"
#include "ShellStores.h"
#include "SupabaseManager.h"
#include "SyncOutbox.h"
#include "Uuid.h"
#include "WorkRecords.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Makes two sets of store files and times a fresh process over each. The seeding code fills a
// folder with JSON arrays whose dates all count forward from one start, while the other folder
// stays empty. For each run the parent copies a folder, starts itself as the child and takes the
// time until that process ends. The child builds the window, signs in from inside the event loop,
// and an event filter ends the loop at the first paint of the command centre. The exit code is
// what tells the parent whether a run counts.
constexpr double day = 24 * 3600.0;

// Encodes the whole list before the file is opened, so a failed encoding leaves no file behind. A
// failed open or a short write also gives false.
template <typename T>
bool writeArray(const QString& folder, const QString& name, const QList<T>& records)
{
    const Result<QByteArray> text = Json::encodeArrayText(records);
    if (!text)
        return false;
    QFile file(QDir(folder).filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(*text) == text->size();
}

// Five years of a busy freelancer: ~60 clients, 8 tasks and 6 time entries a working day,
// two invoices a week, 25 expenses a month, 300 documents, 2,000 events, the activity log.
bool seedBusyYears(const QString& folder)
{
    // A fixed end gives the same dates at every seeding; only the ids are random. The start lies 5
    // * 365 = 1,825 days earlier.
    const Date end = Date::fromUnixSeconds(1'780'000'000);
    const Date start = end.addingSeconds(-5 * 365 * day);
    QList<Client> clients;
    for (int i = 0; i < 60; ++i) {
        Client c;
        c.id = Uuid::random();
        c.name = u"Client %1 Ltd"_s.arg(i);
        c.contactName = u"Contact %1"_s.arg(i);
        c.email = u"client%1@example.com"_s.arg(i);
        c.address = u"%1 High Street, Leeds"_s.arg(i + 1);
        c.updatedAt = start;
        clients.append(c);
    }
    QList<FreelanceTask> tasks;
    QList<TimeEntry> entries;
    QList<PulseEvent> pulses;
    const int workingDays = 5 * 250;
    for (int d = 0; d < workingDays; ++d) {
        // Spreads 250 working days over 365 calendar days, a step of 1.46 days. The last one, d =
        // 1249, falls about 1,823.5 days after the start, just inside the span.
        const Date when = start.addingSeconds(d * day * 365.0 / 250.0);
        // Clients take turns by day: day 59 has the last of the 60, and day 60 starts again at the
        // first.
        const Client& client = clients.at(d % clients.size());
        for (int t = 0; t < 8; ++t) {
            FreelanceTask task;
            task.id = Uuid::random();
            task.title = u"Task %1 for %2"_s.arg(t).arg(client.name);
            task.description = u"Details of the work to do, with a few words of context."_s;
            task.dueDate = when;
            // The last 20 working days stay open, which leaves 20 * 8 = 160 unfinished tasks among
            // 10,000.
            task.isCompleted = d < workingDays - 20;
            if (task.isCompleted)
                task.completedAt = when.addingSeconds(3600);
            task.clientId = client.id;
            task.clientName = client.name;
            task.project = u"Project %1"_s.arg(d % 80);
            task.updatedAt = when;
            tasks.append(task);
        }
        for (int e = 0; e < 6; ++e) {
            TimeEntry entry;
            entry.id = Uuid::random();
            entry.description = u"Working session"_s;
            // Ninety minutes in seconds, the same as the gap between startTime and endTime below;
            // change all three together. Six sessions run back to back, nine hours from the day's
            // start.
            entry.duration = 5400;
            entry.date = when;
            entry.startTime = when.addingSeconds(e * 5400.0);
            entry.endTime = when.addingSeconds((e + 1) * 5400.0);
            entry.clientId = client.id;
            entry.clientName = client.name;
            entry.hourlyRate = 55;
            entry.isBillable = true;
            entry.updatedAt = when;
            entries.append(entry);
        }
        // One event for each working day, not for each task: 1,250 in all.
        PulseEvent pulse;
        pulse.id = Uuid::random();
        pulse.type = PulseEvent::PulseEventType::taskCompleted;
        pulse.title = u"Task done"_s;
        pulse.detail = client.name;
        pulse.timestamp = when;
        pulses.append(pulse);
    }
    QList<Invoice> invoices;
    // 520 invoices, one every 3.5 days, each with four lines of 450, so 1,800 apiece.
    for (int w = 0; w < 5 * 52 * 2; ++w) {
        Invoice invoice;
        invoice.id = Uuid::random();
        invoice.invoiceNumber = w + 1;
        invoice.clientId = clients.at(w % clients.size()).id;
        invoice.clientName = clients.at(w % clients.size()).name;
        for (int l = 0; l < 4; ++l)
            invoice.lineItems.append({Uuid::random(), u"Design and build, stage %1"_s.arg(l), 450});
        invoice.date = start.addingSeconds(w * 3.5 * day);
        invoice.status = Invoice::InvoiceStatus::paid;
        invoice.paidAt = invoice.date.addingSeconds(20 * day);
        invoice.updatedAt = invoice.paidAt;
        invoices.append(invoice);
    }
    QList<Expense> expenses;
    for (int m = 0; m < 5 * 12 * 25; ++m) {
        Expense expense;
        expense.id = Uuid::random();
        expense.title = u"Expense %1"_s.arg(m);
        expense.amount = 12.5 + m % 40;
        // Gives 0 to 8 through an unchecked cast, so the range has to stay within the enum's
        // values.
        expense.category = Expense::ExpenseCategory(m % 9);
        expense.date = start.addingSeconds(m * 1.2 * day);
        expense.isBusinessExpense = true;
        expense.updatedAt = expense.date;
        expenses.append(expense);
    }
    QList<StudioDocument> documents;
    for (int i = 0; i < 300; ++i) {
        StudioDocument doc;
        doc.id = Uuid::random();
        doc.title = u"Proposal %1"_s.arg(i);
        // The sentence has 41 characters with its trailing space, so each body holds 1,640, of
        // which the preview takes the first 120.
        doc.content = QString(u"A paragraph of the proposal's body text. "_s).repeated(40);
        doc.preview = doc.content.left(120);
        doc.createdAt = start.addingSeconds(i * 6 * day);
        doc.updatedAt = doc.createdAt;
        documents.append(doc);
    }
    QList<CalendarEventItem> events;
    for (int i = 0; i < 2000; ++i) {
        CalendarEventItem event;
        event.id = Uuid::random();
        event.title = u"Meeting %1"_s.arg(i);
        event.date = start.addingSeconds(i * 0.9 * day);
        events.append(event);
    }
    // Stops at the first file that fails and leaves those already written. The names matter, since
    // runOnce copies the files under the same names into the folder the child opens.
    return writeArray(folder, u"clients.json"_s, clients) && writeArray(folder, u"tasks.json"_s, tasks)
           && writeArray(folder, u"time_entries.json"_s, entries)
           && writeArray(folder, u"pulse_events.json"_s, pulses)
           && writeArray(folder, u"invoices.json"_s, invoices)
           && writeArray(folder, u"expenses.json"_s, expenses)
           && writeArray(folder, u"documents.json"_s, documents)
           && writeArray(folder, u"calendarEvents.json"_s, events);
}

// A token of the shape the backend issues, for a session the bench never sends anywhere.
QString offlineToken()
{
    // Tokens of this kind use the URL alphabet of base64 without the trailing padding.
    auto part = [](const QByteArray& json) {
        return json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    const QByteArray body = "{\"sub\":\"" + Uuid::toText(Uuid::random()).toUtf8() + "\"}";
    // Three parts joined by dots, the last a fixed word where a signature would stand.
    return QString::fromLatin1(part("{\"alg\":\"HS256\"}") + '.' + part(body) + ".bench");
}

// The measured child: builds the window over the folder and signs in, and leaves as soon as
// the command centre has painted once.
class FirstPaint final : public QObject
{
public:
    bool painted = false;

protected:
    // Installed on the application, so it sees events for all the widgets, before they receive
    // them.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!painted && event->type() == QEvent::Paint && qobject_cast<MacCommandCenterView*>(watched)) {
            painted = true;
            // The paint has not happened yet at this point. A zero timer lets the event be
            // delivered first and ends the loop on a later turn.
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        }
        // Returning true would swallow the event, and the widget would never paint.
        return false;
    }
};

// The test address, key and outbox are set before the window is built, so nothing made with it
// starts from the normal ones.
int runChild(int argc, char** argv, const QString& folder)
{
    QApplication app(argc, argv);
    // Nothing is served here: every sync fails at once and changes nothing.
    SupabaseManager::setBaseURLForTesting(u"http://127.0.0.1:9"_s);
    SupabaseManager::setApiKeyForTesting(u"bench"_s);
    SyncOutbox::resetSharedForTesting(QDir(folder).filePath(u"sync_outbox.json"_s));
    Preferences preferences(QDir(folder).filePath(u"preferences.ini"_s));
    CrashDiagnostics crashes(QDir(folder).filePath(u"Diagnostics"_s), u"bench"_s, u"bench"_s);
    ClientIssueReporter reporter(crashes, preferences, {});
    BrowserSignIn browser;
    AppContext context{folder, preferences, Clock::system(), MacNavRouter::shared(),
                       SyncOutbox::shared(), reporter, browser};
    context.startTasks = false;
    FirstPaint probe;
    // Has to be in place before the window is shown, or the first paint could pass unseen.
    app.installEventFilter(&probe);
    QElapsedTimer phases;
    phases.start();
    MacMainWindow window(context);
    if (qEnvironmentVariableIsSet("BENCH_PHASES"))
        std::fprintf(stderr, "stores and window: %lld ms\n", phases.elapsed());
    window.resize(1280, 820);
    window.show();
    AuthStore& auth = window.contentView().stores().authStore;
    // Runs once the event loop has started. Each waitFor spins a nested loop, so paints still
    // arrive during sign-in. The session check comes first and is left out of the printed sign-in
    // time.
    QTimer::singleShot(0, &window, [&auth] {
        QCoro::waitFor(auth.checkSessionForProtectedLaunch());
        QElapsedTimer t;
        t.start();
        QCoro::waitFor(auth.handleOAuthTokens(offlineToken(), u"bench-refresh"_s));
        if (qEnvironmentVariableIsSet("BENCH_PHASES"))
            std::fprintf(stderr, "sign-in: %lld ms\n", t.elapsed());
    });
    // Gives up after a minute with code 2, which runOnce treats as a failure, well before its own
    // limit of two minutes.
    QTimer::singleShot(60000, &app, [] { QCoreApplication::exit(2); });
    const int status = app.exec();
    std::printf("painted=%d\n", probe.painted ? 1 : 0);
    return status;
}

// Returns wall time in milliseconds up to the child's exit, so closing down is included, or -1
// when the child fails to start, runs too long or exits with another code than 0.
double runOnce(const QString& self, const QString& folder)
{
    // The child writes its own files: start each run from a copy of the seeded ones.
    QTemporaryDir work;
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        QFile::copy(QDir(folder).filePath(name), work.filePath(name));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"WORKLOOM_TEST_ANIMATIONS"_s, u"off"_s);
    child.setProcessEnvironment(env);
    // Started after the copying, which is therefore not measured.
    QElapsedTimer timer;
    timer.start();
    child.start(self, {u"--child"_s, work.path()});
    if (!child.waitForFinished(120000) || child.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

// Takes its list by value, so sorting leaves the caller's order alone. Five values give the one at
// index 2; an even count gives the upper of the middle two, and an empty list gives 0.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

} // namespace

int main(int argc, char** argv)
{
    // Checked before the QCoreApplication below is made, because runChild creates its own
    // QApplication and a process may hold only one.
    if (argc == 3 && QByteArray(argv[1]) == "--child")
        return runChild(argc, argv, QString::fromLocal8Bit(argv[2]));

    // Only writes the busy records into the given folder and measures nothing.
    if (argc == 3 && QByteArray(argv[1]) == "--seed")
        return seedBusyYears(QString::fromLocal8Bit(argv[2])) ? 0 : 1;

    QCoreApplication app(argc, argv);
    QTemporaryDir empty;
    QTemporaryDir busy;
    if (!seedBusyYears(busy.path())) {
        std::fprintf(stderr, "bench_app_startup: could not write the store files\n");
        return 1;
    }
    const QString self = QCoreApplication::applicationFilePath();
    QList<double> emptyTimes;
    QList<double> busyTimes;
    constexpr int rounds = 5;
    for (int i = 0; i < rounds; ++i) {
        // Running the pair back to back lets a slow spell of the machine fall on both sides.
        const double e = runOnce(self, empty.path());
        const double b = runOnce(self, busy.path());
        // One failed run ends the bench, so a -1 never reaches the medians.
        if (e < 0 || b < 0) {
            std::fprintf(stderr, "bench_app_startup: a start-up run failed\n");
            return 1;
        }
        emptyTimes.append(e);
        busyTimes.append(b);
    }
    const double floor = median(emptyTimes);
    const double loaded = median(busyTimes);
    std::printf("start-up to first painted command centre (median of %d)\n", rounds);
    std::printf("  empty stores: %.1f ms\n", floor);
    std::printf("  five busy years: %.1f ms\n", loaded);
    // For example, 400 ms empty and 500 ms busy print 1.25. The test avoids dividing by zero.
    std::printf("  ratio: %.2f\n", floor > 0 ? loaded / floor : 0.0);
    return 0;
}
