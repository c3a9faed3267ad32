#include "TestMain.h"

#include "HMRCTestBackend.h"

using namespace Qt::StringLiterals;

namespace {

// The number is the one connectFully() sets, so a path built from this matches only while a test
// leaves that number alone.
const QString calcBase = u"/individuals/calculations/AA123456A/self-assessment/"_s;

} // namespace

// In-year calculations with their polling, the final calculation and the final declaration.
class TestHMRCCalculations : public QObject
{
    Q_OBJECT

    std::unique_ptr<HMRCTestBackend> b;
    // Borrowed from the backend, so init() sets it again for each test and cleanup() clears it
    // before the backend goes.
    HMRCConnection* c = nullptr;

    static void await(QCoro::Task<> task) { HMRCTestBackend::await(std::move(task)); }
    // Counts requests for a single calculation, whose path ends in an id of 36 hex digits and
    // dashes. The request for the year's list ends at 2025-26 and does not match.
    int polls() const
    {
        return int(
            b->requestPaths()
                .filter(QRegularExpression(u"^GET .*/self-assessment/2025-26/[0-9a-f-]{36}$"_s))
                .size());
    }
    void submitSomething()
    {
        MTDPeriodicUpdate u;
        // The first quarter of the 2025-26 tax year, which runs from 6 April.
        u.periodDates = {u"2025-04-06"_s, u"2025-07-05"_s};
        u.periodIncome = {30000, 0};
        u.periodExpenses.adminCosts = 2000;
        await(c->submit(u));
        QVERIFY(c->actionResult()->startsWith(u"✓ Submitted"_s));
    }

private slots:
    // Fixes the locale, so that texts which depend on it do not change with the settings of the
    // machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }
    void init()
    {
        b = std::make_unique<HMRCTestBackend>();
        QVERIFY(b->start());
        QVERIFY(b->connectFully());
        c = b->connection.get();
    }
    void cleanup()
    {
        c = nullptr;
        b.reset();
    }

    void inYearCalculationIsFetched()
    {
        submitSomething();
        // A tax year is named by the year it starts in: 2025 means 2025-26, as the path checked
        // below shows.
        await(c->refreshCalculation(2025));
        QVERIFY(!c->calcWorking());
        QVERIFY(!c->calcError());
        QCOMPARE(c->calculationCount(), 1);
        QVERIFY(c->calculation());
        QCOMPARE(c->calculation()->totalIncomeReceived, 28000.0 + 2000.0);
        // The end date of the period submitSomething() sent.
        QCOMPARE(c->calculation()->informationUpToDate, u"2025-07-05"_s);
        QVERIFY(c->calculation()->totalIncomeTaxAndNicsDue);
        QVERIFY(b->requestPaths().contains(u"POST "_s + calcBase + u"2025-26/trigger/in-year"_s));
    }

    void notReadyIsAskedAgain_data()
    {
        QTest::addColumn<int>("pending");
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("fetched");
        // Two replies of not ready and then the calculation, which makes three requests.
        QTest::newRow("ready after two waits") << 2 << 3 << true;
        // Nine is more than the connection will wait for: it gives up after the fifth request.
        QTest::newRow("never ready") << 9 << 5 << false;
    }
    void notReadyIsAskedAgain()
    {
        QFETCH(int, pending);
        QFETCH(int, requests);
        QFETCH(bool, fetched);
        b->script({scriptRule({{u"calculationPending"_s, pending}})});
        await(c->refreshCalculation(2025));
        QCOMPARE(polls(), requests);
        QCOMPARE(c->calculation().has_value(), fetched);
        QVERIFY(!c->calcWorking());
        // When it gives up, the last 404 is reported like any other HMRC error, and the working
        // flag is down in both rows.
        if (!fetched)
            QCOMPARE(
                c->calcError(),
                u"HMRC has no record for this yet. Matching resource not found  (HMRC 404 · MATCHING_RESOURCE_NOT_FOUND)"_s);
    }

    void otherErrorsAreNotRepeated()
    {
        // The rule is limited to GET and to a path ending in an id, so the trigger still succeeds
        // and the 500 meets the first poll. Only a calculation that is not found yet is worth
        // asking for again.
        b->script({scriptRule(
            {{u"method"_s, u"GET"_s}, {u"path"_s, u"[0-9a-f-]{36}$"_s}, {u"status"_s, 500}})});
        await(c->refreshCalculation(2025));
        QCOMPARE(polls(), 1);
        QCOMPARE(c->calcError(),
                 u"HMRC couldn't complete retrieving the calculation.  (HMRC 500)"_s);
    }

