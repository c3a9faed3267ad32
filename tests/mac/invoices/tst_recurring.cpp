/*
 * Tests the list of repeating invoices and the runner that turns due templates into invoices.
 * Templates are dated relative to the fixture's clock and put in the store; the view picks up
 * store changes by itself, so tests wait for a row and then read its labels. Stopping a template
 * goes through a scripted confirmation and leaves an audit event, and a run leaves one event for
 * each invoice made. Only the generating test starts the backend.
 */
#include "TestMain.h"

#include "invoices/MacRecurring.h"

#include "InvoiceTestData.h"
#include "ScriptedDialogService.h"
#include "stores/InvoiceStore.h"
#include "stores/MoneyAuditLog.h"
#include "stores/RecurringInvoiceStore.h"
#include "stores/SettingsStore.h"
#include "ui/MacNavRouter.h"
#include "ui/SymbolButton.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

class TestRecurring : public QObject
{
    Q_OBJECT

    const QTimeZone ukZone{"Europe/London"};
    // Zone and locale are handed to the views, so that texts such as "NEXT 9 APR" don't depend on
    // the machine running the test.
    const QLocale ukLocale{QLocale::English, QLocale::UnitedKingdom};

private:
    std::unique_ptr<SectionFixture> f;
    std::unique_ptr<MoneyAuditLog> audit;
    ScriptedDialogService dialogs;

    RecurringInvoiceStore& store() { return f->store<RecurringInvoiceStore>(); }

    // Builds a template without storing it. Zero days ahead means due at this moment and a
    // negative number means overdue. Each amount becomes one line item, so an empty list gives a
    // template worth £0.
    RecurringInvoice makeTemplate(const QString& client, QList<double> amounts, double daysAhead,
                                  bool active = true)
    {
        RecurringInvoice r;
        r.id = QUuid::createUuid();
        r.clientName = client;
        for (double amount : amounts) {
            InvoiceLineItem item;
            item.id = QUuid::createUuid();
            item.description = u"Retainer"_s;
            item.amount = amount;
            r.lineItems.append(item);
        }
        r.frequency = RecurringInvoice::RecurringFrequency::monthly;
        // Adds elapsed days of 86400 seconds, not calendar days, so across a clock change the
        // local time of day moves by an hour.
        r.nextGenerateDate = f->clock().now().addingSeconds(daysAhead * 86400.0);
        r.isActive = active;
        return r;
    }

    // Rows are named after the template's id, so two templates for the same client can't be mixed
    // up.
    QWidget* row(QWidget* view, const RecurringInvoice& r)
    {
        return findWidget<QWidget>(view, u"templateRow-"_s + r.id.toString(QUuid::WithoutBraces));
    }

private slots:
    void init()
    {
        f = std::make_unique<SectionFixture>();
        audit = std::make_unique<MoneyAuditLog>(f->path(u"audit"_s), f->clock());
        dialogs.clear();
    }
    void cleanup()
    {
        // The audit log was built on the fixture's clock, so it goes before the fixture.
        audit.reset();
        f.reset();
    }

    void emptyAndRows()
    {
        // Made while the store is still empty, so the rows checked later prove that the view
        // follows additions.
        MacRecurringView view(store(), f->store<SettingsStore>(), f->clock(), dialogs, *audit,
                              ukZone, ukLocale);
        QCOMPARE(labelText(&view, u"titleLabel"_s), u"Repeating invoices"_s);
        QCOMPARE(labelText(&view, u"subtitleLabel"_s), RecurringText::subtitle());
        QCOMPARE(labelText(&view, u"emptyLabel"_s), u"Nothing repeating yet."_s);

        const RecurringInvoice due = makeTemplate(u"Rowan"_s, {1200.4}, 0);
        const RecurringInvoice later = makeTemplate(u"Ash"_s, {}, 30);
        // Three days overdue but inactive: it must read PAUSED, not DUE NOW, so the pause outranks
        // the date.
        const RecurringInvoice paused = makeTemplate(u"Birch"_s, {99.5}, -3, false);
        QVERIFY(store().addTemplate(due));
        QVERIFY(store().addTemplate(later));
        QVERIFY(store().addTemplate(paused));
        // Waits for the template added last, because the lines below read the earlier rows without
        // waiting.
        QTRY_VERIFY(row(&view, paused));
        QCOMPARE(labelText(row(&view, due), u"stateLabel"_s), u"DUE NOW"_s);
        // Amounts are shown in whole pounds, rounded: 1200.4 gives £1200 and 99.5 gives £100.
        QCOMPARE(labelText(row(&view, due), u"amountLabel"_s), u"£1200"_s);
        QCOMPARE(labelText(row(&view, due), u"frequencyLabel"_s), u"MONTHLY"_s);
        // Thirty days ahead is 9 April, which puts the fixture's clock on 10 March.
        QCOMPARE(labelText(row(&view, later), u"stateLabel"_s), u"NEXT 9 APR"_s);
        QCOMPARE(labelText(row(&view, later), u"amountLabel"_s), u"£0"_s);
        QCOMPARE(labelText(row(&view, paused), u"stateLabel"_s), u"PAUSED"_s);
        QCOMPARE(labelText(row(&view, paused), u"amountLabel"_s), u"£100"_s);
        // The tooltip names what a click will do, not the present state.
        QCOMPARE(findWidget<QCheckBox>(row(&view, paused), u"activeSwitch"_s)->toolTip(),
                 u"Resume"_s);
        // A next day in another year says which.
        const RecurringInvoice nextYear = makeTemplate(u"Elm"_s, {}, 300);
        QVERIFY(store().addTemplate(nextYear));
        QTRY_VERIFY(row(&view, nextYear));
        // 300 days after 10 March 2026 is 4 January 2027, so the year is added; the April date
        // above goes without one.
        QCOMPARE(labelText(row(&view, nextYear), u"stateLabel"_s), u"NEXT 4 JAN 2027"_s);
    }

