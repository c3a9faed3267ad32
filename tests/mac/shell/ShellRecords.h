/*
 * Puts a fixed set of records into a signed-in window's stores, then walks the shell's screens to
 * open sheets on them. fill() adds the records through the stores and returns once their remote
 * work has settled. openSheet() goes to a section with openSection(), finds the visible control
 * with shown(), works it through activateRow() or press(), and takes the result from topSheet().
 * Both need the fixture's window open on its shell screen, because they go through its stores and
 * its command centre. Waits that run out are not reported as such: they show as null pointers in
 * what is returned.
 */
#pragma once

#include "ShellFixture.h"
#include "backend/StudioAssetService.h"
#include "shell/MacCommandCenterView.h"
#include "shell/MacSectionsV2.h"
#include "stores/CalendarEventStore.h"
#include "stores/ClientStore.h"
#include "stores/DocumentStore.h"
#include "stores/ExpenseStore.h"
#include "stores/InvoiceStore.h"
#include "stores/RecurringInvoiceStore.h"
#include "stores/TaskStore.h"
#include "ui/SheetLayer.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QPointer>
#include <QTest>

// A few weeks of a user's records for the shell's screens, and the sheets those screens
// open, reached by the keyboard as a user reaches them.
namespace ShellRecords {

// Counts calendar days in local time, not spans of 24 hours. On the 10th, daysFromNow(-2) is the
// 8th at 12:00 and daysFromNow(0, 15) is the 10th at 15:00.
inline Date daysFromNow(int days, int hour = 12)
{
    const QDate day = QDate::currentDate().addDays(days);
    return Date::fromDateTime(QDateTime(day, QTime(hour, 0)));
}

// Clients, tasks due today and late, invoices paid and sent, an expense, an event today and
// a document with a text file attached.
inline bool fill(ShellFixture& f)
{
    ShellStores& s = f.stores();
    Client northwind;
    northwind.id = QUuid::createUuid();
    northwind.name = QStringLiteral("Northwind Studio");
    // The client goes in first because the tasks, invoices and template below carry its id and
    // name.
    if (!s.clientStore.addClient(northwind))
        return false;
    // dueIn counts days from today, so 0 is due today and -2 is two days late. Without client the
    // task keeps no link to Northwind.
    const auto task = [&](const QString& title, int dueIn, bool client) {
        FreelanceTask t;
        t.id = QUuid::createUuid();
        t.title = title;
        t.dueDate = daysFromNow(dueIn);
        if (client) {
            t.clientId = northwind.id;
            t.clientName = northwind.name;
        }
        s.taskStore().addTask(t);
    };
    task(QStringLiteral("Send the brand proposal"), 0, true);
    task(QStringLiteral("Book the photographer"), 0, false);
    task(QStringLiteral("Chase the March invoice"), -2, true);
    // daysAgo sets all the dates. The paid invoice with 20 is dated 20 days back, falls due in 10
    // days and was paid 15 days ago; the sent one with 6 falls due in 24 days.
    const auto invoice = [&](double amount, Invoice::InvoiceStatus status, int daysAgo) {
        Invoice i;
        i.id = QUuid::createUuid();
        i.clientId = northwind.id;
        i.clientName = northwind.name;
        InvoiceLineItem line;
        line.id = QUuid::createUuid();
        line.description = QStringLiteral("Brand identity");
        line.amount = amount;
        i.lineItems = {line};
        i.status = status;
        i.date = daysFromNow(-daysAgo);
        i.dueDate = daysFromNow(30 - daysAgo);
        // Only a paid invoice gets a payment date, five days after its own date.
        if (status == Invoice::InvoiceStatus::paid)
            i.paidAt = daysFromNow(-daysAgo + 5);
        return s.invoiceStore.addInvoice(i);
    };
    if (!invoice(2400, Invoice::InvoiceStatus::paid, 20)
        || !invoice(1680, Invoice::InvoiceStatus::sent, 6))
        return false;
    Expense train;
    train.id = QUuid::createUuid();
    train.title = QStringLiteral("Train to Leeds");
    train.amount = 86.4;
    train.category = Expense::ExpenseCategory::travel;
    train.date = daysFromNow(-3);
    train.isBusinessExpense = true;
    if (!s.expenseStore.addExpense(train))
        return false;
    RecurringInvoice monthly;
    monthly.id = QUuid::createUuid();
    monthly.clientId = northwind.id;
    monthly.clientName = northwind.name;
    monthly.nextGenerateDate = daysFromNow(14);
    monthly.lineItems = {{QUuid::createUuid(), QStringLiteral("Retainer"), 900}};
    if (!s.recurringStore.addTemplate(monthly))
        return false;
    CalendarEventItem call;
    call.id = QUuid::createUuid();
    call.title = QStringLiteral("Kick-off call");
    // The day and the time of day are separate fields: date is midnight today, and time is 15:00
    // on the same day.
    call.date = daysFromNow(0, 0);
    call.time = daysFromNow(0, 15);
    call.createdAt = daysFromNow(-1);
    s.calendarEventStore.addEvent(call);

    // QFile::open() creates a file but not its folder, so the folder has to exist first.
    QDir().mkpath(f.path(QStringLiteral("sources")));
    const QString source = f.path(QStringLiteral("sources/plan.txt"));
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("Week one: discovery\nWeek two: concepts\n");
    // Closing writes out the buffered text, so the import below reads the whole file.
    file.close();
    const auto attached = QCoro::waitFor(StudioAssetService::importLocalFile(source));
    if (!attached)
        return false;
    StudioDocument proposal;
    proposal.id = QUuid::createUuid();
    proposal.title = QStringLiteral("Rebrand proposal");
    proposal.content = QStringLiteral("A calmer identity for Northwind.");
    proposal.preview = proposal.content;
    proposal.createdAt = daysFromNow(-4);
    proposal.updatedAt = daysFromNow(-1);
    proposal.attachments = {attached.value()};
    s.documentStore.addDocument(proposal);
    // The backend's replies land before a screen is looked at, so none is rebuilt under a
    // check that moves the focus.
    return waitUntil([&s] {
        // Each store that got a record above must be idle in the same pass. A record of a new kind
        // in fill() needs its store added here.
        return s.clientStore.remoteWork().inFlight() == 0
               && s.taskStore().remoteWork().inFlight() == 0
               && s.invoiceStore.remoteWork().inFlight() == 0
               && s.expenseStore.remoteWork().inFlight() == 0
               && s.recurringStore.remoteWork().inFlight() == 0
               && s.calendarEventStore.remoteWork().inFlight() == 0
               && s.documentStore.remoteWork().inFlight() == 0;
    });
}

// Takes the first visible widget of that name, passing over hidden ones that share it. Unlike
// findNamed(), it needs a root that is not null.
template <typename T = QWidget>
T* shown(QWidget* root, const QString& name)
{
    for (T* w : root->findChildren<T*>(name))
        if (w->isVisible())
            return w;
    return nullptr;
}

// Opens a section as the router does and waits for its screen.
inline QWidget* openSection(ShellFixture& f, QStringView section)
{
    f.router->openSection(section);
    MacCommandCenterView* centre = f.content().commandCenter();
    QWidget* page = nullptr;
    (void)QTest::qWaitFor([&] {
        // The page is asked for again on each pass, since the section's screen may not be there
        // yet on the first.
        page = centre->sectionPage();
        return page && page->isVisible();
    });
    // After a wait that ran out this is the last page seen, which can be null, so callers check
    // it.
    return page;
}

// Opens a row with Return. The row is made current before the key is sent, because the view acts
// on its current index.
inline void activateRow(QAbstractItemView* view, int row)
{
    view->setCurrentIndex(view->model()->index(row, 0));
    view->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view, Qt::Key_Return);
}