    void failedListKeepsTheCount()
    {
        // A good run first, so that there is a count to keep.
        await(c->refreshCalculation(2025));
        QCOMPARE(c->calculationCount(), 1);
        // Only the list fails: the pattern ends at the year, so requests for a calculation by id
        // pass. The empty refresh reply brings no new token, so the 401 cannot be cured by a
        // repeat. The count stays at 1 and no error is shown, because the calculation itself
        // arrived.
        b->script(
            {scriptRule({{u"method"_s, u"GET"_s}, {u"path"_s, u"2025-26$"_s}, {u"status"_s, 401}}),
             scriptRule({{u"action"_s, u"refresh"_s}, {u"reply"_s, QJsonObject()}})});
        await(c->refreshCalculation(2025));
        QCOMPARE(c->calculationCount(), 1);
        QVERIFY(c->calculation());
        QVERIFY(!c->calcError());
    }

    void triggerRefusalIsReported()
    {
        b->script({scriptRule(
            {{u"path"_s, u"in-year$"_s},
             {u"status"_s, 403},
             {u"data"_s, QJsonObject{{u"code"_s, u"CLIENT_OR_AGENT_NOT_AUTHORISED"_s}}}})});
        await(c->refreshCalculation(2025));
        QCOMPARE(
            c->calcError(),
            u"This Government Gateway account isn't signed up to Making Tax Digital for Income Tax.  (HMRC 403 · CLIENT_OR_AGENT_NOT_AUTHORISED)"_s);
        QVERIFY(!c->calcWorking());
    }

    void checksSendNothing()
    {
        // Not a valid number, so both calculation calls stop before anything goes out. One reports
        // through calcError(), the other through actionResult().
        c->setNino(u"Q1"_s);
        await(c->refreshCalculation(2025));
        QCOMPARE(c->calcError(),
                 u"Enter your National Insurance number first (format QQ123456C)."_s);
        await(c->triggerFinalCalculation(2024));
        QCOMPARE(c->actionResult(),
                 u"Enter your National Insurance number first (format QQ123456C)."_s);
        // Disconnecting also clears the number, yet the message is about the connection: that
        // check comes before the one for the number.
        c->disconnect();
        await(c->submitFinalDeclaration(2024));
        QCOMPARE(c->actionResult(), u"Connect to HMRC first."_s);
        QVERIFY(b->requestPaths().isEmpty());
    }

    // The wait between polls is long against the test's look at them (every 50 ms), so that
    // it sees the first poll inside the wait on a busy machine too; the rest is waited out.
    void disconnectDuringAWaitDropsTheNextReply()
    {
        c->setRetryDelay(std::chrono::milliseconds(2000));
        b->script({scriptRule({{u"calculationPending"_s, 9}})});
        // The task begins to run as soon as it is called and is kept here unfinished, so the test
        // can disconnect while it waits between polls.
        QCoro::Task<> refresh = c->refreshCalculation(2025);
        QTRY_COMPARE(polls(), 1);
        c->disconnect();
        await(std::move(refresh));
        QVERIFY(!c->calcWorking());
        QVERIFY(!c->calcError());
        QVERIFY(!c->calculation());
        // Still one: after the wait no second poll was sent for the connection that had gone.
        QCOMPARE(polls(), 1);
    }

    // The two year-end steps for a year that has ended.
    void finalDeclarationInTwoSteps()
    {
        // Without a final calculation the declaration is turned down locally, and no request is
        // made.
        await(c->submitFinalDeclaration(2024));
        QCOMPARE(c->actionResult(), u"Run “Calculate final tax” first."_s);
        QVERIFY(b->requestPaths().isEmpty());

        await(c->triggerFinalCalculation(2024));
        QCOMPARE(c->actionResult(),
                 u"✓ Calculation ready. Review, then submit your final declaration."_s);
        // The id kept here is what the declaration puts into its path.
        QVERIFY(c->finalCalcId());
        QCOMPARE(c->finalCalcYear(), 2024);
        QVERIFY(!c->working());

        await(c->submitFinalDeclaration(2024));
        QCOMPARE(c->actionResult(),
                 u"✓ Final declaration submitted (204) — the tax year is filed."_s);
        // The id survives a successful declaration. That is why the second attempt below gets as
        // far as HMRC and returns with its refusal, not with the local message.
        QVERIFY(c->finalCalcId());
        QVERIFY(b->requestPaths().last().endsWith(u"/2024-25/"_s + *c->finalCalcId()
                                                  + u"/final-declaration"_s));

        // Declared already: HMRC says so.
        await(c->submitFinalDeclaration(2024));
        QVERIFY(c->actionResult()->endsWith(u"(HMRC 400 · RULE_FINAL_DECLARATION_RECEIVED)"_s));
    }