    // The switch pauses and resumes through the store; the row follows.
    void pauseAndResume()
    {
        const RecurringInvoice due = makeTemplate(u"Rowan"_s, {100}, -1);
        QVERIFY(store().addTemplate(due));
        MacRecurringView view(store(), f->store<SettingsStore>(), f->clock(), dialogs, *audit,
                              ukZone, ukLocale);
        // The template was stored before the view was made, so its row is there at once and needs
        // no wait.
        auto* toggle = findWidget<QCheckBox>(row(&view, due), u"activeSwitch"_s);
        QCOMPARE(toggle->toolTip(), u"Pause"_s);
        toggle->click();
        // The store must have changed by the time click() returns; only the row's text may follow
        // later, hence the retrying check after it.
        QVERIFY(!store().findTemplate(due.id)->isActive);
        QTRY_COMPARE(labelText(row(&view, due), u"stateLabel"_s), u"PAUSED"_s);
        // Looked up again because the row may have been rebuilt after the change, which would
        // leave the old pointer dangling.
        toggle = findWidget<QCheckBox>(row(&view, due), u"activeSwitch"_s);
        QCOMPARE(toggle->toolTip(), u"Resume"_s);
        toggle->click();
        QVERIFY(store().findTemplate(due.id)->isActive);
        // Pausing left the next date alone, so a template one day overdue is due again as soon as
        // it resumes.
        QTRY_COMPARE(labelText(row(&view, due), u"stateLabel"_s), u"DUE NOW"_s);
    }

    // Goes through the question twice, first refused and then confirmed, to show that only the
    // confirmation removes and audits.
    void stopAsksFirst()
    {
        const RecurringInvoice r = makeTemplate(u"Rowan"_s, {100}, 5);
        QVERIFY(store().addTemplate(r));
        MacRecurringView view(store(), f->store<SettingsStore>(), f->clock(), dialogs, *audit,
                              ukZone, ukLocale);
        // The answer has to be queued before the click that raises the question.
        dialogs.setNextConfirmation(false);
        findWidget<SymbolButton>(row(&view, r), u"stopButton"_s)->click();
        QTRY_COMPARE(dialogs.shown().size(), 1);
        QCOMPARE(dialogs.last()->confirm.title, u"Stop this recurring invoice?"_s);
        QCOMPARE(dialogs.last()->confirm.text,
                 u"Invoices it already created stay. It just stops making new ones."_s);
        QCOMPARE(dialogs.last()->confirm.confirmLabel, u"Stop"_s);
        // The view drops its pending template once the refusal has been handled. Without this wait
        // the two checks below could pass merely because nothing had happened yet.
        QTRY_VERIFY(!view.templateToDelete());
        QCOMPARE(store().templates().size(), 1);
        QVERIFY(audit->events().isEmpty());

        dialogs.setNextConfirmation(true);
        findWidget<SymbolButton>(row(&view, r), u"stopButton"_s)->click();
        QTRY_VERIFY(store().templates().isEmpty());
        // Read without a further wait: the event has to be in the log by the time the template is
        // seen to be gone.
        QCOMPARE(audit->events().size(), 1);
        const MoneyAuditEvent event = audit->events().first();
        QCOMPARE(event.entityType, u"recurring"_s);
        QCOMPARE(event.entityId, r.id);
        QCOMPARE(event.action, u"deleted"_s);
        QCOMPARE(event.summary, u"Recurring for Rowan removed"_s);
        QTRY_VERIFY(findWidget<QLabel>(&view, u"emptyLabel"_s));
    }

