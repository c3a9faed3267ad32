/*
 * These tests type into the client and event composers as a user would, submit by key or mouse,
 * and then check the store, the router's celebration and the done signal. Where saving matters
 * they flush the store and open a second one on the same folder, so the values must have reached
 * the files. One test also reads the client back from the backend. The last test renders both
 * composers for screenshots in each appearance. Every test works on a SectionFixture of its own,
 * which owns the stores, router and clock the composers borrow.
 */
#include "TestMain.h"
#include "composers/ComposerBlocks.h"
#include "composers/ComposersText.h"
#include "composers/MacClientComposer.h"
#include "composers/MacEventComposer.h"
#include "composers/MacPickers.h"

#include "ComposerTestSupport.h"
#include "SectionFixture.h"
#include "stores/CalendarEventStore.h"
#include "stores/ClientStore.h"
#include "ui/MacNavRouter.h"
#include "ui/SturdyButton.h"

#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// The client and event composers, typed into and read back from their stores and files.
class TestClientEventComposers : public QObject
{
    Q_OBJECT

    std::unique_ptr<SectionFixture> f;
    static QDateTime local(QDate d, int h, int m) { return ComposerTest::londonTime(d, h, m); }

private slots:
    // QTest calls init() and cleanup() around each test function and each data row, so no client,
    // event or celebration count carries over. Expectations such as a tick of exactly 1 depend on
    // that.
    void init() { f = std::make_unique<SectionFixture>(); }
    void cleanup() { f.reset(); }