// Space clicks a button when it is released, and keyClick() sends both the press and the release.
inline void press(QWidget* control)
{
    control->setFocus(Qt::TabFocusReason);
    QTest::keyClick(control, Qt::Key_Space);
}

// Both pointers turn null by themselves when their widget is destroyed. An opener without a sheet
// means the control was worked but no sheet was found.
struct OpenedSheet
{
    QPointer<QDialog> sheet;
    QPointer<QWidget> opener;
};

// With several sheets open the last one in findChildren() order is returned; with none, null.
inline QDialog* topSheet(QWidget* window)
{
    QDialog* top = nullptr;
    for (SheetLayer* layer : window->findChildren<SheetLayer*>())
        if (layer->isVisible() && layer->sheet() && layer->sheet()->isVisible())
            top = layer->sheet();
    return top;
}

// openSheet() compares against these exact texts. "invoice detail" has no branch there: it is what
// the last steps open, as they would for a text not listed here.
inline QStringList sheetKinds()
{
    return {QStringLiteral("invoice detail"), QStringLiteral("expense editor"),
            QStringLiteral("invoice editor"), QStringLiteral("repeating invoices"),
            QStringLiteral("attachment preview")};
}

// Opens one of the sheets of sheetKinds() from its screen by the keyboard; the records of
// fill() must be there.
inline OpenedSheet openSheet(ShellFixture& f, const QString& kind)
{
    QWidget* window = f.window.get();
    OpenedSheet opened;
    // Leaves sheet null when no sheet shows before the wait runs out.
    const auto waitSheet = [&] {
        (void)QTest::qWaitFor([&] { return topSheet(window) != nullptr; });
        opened.sheet = topSheet(window);
    };
    if (kind == QStringLiteral("attachment preview")) {
        QWidget* page = openSection(f, MacSection::studio);
        if (!page)
            return opened;
        // The library shows as a list or as a grid, so whichever is visible is used.
        QListView* library = shown<QListView>(page, QStringLiteral("studioListView"));
        if (!library)
            library = shown<QListView>(page, QStringLiteral("studioGridView"));
        if (!library)
            return opened;
        activateRow(library, 0);
        QAbstractButton* tile = nullptr;
        (void)QTest::qWaitFor([&] {
            // The tile belongs to the opened document, so it is looked for until the activated row
            // has brought it up.
            tile = shown<QAbstractButton>(page, QStringLiteral("fileOpenButton"));
            return tile != nullptr;
        });
        if (!tile)
            return opened;
        opened.opener = tile;
        press(tile);
        waitSheet();
        return opened;
    }
    // The remaining kinds all start from the money section.
    QWidget* page = openSection(f, MacSection::money);
    if (!page)
        return opened;
    if (kind == QStringLiteral("repeating invoices")) {
        auto* repeating = shown<QAbstractButton>(page, QStringLiteral("repeatingButton"));
        if (!repeating)
            return opened;
        opened.opener = repeating;
        press(repeating);
        waitSheet();
        return opened;
    }
    if (kind == QStringLiteral("expense editor")) {
        auto* tab = shown<QAbstractButton>(page, QStringLiteral("transactionsTabButton"));
        if (!tab)
            return opened;
        press(tab);
        // The ledger is looked for only after its tab is pressed, and repeatedly, as it may take a
        // moment to show.
        QListView* ledger = nullptr;
        (void)QTest::qWaitFor([&] {
            ledger = shown<QListView>(page, QStringLiteral("ledgerListView"));
            return ledger != nullptr;
        });
        if (!ledger)
            return opened;
        // The row is found by the title fill() gave the expense, so its place among the other
        // entries doesn't matter. Without a match opener stays null.
        for (int row = 0; row < ledger->model()->rowCount(); ++row) {
            const QString text = ledger->model()->index(row, 0).data().toString();
            if (text.startsWith(QStringLiteral("Train to Leeds"))) {
                opened.opener = ledger;
                activateRow(ledger, row);
                break;
            }
        }
        waitSheet();
        return opened;
    }
    QListView* invoices = shown<QListView>(page, QStringLiteral("invoiceListView"));
    if (!invoices)
        return opened;
    opened.opener = invoices;
    activateRow(invoices, 0);
    waitSheet();
    // The editor is reached through the detail sheet, so that one must have opened first.
    if (kind == QStringLiteral("invoice editor") && opened.sheet) {
        auto* edit = shown<QAbstractButton>(opened.sheet, QStringLiteral("editButton"));
        // An empty result also drops the opener, so the caller doesn't take the detail sheet for
        // the editor.
        if (!edit)
            return {};
        press(edit);
        // Being a QPointer, detail turns null once the old sheet is destroyed. Waiting for that as
        // well as for a visible sheet keeps the detail from being mistaken for the editor.
        const QPointer<QDialog> detail = opened.sheet;
        (void)QTest::qWaitFor([&] { return !detail && topSheet(window); });
        opened.sheet = topSheet(window);
    }
    return opened;
}

} // namespace ShellRecords