    // One template is active but not yet due, the other overdue but paused; neither may produce an
    // invoice, an audit event or a celebration.
    void runWithNothingDue()
    {
        QVERIFY(store().addTemplate(makeTemplate(u"Rowan"_s, {100}, 5)));
        QVERIFY(store().addTemplate(makeTemplate(u"Ash"_s, {100}, -5, false)));
        const qint64 tick = f->router().celebrationTick();
        // waitFor() spins an event loop until the coroutine ends, so the test body itself needn't
        // be a coroutine.
        const int made = QCoro::waitFor(MacRecurringRunner::run(
            store(), f->store<InvoiceStore>(), f->store<SettingsStore>(), f->router(), *audit));
        QCOMPARE(made, 0);
        QVERIFY(audit->events().isEmpty());
        QCOMPARE(f->router().celebrationTick(), tick);
    }

    // Three due templates: three audited invoices in order, one celebration.
    void runGeneratesAndCelebratesOnce()
    {
        QVERIFY(f->startBackend());
        const QUuid user = QUuid::fromString(f->user()->userId);
        // Both stores are given the signed-in user before templates are added, since this test
        // works against the running backend.
        store().setUserId(user);
        f->store<InvoiceStore>().setUserId(user);
        // The due dates differ on purpose, and the last one falls exactly on the present moment,
        // which already counts as due.
        const QList<RecurringInvoice> due{makeTemplate(u"Rowan"_s, {1200}, -1),
                                          makeTemplate(u"Ash"_s, {10.4, 0.2}, -2),
                                          makeTemplate(u"Birch"_s, {5}, 0)};
        for (const RecurringInvoice& r : due)
            QVERIFY(store().addTemplate(r));
        // Lets the uploads of the new templates finish, for up to ten seconds, so the run doesn't
        // overlap them.
        QTRY_COMPARE_WITH_TIMEOUT(store().remoteWork().inFlight(), 0, 10000);
        // Audited in the store's order of the templates.
        const QHash<QString, QString> summaryOf{
            {u"Rowan"_s, u"Recurring invoice for Rowan, £1200"_s},
            {u"Ash"_s, u"Recurring invoice for Ash, £11"_s},
            {u"Birch"_s, u"Recurring invoice for Birch, £5"_s}};
        // Taken from the store before the run, so the test expects the store's own order without
        // fixing what that order is.
        QStringList expected;
        for (const RecurringInvoice& r : store().templates())
            expected << summaryOf.value(r.clientName);
        const qint64 tick = f->router().celebrationTick();
        const int made = QCoro::waitFor(MacRecurringRunner::run(
            store(), f->store<InvoiceStore>(), f->store<SettingsStore>(), f->router(), *audit));
        QCOMPARE(made, 3);
        // Compared with the count from before the run: three invoices raise it by one, not by
        // three.
        QCOMPARE(f->router().celebrationTick(), tick + 1);
        QCOMPARE(f->router().celebrationKind(), u"Invoice"_s);
        QCOMPARE(audit->events().size(), 3);
        QStringList summaries;
        for (const MoneyAuditEvent& e : audit->events()) {
            QCOMPARE(e.entityType, u"invoice"_s);
            QCOMPARE(e.action, u"created"_s);
            summaries << e.summary;
        }
        QCOMPARE(summaries, expected);
    }

    void screenshots_data() { addAppearanceRows(); }
    void screenshots()
    {
        QFETCH(bool, dark);
        // The four templates show the different row states in one picture: due, next this year,
        // paused, and next in another year.
        QVERIFY(store().addTemplate(makeTemplate(u"Rowan Studio"_s, {1200}, -1)));
        QVERIFY(store().addTemplate(makeTemplate(u"Ash & Co"_s, {450}, 12)));
        QVERIFY(store().addTemplate(makeTemplate(u"Birch"_s, {99}, 3, false)));
        QVERIFY(store().addTemplate(makeTemplate(u"Elm Yearly"_s, {2400}, 300)));
        QWidget frame;
        auto* layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(24, 24, 24, 24);
        // The layout hands the view to the frame as its child, so it is deleted with the frame at
        // the end of the test.
        layout->addWidget(new MacRecurringView(store(), f->store<SettingsStore>(), f->clock(),
                                               dialogs, *audit, ukZone, ukLocale));
        frame.setAutoFillBackground(true);
        QPalette palette = frame.palette();
        // A plain QWidget paints from its palette, so the surface colour is resolved by hand for
        // the chosen scheme.
        palette.setColor(QPalette::Window, ThemeV2::surface().resolved(dark ? ColorScheme::dark
                                                                            : ColorScheme::light));
        frame.setPalette(palette);
        ThemeV2::setSchemeOverride(&frame, dark ? ColorScheme::dark : ColorScheme::light);
        frame.resize(520, 420);
        frame.show();
        // Grabbing waits until the window is exposed, so that the layout has been applied.
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        keepScreenshot(frame.grab().toImage(), dark ? u"recurring-dark"_s : u"recurring-light"_s);
        QVERIFY(findWidget<QLabel>(&frame, u"titleLabel"_s)->isVisible());
    }
};

WORKLOOM_TEST_MAIN(TestRecurring)
#include "tst_recurring.moc"
