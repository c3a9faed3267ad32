/*
 * Checks a router that carries optional requests (a section to show, identifiers to open, a
 * celebration to play) between parts of the UI as values with change signals. A poster sets a
 * value, an observer hears the signal, reads the value back and may clear it. The tests pin down
 * when a signal is sent, what becomes of a request nobody picks up, and the order in which a
 * compound request is written. Each test builds a router of its own, so no state passes between
 * them, except the last, which looks at the shared instance.
 */
#include "TestMain.h"
#include "ui/MacNavRouter.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

class TestMacNavRouter : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs the private slots as tests; a slot ending in _data supplies the rows for its
    // namesake and is not a test itself.
    void assignmentNotifiesOnlyOnChange_data();
    void assignmentNotifiesOnlyOnChange();
    void unconsumedSectionRequestIsNotReposted();
    void openClientWritesIdentifierThenSection();
    void openClientWithNoneChangesNothing();
    void celebrationTickAlwaysNotifies();
    void sharedIsOneInstance();
};

// Each row: set a value twice, then none twice; observers hear only the two real changes.
using Step = std::function<void(MacNavRouter&, bool clear)>;
using SignalOf = void (MacNavRouter::*)();
// Test columns are stored and fetched through Qt's meta-type system, which has to know both types.
Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(SignalOf)

void TestMacNavRouter::assignmentNotifiesOnlyOnChange_data()
{
    QTest::addColumn<Step>("assign");
    QTest::addColumn<SignalOf>("signal");
    const QUuid id = QUuid::createUuid();
    // Binds a setter and a value into one Step. The inner lambda captures by copy because it runs
    // long after this call has returned, when a reference to value would dangle.
    auto text = [](void (MacNavRouter::*set)(const std::optional<QString>&), const QString& value) {
        return Step([=](MacNavRouter& r, bool clear) {
            (r.*set)(clear ? std::nullopt : std::optional(value));
        });
    };
    // The one id is captured up front, so setting it twice gives equal values. A new identifier on
    // each call would be a real change and break the expected counts.
    auto uuid = [id](void (MacNavRouter::*set)(const std::optional<QUuid>&)) {
        return Step([=](MacNavRouter& r, bool clear) {
            (r.*set)(clear ? std::nullopt : std::optional(id));
        });
    };
    QTest::newRow("requestedSection") << text(&MacNavRouter::setRequestedSection, u"Tasks"_s)
                                      << SignalOf(&MacNavRouter::requestedSectionChanged);
    QTest::newRow("requestedComposer") << text(&MacNavRouter::setRequestedComposer, u"Invoice"_s)
                                       << SignalOf(&MacNavRouter::requestedComposerChanged);
    QTest::newRow("celebrationKind") << text(&MacNavRouter::setCelebrationKind, u"Task"_s)
                                     << SignalOf(&MacNavRouter::celebrationKindChanged);
    QTest::newRow("pendingQuickCreate") << text(&MacNavRouter::setPendingQuickCreate, u"Document"_s)
                                        << SignalOf(&MacNavRouter::pendingQuickCreateChanged);
    QTest::newRow("pendingClientId") << uuid(&MacNavRouter::setPendingClientId)
                                     << SignalOf(&MacNavRouter::pendingClientIdChanged);
    QTest::newRow("pendingTaskId")
        << uuid(&MacNavRouter::setPendingTaskId) << SignalOf(&MacNavRouter::pendingTaskIdChanged);
    QTest::newRow("pendingInvoiceId") << uuid(&MacNavRouter::setPendingInvoiceId)
                                      << SignalOf(&MacNavRouter::pendingInvoiceIdChanged);
    QTest::newRow("pendingDocumentId") << uuid(&MacNavRouter::setPendingDocumentId)
                                       << SignalOf(&MacNavRouter::pendingDocumentIdChanged);
    QTest::newRow("pendingDate") << Step([](MacNavRouter& r, bool clear) {
        r.setPendingDate(clear ? std::nullopt : std::optional(Date(700000000.5)));
    }) << SignalOf(&MacNavRouter::pendingDateChanged);
}

void TestMacNavRouter::assignmentNotifiesOnlyOnChange()
{
    QFETCH(Step, assign);
    QFETCH(SignalOf, signal);
    MacNavRouter router;
    // The spy is attached before the first assignment, so the counts below cover the router's
    // whole life.
    QSignalSpy spy(&router, signal);
    assign(router, true); // none over none
    QCOMPARE(spy.count(), 0);
    assign(router, false);
    QCOMPARE(spy.count(), 1);
    assign(router, false); // the same value again
    QCOMPARE(spy.count(), 1);
    assign(router, true);
    QCOMPARE(spy.count(), 2);
    assign(router, true);
    QCOMPARE(spy.count(), 2);
}