    void clientCreatedTrimmedAndSynced()
    {
        QVERIFY(f->startBackend());
        auto& clients = f->store<ClientStore>();
        // The store is given the signed-in user's id before anything is created. The later backend
        // read is made with that same user's token.
        clients.setUserId(QUuid::fromString(f->user()->userId));
        MacClientComposer composer(clients, f->router(), f->clock());
        composer.show();
        QSignalSpy done(&composer, &MacClientComposer::done);
        auto* name = findWidget<QLineEdit>(&composer, u"titleLineEdit"_s);
        QTest::keyClicks(name, u"  Acme Ltd\t"_s);
        QTest::keyClicks(findWidget<QLineEdit>(&composer, u"contactLineEdit"_s), u" Jo "_s);
        // The email is trimmed but its form is not checked: text without an @ is expected to be
        // stored as typed.
        QTest::keyClicks(findWidget<QLineEdit>(&composer, u"emailLineEdit"_s),
                         u" not-an-address "_s);
        // Return in the email field submits the whole form, so the create button is not needed
        // here.
        QTest::keyClick(findWidget<QLineEdit>(&composer, u"emailLineEdit"_s), Qt::Key_Return);
        QCOMPARE(done.size(), 1);
        QCOMPARE(f->router().celebrationKind(), std::optional<QString>(u"Client"_s));
        QCOMPARE(f->router().celebrationTick(), 1);
        QCOMPARE(clients.clients().size(), 1);
        const Client made = clients.clients().first();
        QCOMPARE(made.name, u"Acme Ltd"_s);
        QCOMPARE(made.contactName, u"Jo"_s);
        QCOMPARE(made.email, u"not-an-address"_s);
        QCOMPARE(made.address, QString());

        // flush() comes before the second store is opened, because that store knows only what it
        // can read from the folder.
        clients.flush();
        ClientStore reread(f->folder(), f->clock());
        QCOMPARE(reread.clients().size(), 1);
        QCOMPARE(reread.clients().first().email, u"not-an-address"_s);

        // The wait lasts up to 10 seconds, as the row reaches the backend separately from the
        // local save.
        const QJsonArray rows = ComposerTest::backendRows(*f, u"clients"_s, 1);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().toObject().value(u"name"_s).toString(), u"Acme Ltd"_s);
    }

    void duplicateClientIsReportedNotCelebrated()
    {
        auto& clients = f->store<ClientStore>();
        // addClient() returns a default Client when the store refuses the name, so a null id here
        // means the setup failed and the rest would prove nothing.
        QVERIFY(!ComposerTest::addClient(clients, u"Acme"_s).id.isNull());
        MacClientComposer composer(clients, f->router(), f->clock());
        composer.show();
        QSignalSpy done(&composer, &MacClientComposer::done);
        auto* name = findWidget<QLineEdit>(&composer, u"titleLineEdit"_s);
        // The typed name differs from the stored "Acme" in case alone, which must still count as a
        // duplicate.
        QTest::keyClicks(name, u"aCME"_s);
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(clients.clients().size(), 1);
        QCOMPARE(done.size(), 0);
        QCOMPARE(f->router().celebrationTick(), 0);
        auto* error = findWidget<QLabel>(&composer, u"errorLabel"_s);
        QVERIFY(error->isVisible());
        // The message repeats the name as typed, "aCME", and not the stored spelling.
        QCOMPARE(error->text(), ComposersText::duplicateClient(u"aCME"_s));
        // Blank names never reach the store.
        name->setText(u" \t"_s);
        // Changing the text is enough to hide the old error; no new submit is needed.
        QVERIFY(!error->isVisible());
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(clients.clients().size(), 1);
        QCOMPARE(done.size(), 0);
    }

    void eventDays_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QDateTime>("at");
        const QDate today(2026, 3, 10);
        // An invalid QDateTime in the "at" column stands for an event without a time.
        QTest::newRow("untouched: today, no time")
            << QString() << QString() << today << QDateTime();
        // The click turns off the chip for today, and an event with no chosen day still falls on
        // today.
        QTest::newRow("today off: still today")
            << u"todayChip"_s << QString() << today << QDateTime();
        // Next week means seven days on: 10 March becomes 17 March, and the typed 10:15 is placed
        // on that day.
        QTest::newRow("next week at 10:15") << u"nextWeekChip"_s << u"10:15"_s << QDate(2026, 3, 17)
                                            << local(QDate(2026, 3, 17), 10, 15);
    }

    void eventDays()
    {
        QFETCH(QString, chip);
        QFETCH(QString, time);
        QFETCH(QDate, day);
        QFETCH(QDateTime, at);
        auto& events = f->store<CalendarEventStore>();
        MacEventComposer composer(events, f->store<ClientStore>(), f->router(), f->clock(),
                                  ComposerTest::london());
        composer.show();
        QSignalSpy done(&composer, &MacEventComposer::done);
        if (!chip.isEmpty())
            QTest::mouseClick(findWidget<ComposerChip>(&composer, chip), Qt::LeftButton);
        QTest::keyClicks(findWidget<QLineEdit>(&composer, u"timeLineEdit"_s), time);
        // A note of nothing but spaces and a tab must be stored as no note at all, which the
        // nullopt check below tells apart from an empty string.
        QTest::keyClicks(findWidget<QLineEdit>(&composer, u"noteLineEdit"_s), u"  \t"_s);
        auto* title = findWidget<QLineEdit>(&composer, u"titleLineEdit"_s);
        QTest::keyClicks(title, u" Kickoff "_s);
        // This test submits with the footer's button, while the others press Return, so both ways
        // in are covered.
        QTest::mouseClick(
            findWidget<ComposerFooter>(&composer, u"composerFooter"_s)->createButton(),
            Qt::LeftButton);
        QCOMPARE(done.size(), 1);
        QCOMPARE(f->router().celebrationKind(), std::optional<QString>(u"Event"_s));
        QCOMPARE(events.events().size(), 1);
        const CalendarEventItem event = events.events().first();
        QCOMPARE(event.title, u"Kickoff"_s);
        QCOMPARE(event.notes, std::nullopt);
        // The event's day is stored as midnight in London, whatever time was typed; the time is a
        // separate optional value.
        QCOMPARE(event.date.toDateTime(), local(day, 0, 0));
        QCOMPARE(event.time.has_value(), at.isValid());
        if (event.time)
            QCOMPARE(event.time->toDateTime(), at);
        QCOMPARE(event.project, std::nullopt);
        QCOMPARE(event.recurrence, std::nullopt);
        QCOMPARE(event.createdAt, f->clock().now());
        events.flush();
        CalendarEventStore reread(f->folder(), f->clock());
        QCOMPARE(reread.events().size(), 1);
        QCOMPARE(reread.events().first().id, event.id);
    }

    void eventClientName()
    {
        auto& clients = f->store<ClientStore>();
        const Client acme = ComposerTest::addClient(clients, u"Acme"_s);
        QVERIFY(!acme.id.isNull());
        auto& events = f->store<CalendarEventStore>();
        MacEventComposer composer(events, clients, f->router(), f->clock(), ComposerTest::london());
        composer.show();
        // The picker is set by id alone, so the client name checked below has to be looked up by
        // the composer.
        findWidget<MacClientPickerMenu>(&composer, u"clientPickerMenu"_s)
            ->setSelectedClientId(acme.id);
        QTest::keyClicks(findWidget<QLineEdit>(&composer, u"titleLineEdit"_s), u"Review"_s);
        QTest::keyClick(findWidget<QLineEdit>(&composer, u"titleLineEdit"_s), Qt::Key_Return);
        QCOMPARE(events.events().first().clientName, std::optional<QString>(u"Acme"_s));
        QCOMPARE(events.events().first().clientId, std::optional<QUuid>(acme.id));
    }

    void screenshots_data() { ComposerTest::addAppearanceRows(); }

    void screenshots()
    {
        QFETCH(bool, dark);
        for (int which = 0; which < 2; ++which) {
            // The host lives for one pass of the loop. place() makes the composer its child before
            // anything can fail, so the composer is deleted with the host.
            ComposerTest::CardHost host(dark);
            const QString suffix = host.suffix();
            QWidget* composer =
                which == 0
                    ? static_cast<QWidget*>(
                        new MacClientComposer(f->store<ClientStore>(), f->router(), f->clock()))
                    : new MacEventComposer(f->store<CalendarEventStore>(), f->store<ClientStore>(),
                                           f->router(), f->clock(), ComposerTest::london());
            QVERIFY(host.place(composer));
            // Kind and appearance are both in the name, for example client-composer-light.png, so
            // the four pictures do not overwrite one another.
            QVERIFY(ComposerTest::keepScreenshot(
                &host, (which == 0 ? u"client-composer-"_s : u"event-composer-"_s) + suffix));
        }
    }
};

WORKLOOM_TEST_MAIN(TestClientEventComposers)
#include "tst_clienteventcomposers.moc"