    // A calculation id belongs to the year it was made for; another year's declaration must
    // run its own final calculation first.
    void finalCalculationIdIsKeptWithItsYear()
    {
        await(c->triggerFinalCalculation(2023));
        QVERIFY(c->finalCalcId());
        // The calculation for 2023 has made requests of its own, so the test compares counts and
        // does not expect an empty list.
        const int before = int(b->requestPaths().size());
        await(c->submitFinalDeclaration(2024));
        QCOMPARE(c->actionResult(), u"Run “Calculate final tax” first."_s);
        QCOMPARE(int(b->requestPaths().size()), before);
    }

    void yearNotEndedIsReported()
    {
        // The end of the year is judged by the reply, not before sending. A refused calculation
        // must leave no id behind, or a declaration could go out on it.
        await(c->triggerFinalCalculation(2099));
        QCOMPARE(
            c->actionResult(),
            u"That tax year hasn't ended yet, so it can't be finalised. The tax year has not yet ended  (HMRC 400 · RULE_TAX_YEAR_NOT_ENDED)"_s);
        QVERIFY(!c->finalCalcId());
    }

    void aDeclarationIsSentOnce()
    {
        await(c->triggerFinalCalculation(2024));
        b->script({scriptRule(
            {{u"path"_s, u"final-declaration$"_s}, {u"delay_ms"_s, 300}, {u"status"_s, 204}})});
        QCoro::Task<> first = c->submitFinalDeclaration(2024);
        QTRY_COMPARE(b->requestPaths().filter(u"final-declaration"_s).size(), 1);
        await(c->submitFinalDeclaration(2024));
        await(std::move(first));
        QCOMPARE(b->requestPaths().filter(u"final-declaration"_s).size(), 1);
        QCOMPARE(c->actionResult(),
                 u"✓ Final declaration submitted (204) — the tax year is filed."_s);
    }

    // A declaration dropped for a new number, while a later run holds the busy flag, still
    // lets the next declaration go.
    void editedNumberDuringADeclarationFreesTheNext()
    {
        await(c->triggerFinalCalculation(2024));
        // Each delayed rule applies once, so the later run gets ordinary replies. The delays are
        // staggered: the declaration's reply, after 300 ms, lands while the header check, at 900
        // ms, still holds the busy flag.
        b->script({scriptRule({{u"path"_s, u"final-declaration$"_s},
                               {u"times"_s, 1},
                               {u"delay_ms"_s, 300},
                               {u"status"_s, 204}}),
                   scriptRule({{u"path"_s, u"/validate$"_s},
                               {u"times"_s, 1},
                               {u"delay_ms"_s, 900},
                               {u"status"_s, 200}})});
        QCoro::Task<> declaration = c->submitFinalDeclaration(2024);
        QTRY_COMPARE(b->requestPaths().filter(u"final-declaration"_s).size(), 1);
        // Changing the number drops the open declaration. The header check can start straight
        // away, although the declaration's reply is still on its way.
        c->setNino(u"BB654321C"_s);
        QCoro::Task<> check = c->validateHeaders();
        QTRY_COMPARE(b->requestPaths().filter(u"/validate"_s).size(), 1);
        await(std::move(declaration));
        await(std::move(check));
        QVERIFY(!c->working());

        await(c->triggerFinalCalculation(2024));
        await(c->submitFinalDeclaration(2024));
        const QStringList sent = b->requestPaths().filter(u"final-declaration"_s);
        // One declaration under the old number and one under the new. A mark left over from the
        // dropped one would have blocked the second.
        QCOMPARE(sent.size(), 2);
        QVERIFY(sent.last().contains(u"/BB654321C/"_s));
        QCOMPARE(c->actionResult(),
                 u"✓ Final declaration submitted (204) — the tax year is filed."_s);
    }
};

WORKLOOM_TEST_GUILESS_MAIN(TestHMRCCalculations)
#include "tst_hmrccalculations.moc"