void TestMacNavRouter::unconsumedSectionRequestIsNotReposted()
{
    MacNavRouter router;
    // A consumer that shows the section and clears the request, like the command centre.
    QStringList shown;
    bool consuming = false;
    // Clearing the request inside the slot sends the same signal again. The nested call finds no
    // section and stops, so there is no endless recursion.
    connect(&router, &MacNavRouter::requestedSectionChanged, this, [&] {
        if (consuming && router.requestedSection()) {
            shown.append(*router.requestedSection());
            router.setRequestedSection(std::nullopt);
        }
    });
    // With consuming still false the slot ignores the signal, and the request stays in the router.
    router.openSection(MacSection::tasks); // posted while no consumer is on screen
    QCOMPARE(router.requestedSection(), std::optional(u"Tasks"_s));

    consuming = true;
    router.openSection(MacSection::tasks); // same value: nobody hears it
    QVERIFY(shown.isEmpty());
    QCOMPARE(router.requestedSection(), std::optional(u"Tasks"_s));

    // Money differs from the waiting Tasks, so the consumer hears it and clears the request.
    // Dashboard is then a change from none and is heard too; Tasks itself is never shown.
    router.openSection(MacSection::money);
    router.openSection(MacSection::dashboard);
    QCOMPARE(shown, (QStringList{u"Money"_s, u"Dashboard"_s}));
    QCOMPARE(router.requestedSection(), std::nullopt);
}

void TestMacNavRouter::openClientWritesIdentifierThenSection()
{
    MacNavRouter router;
    const QUuid id = QUuid::createUuid();
    QStringList order;
    std::optional<QUuid> idSeenBySection;
    // Both slots run directly inside the setters, so the list records the true order of the
    // writes.
    connect(&router, &MacNavRouter::pendingClientIdChanged, this,
            [&] { order.append(u"client"_s); });
    connect(&router, &MacNavRouter::requestedSectionChanged, this, [&] {
        order.append(u"section"_s);
        // Reads the identifier at the moment the section is announced. If the section were written
        // first, an observer switching to the clients would find no client to open.
        idSeenBySection = router.pendingClientId();
    });
    router.openClient(id);
    QCOMPARE(order, (QStringList{u"client"_s, u"section"_s}));
    QCOMPARE(idSeenBySection, std::optional(id));
    QCOMPARE(router.requestedSection(), std::optional(u"Clients"_s));
}

void TestMacNavRouter::openClientWithNoneChangesNothing()
{
    MacNavRouter router;
    QSignalSpy client(&router, &MacNavRouter::pendingClientIdChanged);
    QSignalSpy section(&router, &MacNavRouter::requestedSectionChanged);
    router.openClient(std::nullopt);
    // Neither count can be negative, so a sum of zero means that both signals stayed silent.
    QCOMPARE(client.count() + section.count(), 0);
    QCOMPARE(router.requestedSection(), std::nullopt);
}

void TestMacNavRouter::celebrationTickAlwaysNotifies()
{
    MacNavRouter router;
    QSignalSpy kind(&router, &MacNavRouter::celebrationKindChanged);
    QSignalSpy tick(&router, &MacNavRouter::celebrationTickChanged);
    // The second round sets an equal kind, which is silent; only the tick tells observers that a
    // second celebration of the same kind is due.
    for (int i = 0; i < 2; ++i) {
        router.setCelebrationKind(u"Invoice"_s);
        router.bumpCelebrationTick();
    }
    QCOMPARE(kind.count(), 1);
    QCOMPARE(tick.count(), 2);
    QCOMPARE(router.celebrationTick(), 2);
    router.setCelebrationTick(2); // a plain assignment of the same value is silent
    QCOMPARE(tick.count(), 2);
    QCOMPARE(router.celebrationKind(), std::optional(u"Invoice"_s));
}

void TestMacNavRouter::sharedIsOneInstance()
{
    // Compares addresses, not contents: two calls must refer to the same object.
    QCOMPARE(&MacNavRouter::shared(), &MacNavRouter::shared());
}

// The class with Q_OBJECT is defined in a .cpp file, so the generated .moc has to be included
// after it.
WORKLOOM_TEST_GUILESS_MAIN(TestMacNavRouter)
#include "tst_macnavrouter.moc"
