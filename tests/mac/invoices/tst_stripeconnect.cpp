/*
 * Runs the Stripe service against a local backend: it makes payment links, pays them by posting to
 * the link, and asks which invoices have been paid. The service's lasting state is in two places,
 * the account id in the keychain and the pending sessions as JSON in the preferences, and tests
 * write these before constructing a service. The access token and base URL are set through static
 * calls and so are shared by every service in the process. That is why init() and cleanup() clear
 * what would outlive the fixture.
 */
#include "TestMain.h"

#include "invoices/MacStripeConnect.h"

#include "InvoiceTestData.h"
#include "SectionFixture.h"
#include "backend/KeychainHelper.h"
#include "backend/SupabaseManager.h"
#include "models/Preferences.h"

#include <QFile>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

class TestStripeConnect : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SectionFixture> f;

    QString functionUrl() const { return stripeFunctionUrl(*f); }
    QString connectAccount(const QString& token) { return connectStripeAccount(*f, token); }

    // Order matters: the account is created with the user's token, its id goes into the keychain,
    // and only then is the service constructed, so that it starts out connected.
    std::unique_ptr<StripeConnect> connected()
    {
        const QString account = connectAccount(f->user()->accessToken);
        KeychainHelper::saveProtected(account, u"stripe_account_id"_s);
        return std::make_unique<StripeConnect>(f->preferences());
    }

    // Blocks on a coroutine by running an event loop until it finishes. The task is moved because
    // QCoro tasks can't be copied.
    template <typename T>
    static T await(QCoro::Task<T> task)
    {
        return QCoro::waitFor(std::move(task));
    }

private slots:
    void init()
    {
        f = std::make_unique<SectionFixture>();
        QVERIFY(f->startBackend());
        // The keychain outlives both fixture and process, so an entry left by an interrupted run
        // is removed here as well as in cleanup().
        KeychainHelper::deleteProtected(u"stripe_account_id"_s);
    }
    void cleanup()
    {
        KeychainHelper::deleteProtected(u"stripe_account_id"_s);
        // The token is static, so it would otherwise carry over into the next test.
        SupabaseManager::setAccessToken(std::nullopt);
        f.reset();
    }

    // An account id stored as empty text must behave just like a missing one.
    void withoutAccountNothingIsAsked_data()
    {
        QTest::addColumn<bool>("emptyText");
        QTest::newRow("absent") << false;
        QTest::newRow("empty text") << true;
    }
    void withoutAccountNothingIsAsked()
    {
        QFETCH(bool, emptyText);
        if (emptyText)
            KeychainHelper::saveProtected(QString(), u"stripe_account_id"_s);
        // Seeds one pending session, so that the sweep below has something it could wrongly ask
        // about or drop.
        f->preferences().setString(
            u"stripe_pending_sessions"_s,
            u"{\"%1\":\"cs_x\"}"_s.arg(StripeConnect::invoiceKey(QUuid::createUuid())));
        StripeConnect stripe(f->preferences());
        QVERIFY(!stripe.hasAccount());
        QCOMPARE(await(stripe.payLink(QUuid::createUuid(), 10, u"d"_s, 1)), std::nullopt);
        QCOMPARE(stripe.errorMessage(), u"Connect Stripe first (Settings)."_s);
        QVERIFY(!stripe.working());
        QVERIFY(await(stripe.sweepPaid()).isEmpty());
        // The session stays, so it can still be swept once an account is connected.
        QCOMPARE(stripe.pendingSessions().size(), 1);
    }

    // A link made, paid through the stand-in's payment page, and swept to paid once.
    void linkPaidAndSwept()
    {
        auto stripe = connected();
        QVERIFY(stripe->hasAccount());
        const QUuid invoice = QUuid::createUuid();
        const auto url = await(stripe->payLink(invoice, 12.5, u"Invoice #042 · North"_s, 42));
        QVERIFY(url);
        QVERIFY(!stripe->working());
        QCOMPARE(stripe->errorMessage(), std::nullopt);
        const QString key = StripeConnect::invoiceKey(invoice);
        QVERIFY(stripe->pendingSessions().contains(key));
        // The session is already in the preferences when payLink() returns, which is what lets
        // another instance find it.
        QVERIFY(f->preferences().string(u"stripe_pending_sessions"_s)->contains(key));
        // Before payment neither question may report the invoice, and asking must not drop the
        // session: the later sweep depends on it.
        QVERIFY(!await(stripe->isPaid(invoice)));
        QVERIFY(await(stripe->sweepPaid()).isEmpty());

        // Posting to the link is the payment. The token is empty because the payer isn't a
        // signed-in user.
        QCOMPARE(postJson(*url, QString(), {}).value(u"paymentStatus"_s).toString(), u"paid"_s);
        // A sweep reports a paid invoice and forgets its session, so the next sweep returns
        // nothing and the invoice can't be marked paid twice.
        QCOMPARE(await(stripe->sweepPaid()), QList<QUuid>{invoice});
        QVERIFY(stripe->pendingSessions().isEmpty());
        QVERIFY(await(stripe->sweepPaid()).isEmpty());

        // Pending sessions survive a restart of the service.
        const QUuid second = QUuid::createUuid();
        QVERIFY(await(stripe->payLink(second, 99, u"x"_s, 7)));
        StripeConnect reopened(f->preferences());
        QVERIFY(reopened.pendingSessions().contains(StripeConnect::invoiceKey(second)));

        // Credentials never reach the server's log.
        QFile log(f->server().dataDir() + u"/server.log"_s);
        if (log.open(QIODevice::ReadOnly)) {
            const QByteArray text = log.readAll();
            QVERIFY(!text.contains(f->user()->accessToken.toUtf8()));
        }
    }

    // Only the second link of an invoice is remembered.
    void secondLinkReplacesFirst()
    {
        auto stripe = connected();
        const QUuid invoice = QUuid::createUuid();
        const auto first = await(stripe->payLink(invoice, 10, u"a"_s, 1));
        const auto second = await(stripe->payLink(invoice, 10, u"a"_s, 1));
        // Identical arguments must still give two different links, or the payments below couldn't
        // be told apart.
        QVERIFY(first && second && *first != *second);
        postJson(*first, QString(), {});
        // The first link has been paid, but its session was replaced, so the invoice still counts
        // as unpaid until the second is paid.
        QVERIFY(!await(stripe->isPaid(invoice)));
        postJson(*second, QString(), {});
        QVERIFY(await(stripe->isPaid(invoice)));
    }

    // Another user's payment session never marks this user's invoice paid.
    void anotherUsersSessionChangesNothing()
    {
        auto stripe = connected();
        const QUuid invoice = QUuid::createUuid();
        const auto url = await(stripe->payLink(invoice, 10, u"a"_s, 1));
        QVERIFY(url);
        const QString foreignSession =
            stripe->pendingSessions().value(StripeConnect::invoiceKey(invoice));
        // The session is truly paid before it is borrowed; with an unpaid one, the refusals below
        // would prove nothing.
        postJson(*url, QString(), {});

        // A second user, with an account of their own, carrying the first user's session id.
        const auto other = f->server().signUp(
            u"other-%1@example.com"_s.arg(QUuid::createUuid().toString(QUuid::Id128)),
            u"correct horse battery"_s);
        QVERIFY(other);
        // From here on requests go out as the second user, including those of services made
        // earlier, as the token is shared.
        SupabaseManager::setAccessToken(other->accessToken);
        KeychainHelper::saveProtected(connectAccount(other->accessToken), u"stripe_account_id"_s);
        const QUuid theirInvoice = QUuid::createUuid();
        f->preferences().setString(
            u"stripe_pending_sessions"_s,
            u"{\"%1\":\"%2\"}"_s.arg(StripeConnect::invoiceKey(theirInvoice), foreignSession));
        StripeConnect theirs(f->preferences());
        QVERIFY(!await(theirs.isPaid(theirInvoice)));
        QVERIFY(await(theirs.sweepPaid()).isEmpty());
        // The refused session is kept, not dropped as if it had been settled.
        QCOMPARE(theirs.pendingSessions().size(), 1);

        // Nor can they make a link on the first user's account.
        KeychainHelper::saveProtected(stripe->accountId().value(), u"stripe_account_id"_s);
        // The token is still the second user's while the account id is the first user's. The first
        // service still holds that id, although the keychain entry had been overwritten.
        StripeConnect borrowed(f->preferences());
        QCOMPARE(await(borrowed.payLink(theirInvoice, 10, u"a"_s, 1)), std::nullopt);
        QCOMPARE(borrowed.errorMessage(), u"Stripe: No such payment account for this user"_s);
    }

    // Expected texts are prefixes. The transport row gives only "Stripe: ", because the rest is
    // the network layer's wording, and the test merely checks that something follows.
    void errorTexts_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("expected");
        QTest::newRow("signed out")
            << u"signedOut"_s << u"Stripe: Please sign in again to use payments."_s;
        QTest::newRow("bad address") << u"badUrl"_s << u"Stripe: Bad function URL."_s;
        QTest::newRow("refused amount")
            << u"amount"_s
            << u"Stripe: The amount must be a positive number of pounds with at most two decimals, up to 999999.99"_s;
        QTest::newRow("not the function") << u"notJson"_s << u"Couldn't reach Stripe."_s;
        QTest::newRow("transport") << u"transport"_s << u"Stripe: "_s;
    }
    void errorTexts()
    {
        QFETCH(QString, situation);
        QFETCH(QString, expected);
        // Connects while the backend is still reachable; creating the account would fail once the
        // situation below is set up.
        auto stripe = connected();
        double amount = 10;
        // Each row breaks one thing and leaves the rest valid. The bad address has an unclosed
        // bracket, so it can't be parsed as a host, and the transport row aims at a loopback port
        // where no listener is expected.
        if (situation == u"signedOut")
            SupabaseManager::setAccessToken(std::nullopt);
        else if (situation == u"badUrl")
            SupabaseManager::setBaseURLForTesting(u"http://[bad"_s);
        else if (situation == u"amount")
            amount = -5;
        else if (situation == u"notJson")
            SupabaseManager::setBaseURLForTesting(f->server().url() + u"/elsewhere"_s);
        else if (situation == u"transport")
            SupabaseManager::setBaseURLForTesting(u"http://127.0.0.1:1"_s);
        const QUuid invoice = QUuid::createUuid();
        QCOMPARE(await(stripe->payLink(invoice, amount, u"a"_s, 1)), std::nullopt);
        QVERIFY2(stripe->errorMessage().value_or(QString()).startsWith(expected),
                 qPrintable(stripe->errorMessage().value_or(u"(none)"_s)));
        if (situation == u"transport")
            QVERIFY(stripe->errorMessage()->size() > expected.size());
        // However the call failed, the service must be idle again and must not remember a session
        // for a link that was never handed out.
        QVERIFY(!stripe->working());
        QVERIFY(stripe->pendingSessions().isEmpty());
        QVERIFY(!await(stripe->isPaid(invoice)));
        // The base URL is shared by the whole process and cleanup() doesn't reset it, so it is put
        // back here.
        SupabaseManager::setBaseURLForTesting(f->server().url());
    }

    // A reply that lands after a disconnect writes nothing; the disconnect clears everything.
    void disconnectDropsLateReplies()
    {
        auto stripe = connected();
        const QUuid invoice = QUuid::createUuid();
        QVERIFY(await(stripe->payLink(invoice, 10, u"a"_s, 1)));
        // The outer optional tells whether the call has finished, the inner one is its result.
        // With a single optional, a finished call without a link would look like one still
        // waiting.
        std::optional<std::optional<QString>> late;
        // A named closure: the coroutine reads its captures after the first suspension.
        const auto start = [&]() -> QCoro::Task<> {
            late = co_await stripe->payLink(QUuid::createUuid(), 10, u"b"_s, 2);
        };
        auto pending = start();
        // QCoro tasks start at once and run to their first suspension, so the request is under way
        // before the event loop turns again.
        QVERIFY(stripe->working());
        stripe->disconnect();
        // Runs the event loop so that the reply can land after the disconnect.
        QTRY_VERIFY(late.has_value());
        QCOMPARE(*late, std::nullopt);
        QVERIFY(!stripe->hasAccount());
        QVERIFY(stripe->pendingSessions().isEmpty());
        // A dropped reply isn't a failure, so no message is left for the user.
        QCOMPARE(stripe->errorMessage(), std::nullopt);
        QVERIFY(!stripe->working());
        QVERIFY(!f->preferences().contains(u"stripe_pending_sessions"_s));
        QVERIFY(!KeychainHelper::loadProtected(u"stripe_account_id"_s));
        // The service object stays usable, but now answers as if it had never been connected.
        QCOMPARE(await(stripe->payLink(invoice, 10, u"a"_s, 1)), std::nullopt);
        QCOMPARE(stripe->errorMessage(), u"Connect Stripe first (Settings)."_s);
    }

    // The stored object is taken whole or not at all: one number among the texts discards both
    // entries, giving 0 instead of 1.
    void storedSessionsMustAllBeTexts_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("kept");
        QTest::newRow("texts") << u"{\"A\":\"x\",\"B\":\"y\"}"_s << 2;
        QTest::newRow("one number") << u"{\"A\":\"x\",\"B\":3}"_s << 0;
        QTest::newRow("array") << u"[\"x\"]"_s << 0;
        QTest::newRow("junk") << u"not json"_s << 0;
    }
    void storedSessionsMustAllBeTexts()
    {
        QFETCH(QString, stored);
        QFETCH(int, kept);
        // No account is saved in this test; pending sessions are read from the preferences
        // regardless.
        f->preferences().setString(u"stripe_pending_sessions"_s, stored);
        StripeConnect stripe(f->preferences());
        QCOMPARE(stripe.pendingSessions().size(), kept);
        // A key that is no UUID is skipped by the sweep and stays.
        if (kept)
            QVERIFY(QCoro::waitFor(stripe.sweepPaid()).isEmpty());
        QCOMPARE(stripe.pendingSessions().size(), kept);
    }
};

WORKLOOM_TEST_MAIN(TestStripeConnect)
#include "tst_stripeconnect.moc"
