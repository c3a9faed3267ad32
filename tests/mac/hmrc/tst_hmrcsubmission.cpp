/*
 * Runs an HMRCConnection against a local scripted backend and checks three things after each
 * action: the text it leaves, its working state and the requests it sent. Every test starts from a
 * fresh, fully connected backend built in init(). A test that needs an unusual answer gives rules
 * to b->script() first, then awaits the action on c, then compares. The recorded request paths are
 * the evidence that a refused or dropped action sent no update, so tests look at them as well as
 * at the message. Tests about overlapping actions start a task, act while a scripted delay holds
 * the reply, and await the task afterwards.
 */
#include "TestMain.h"

#include "HMRCTestBackend.h"

using namespace Qt::StringLiterals;

namespace {

// The type is passed through exactly as given, so a row can also supply one whose capitals differ
// from the form the lookup expects.
QJsonObject business(const QString& type, const QString& id)
{
    return {{u"typeOfBusiness"_s, type}, {u"businessId"_s, id}};
}

MTDPeriodicUpdate firstQuarter()
{
    MTDPeriodicUpdate u;
    u.periodDates = {u"2025-04-06"_s, u"2025-07-05"_s};
    u.periodIncome = {900, 0};
    u.periodExpenses.adminCosts = 100;
    u.periodExpenses.otherExpenses = 50.5;
    return u;
}

// The last part is the tax year of firstQuarter(), whose start of 2025-04-06 falls in 2025-26. The
// paths are kept without a method because the update and its read-back use the same one, once with
// PUT and once with GET.
const QString cumulativePath =
    u"/individuals/business/self-employment/AA123456A/XAIS12345678901/cumulative/2025-26"_s;
const QString listPath = u"/individuals/business/details/AA123456A/list"_s;
const QString detailPath = u"/individuals/business/details/AA123456A/XAIS12345678901"_s;

} // namespace

// The business lookup, the update periods and the cumulative quarterly update.
class TestHMRCSubmission : public QObject
{
    Q_OBJECT

    std::unique_ptr<HMRCTestBackend> b;
    // Borrowed from b, which owns the connection. It is valid only between init() and cleanup().
    HMRCConnection* c = nullptr;

    // Takes the task by value, so a test can start an action, do something while it runs, and then
    // move the task in here to wait for its end.
    static void await(QCoro::Task<> task) { HMRCTestBackend::await(std::move(task)); }
    // Recorded entries have the form "PUT /path". QStringList::filter keeps entries that contain
    // the text, and the trailing space ties the match to the method.
    QStringList puts() const { return b->requestPaths().filter(u"PUT "_s); }

private slots:
    // The expected texts hold grouped amounts such as £1,000.00, which must not vary with the
    // locale of the machine running the tests.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }
    void init()
    {
        // Rebuilt for each test, so rules, recorded requests and loaded periods never leak from
        // one test into the next. Connecting adds nothing to requestPaths(), which is why tests
        // can count from zero, but it does appear in calls().
        b = std::make_unique<HMRCTestBackend>();
        QVERIFY(b->start());
        QVERIFY(b->connectFully());
        c = b->connection.get();
    }
    void cleanup()
    {
        // Cleared before the reset below destroys the connection it points to.
        c = nullptr;
        b.reset();
    }

    void businessLookupFindsTheSelfEmployment()
    {
        await(c->fetchBusinesses());
        QCOMPARE(c->actionResult(), u"✓ Found self-employment business XAIS12345678901."_s);
        QCOMPARE(c->seBusinessCount(), 1);
        QCOMPARE(c->accountingType(), u"CASH"_s);
        QCOMPARE(c->quarterlyPeriodType(), u"standard"_s);
        QVERIFY(!c->working());
        // The order is fixed by the data: the detail path contains the business id, which is known
        // only from the answer to the list.
        QCOMPARE(b->requestPaths(), QStringList({u"GET "_s + listPath, u"GET "_s + detailPath}));
    }

    // Only entries whose type is exactly "self-employment" are counted. The first row lists three
    // businesses, of which two count, and the text names the first of those. "Self-Employment"
    // counts as none, so the comparison is case-sensitive.
    void businessLists_data()
    {
        QTest::addColumn<QJsonArray>("list");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("two and a property")
            << QJsonArray{business(u"self-employment"_s, u"XAIS12345678901"_s),
                          business(u"uk-property"_s, u"P1"_s),
                          business(u"self-employment"_s, u"XAIS2"_s)}
            << 2
            << u"✓ Found self-employment business XAIS12345678901. HMRC lists 2 self-employments for you — Workloom currently files for this one only."_s;
        const QString none =
            u"Connected, but HMRC has no self-employment business on this account — there's nothing to send quarterly updates for."_s;
        QTest::newRow("property only")
            << QJsonArray{business(u"uk-property"_s, u"P1"_s)} << 0 << none;
        QTest::newRow("capitals differ")
            << QJsonArray{business(u"Self-Employment"_s, u"X1"_s)} << 0 << none;
    }
    void businessLists()
    {
        QFETCH(QJsonArray, list);
        QFETCH(int, count);
        QFETCH(QString, text);
        b->script({scriptRule({{u"businesses"_s, list}})});
        await(c->fetchBusinesses());
        QCOMPARE(c->seBusinessCount(), count);
        QCOMPARE(c->actionResult(), text);
        QCOMPARE(c->businessId().has_value(), count > 0);
        // A detail is asked for only when a business was found.
        QCOMPARE(b->requestPaths().size(), count > 0 ? 2 : 1);
    }

    // Each row is the answer to a second detail request, after a first one gave CASH and standard.
    // An answer with only cashOrAccruals supplies the basis from that field. Without either basis
    // field the basis becomes empty, and an empty quarterlyTypeChoice object empties the period
    // type too. A 404 leaves both earlier values in place even though it carries data.
    void businessDetails_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<std::optional<QString>>("basis");
        QTest::addColumn<std::optional<QString>>("periods");
        const QJsonObject ok{{u"status"_s, 200}};
        QJsonObject older = ok;
        older.insert(u"data"_s, QJsonObject{{u"cashOrAccruals"_s, u"accruals"_s}});
        QTest::newRow("older field") << older << std::optional<QString>(u"accruals"_s)
                                     << std::optional<QString>(u"standard"_s);
        QJsonObject neither = ok;
        neither.insert(u"data"_s, QJsonObject{{u"quarterlyTypeChoice"_s, QJsonObject()}});
        QTest::newRow("neither") << neither << std::optional<QString>() << std::optional<QString>();
        QTest::newRow("404 changes nothing")
            << QJsonObject{{u"status"_s, 404},
                           {u"data"_s, QJsonObject{{u"accountingType"_s, u"X"_s}}}}
            << std::optional<QString>(u"CASH"_s) << std::optional<QString>(u"standard"_s);
    }
    void businessDetails()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(std::optional<QString>, basis);
        QFETCH(std::optional<QString>, periods);
        await(c->fetchBusinesses()); // the stand-in's own detail first
        QJsonObject scripted = answer;
        // The pattern is anchored at its end, so it matches the detail path, which ends with the
        // id, and leaves the list request to its ordinary answer.
        scripted.insert(u"path"_s, u"XAIS12345678901$"_s);
        b->script({scripted});
        await(c->fetchBusinesses());
        QCOMPARE(c->accountingType(), basis);
        QCOMPARE(c->quarterlyPeriodType(), periods);
        QCOMPARE(c->actionResult(), u"✓ Found self-employment business XAIS12345678901."_s);
        QVERIFY(!c->working());
    }

    void lookupChecksSendNothing()
    {
        // One digit short: two letters, five digits and a letter, where the format needs six
        // digits.
        c->setNino(u"AB12345C"_s);
        await(c->fetchBusinesses());
        QCOMPARE(c->actionResult(),
                 u"Enter your National Insurance number first (format QQ123456C)."_s);
        await(c->submit(firstQuarter()));
        QCOMPARE(c->actionResult(),
                 u"Enter your National Insurance number first (format QQ123456C)."_s);
        // Unlike the lookup and the submission, loading the periods with an unusable number
        // reports no error of its own. It simply sends nothing.
        await(c->fetchObligations(2025));
        QVERIFY(!c->obligationsError());
        QVERIFY(b->requestPaths().isEmpty());
    }

    // Follows the three outcomes of loading a year. The year 2025 stands for 2025-04-06 to
    // 2026-04-05, as the query shows. An empty list still records the year but sets an error text,
    // while a 403 clears the year, so obligationsYear() alone doesn't say that periods exist.
    void obligationsOfTheYear()
    {
        await(c->fetchObligations(2025));
        QCOMPARE(c->obligations().size(), 4);
        QCOMPARE(c->obligationsYear(), 2025);
        QVERIFY(!c->obligationsError());
        QVERIFY(b->requestPaths().last().endsWith(
            u"/obligations/details/AA123456A/income-and-expenditure?typeOfBusiness=self-employment&businessId=XAIS12345678901&fromDate=2025-04-06&toDate=2026-04-05"_s));

        // A rule's path is matched without the method. That is why the pattern can start with
        // /obligations although the recorded entry starts with GET.
        b->script({scriptRule({{u"path"_s, u"^/obligations"_s},
                               {u"status"_s, 200},
                               {u"data"_s, QJsonObject{{u"obligations"_s, QJsonArray()}}}})});
        await(c->fetchObligations(2026));
        QVERIFY(c->obligations().isEmpty());
        QCOMPARE(c->obligationsYear(), 2026);
        QCOMPARE(c->obligationsError(), u"HMRC returned no update periods for this year."_s);

        b->script({scriptRule(
            {{u"path"_s, u"^/obligations"_s},
             {u"status"_s, 403},
             {u"data"_s, QJsonObject{{u"code"_s, u"CLIENT_OR_AGENT_NOT_AUTHORISED"_s}}}})});
        await(c->fetchObligations(2025));
        QVERIFY(!c->obligationsYear());
        QCOMPARE(
            c->obligationsError(),
            u"This Government Gateway account isn't signed up to Making Tax Digital for Income Tax.  (HMRC 403 · CLIENT_OR_AGENT_NOT_AUTHORISED)"_s);
    }

    // Periods can't be asked for without a business id, so the lookup's own message has to turn up
    // in obligationsError(), where a caller that only loads periods will look for it.
    void obligationsWithoutABusinessSayWhy()
    {
        b->script({scriptRule({{u"businesses"_s, QJsonArray()}})});
        await(c->fetchObligations(2025));
        QCOMPARE(
            c->obligationsError(),
            u"Connected, but HMRC has no self-employment business on this account — there's nothing to send quarterly updates for."_s);
    }

    void disconnectDuringLookupDropsTheReply()
    {
        // The delay keeps the list reply outstanding while the test disconnects. The scripted list
        // is empty on purpose: if the late reply were still handled it would leave the "no
        // self-employment business" text, and the last check would catch it.
        b->script({scriptRule({{u"path"_s, u"list$"_s},
                               {u"delay_ms"_s, 300},
                               {u"status"_s, 200},
                               {u"data"_s, QJsonObject{{u"listOfBusinesses"_s, QJsonArray()}}}})});
        // A QCoro task runs at once up to its first suspension, so working() is already true on
        // the next line without an await.
        QCoro::Task<> lookup = c->fetchBusinesses();
        QVERIFY(c->working());
        c->disconnect();
        await(std::move(lookup));
        QVERIFY(!c->working());
        QVERIFY(!c->actionResult());
    }

    // The full submission: lookup, periods, the PUT, the read-back and the refreshed periods.
    void submissionIsSentAndReadBack()
    {
        await(c->submit(firstQuarter()));
        QCOMPARE(
            c->actionResult(),
            u"✓ Submitted — HMRC's record now shows income £900.00 · expenses £150.50 for the year to date."_s);
        QVERIFY(!c->working());
        // The six entries are, from index 0: business list, business detail, periods, PUT,
        // read-back, and periods again. The second load of the periods is what lets the first one
        // show as fulfilled below.
        const QStringList paths = b->requestPaths();
        QCOMPARE(paths.size(), 6);
        QCOMPARE(paths[3], u"PUT "_s + cumulativePath);
        QCOMPARE(paths[4], u"GET "_s + cumulativePath);
        QVERIFY(paths[5].startsWith(u"GET /obligations/"_s));
        QVERIFY(c->obligations().first().isFulfilled);
        // The body is the update's JSON, unchanged.
        const QJsonObject put = b->calls().at(4);
        // calls() also holds the token exchange made while connecting, so the PUT at paths[3] is
        // at calls()[4]. Parsing the recorded body back and comparing whole updates covers every
        // field at once.
        QCOMPARE(MTDPeriodicUpdate::fromJson(put.value(u"body").toObject()),
                 std::optional<MTDPeriodicUpdate>(firstQuarter()));
        QCOMPARE(put.value(u"accept").toString(), u"application/vnd.hmrc.5.0+json"_s);
    }

    void periodsAlreadyLoadedAreUsed()
    {
        await(c->fetchObligations(2025));
        // Marks where the submission's own requests begin, so those of the explicit load are left
        // out of the checks. With the periods already known, the PUT must be the very first
        // request after this point.
        const int before = int(b->requestPaths().size());
        await(c->submit(firstQuarter()));
        const QStringList paths = b->requestPaths().mid(before);
        QCOMPARE(paths.filter(u"/obligations/"_s).size(), 1); // only the refresh after it
        QCOMPARE(paths.first(), u"PUT "_s + cumulativePath);
    }

    // Each row must be refused for one reason only. Rows about the business or the dates therefore
    // use the harmless amount 1.0, and rows about the amount use dates that match a period.
    void refusedUpdatesSendNothing_data()
    {
        QTest::addColumn<QJsonArray>("script");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<double>("admin");
        QTest::addColumn<QString>("text");
        const QJsonObject se = business(u"self-employment"_s, u"XAIS12345678901"_s);
        QTest::newRow("three businesses")
            << QJsonArray{scriptRule({{u"businesses"_s, QJsonArray{se, se, se}}})}
            << u"2025-04-06"_s << u"2025-07-05"_s << 1.0
            << u"HMRC lists 3 self-employment businesses for you. This version of Workloom supports one, so nothing was sent."_s;
        QTest::newRow("accruals")
            << QJsonArray{scriptRule({{u"accountingType"_s, u"ACCRUALS"_s}})} << u"2025-04-06"_s
            << u"2025-07-05"_s << 1.0
            << u"HMRC holds this business as accruals accounting, which Workloom doesn't support. Update your accounting type with HMRC before sending cash-basis updates."_s;
        QTest::newRow("no basis")
            << QJsonArray{scriptRule({{u"accountingType"_s, QString()}})} << u"2025-04-06"_s
            << u"2025-07-05"_s << 1.0
            << u"Workloom couldn't confirm your accounting basis with HMRC, so nothing was sent. Check your business and try again."_s;
        // The month and day lack their leading zeros, so no tax year can be taken from this start
        // date and the refusal has a text of its own.
        QTest::newRow("no tax year")
            << QJsonArray() << u"2025-4-6"_s << u"2025-07-05"_s << 1.0
            << u"Workloom couldn't verify the update's tax year, so nothing was sent."_s;
        const QString noMatch =
            u"Workloom couldn't match these dates to an HMRC update period, so nothing was sent. Refresh your update periods and try again."_s;
        QTest::newRow("end a day off")
            << QJsonArray() << u"2025-04-06"_s << u"2025-07-04"_s << 1.0 << noMatch;
        QTest::newRow("periods failed")
            << QJsonArray{scriptRule({{u"path"_s, u"^/obligations"_s}, {u"status"_s, 500}})}
            << u"2025-04-06"_s << u"2025-07-05"_s << 1.0 << noMatch;
        // Covers a value that is not a number, an infinite one and one that is finite but too
        // large: 1e12 is £1,000 billion, ten times the limit named in the text.
        const QString bad =
            u"Workloom couldn't send these figures — every amount must be a number under £100 billion, so nothing was sent."_s;
        QTest::newRow("nan") << QJsonArray() << u"2025-04-06"_s << u"2025-07-05"_s
                             << std::numeric_limits<double>::quiet_NaN() << bad;
        QTest::newRow("infinite") << QJsonArray() << u"2025-04-06"_s << u"2025-07-05"_s
                                  << -std::numeric_limits<double>::infinity() << bad;
        QTest::newRow("absurd") << QJsonArray() << u"2025-04-06"_s << u"2025-07-05"_s << 1e12
                                << bad;
    }
    void refusedUpdatesSendNothing()
    {
        QFETCH(QJsonArray, script);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(double, admin);
        QFETCH(QString, text);
        b->script(script);
        MTDPeriodicUpdate update = firstQuarter();
        update.periodDates = {start, end};
        update.periodExpenses.adminCosts = admin;
        await(c->submit(update));
        QCOMPARE(c->actionResult(), text);
        QVERIFY(!c->working());
        QVERIFY(puts().isEmpty());
        // Amounts are checked before anything is sent. The other refusals depend on what HMRC
        // answers about the business or its periods, so they may leave GET requests behind, though
        // never a PUT.
        if (text.startsWith(u"Workloom couldn't send these figures"_s))
            QVERIFY(b->requestPaths().isEmpty()); // not even the business lookup
    }

    // Periods kept after a failed reload are good enough to show but not to submit against. All
    // four are still there, yet the recorded failure makes the submission refuse.
    void laterFailedPeriodsRefuseTheUpdate()
    {
        await(c->fetchObligations(2025));
        // HMRC's 401 and a refused refresh: a failure, so the periods stay.
        b->script({scriptRule({{u"path"_s, u"^/obligations"_s}, {u"status"_s, 401}}),
                   scriptRule({{u"action"_s, u"refresh"_s}, {u"reply"_s, QJsonObject()}})});
        await(c->fetchObligations(2025)); // fails: the periods stay, with the error
        QCOMPARE(c->obligations().size(), 4);
        QCOMPARE(c->obligationsError(), u"Your HMRC session has expired — please reconnect."_s);
        // Withdraws the scripted failures, so the refusal below has to come from the state the
        // failed load left behind.
        b->script({});
        await(c->submit(firstQuarter()));
        QCOMPARE(
            c->actionResult(),
            u"Workloom couldn't match these dates to an HMRC update period, so nothing was sent. Refresh your update periods and try again."_s);
        QVERIFY(puts().isEmpty());
    }

    void hmrcRefusalIsReported()
    {
        // Matches on the method alone, so the lookup and the periods before it get their ordinary
        // answers and only the update is refused.
        b->script({scriptRule(
            {{u"method"_s, u"PUT"_s},
             {u"status"_s, 400},
             {u"data"_s, QJsonObject{{u"code"_s, u"RULE_INCORRECT_OR_EMPTY_BODY_SUBMITTED"_s}}}})});
        await(c->submit(firstQuarter()));
        QCOMPARE(
            c->actionResult(),
            u"The update had nothing HMRC could accept — add income or expenses first.  (HMRC 400 · RULE_INCORRECT_OR_EMPTY_BODY_SUBMITTED)"_s);
        QVERIFY(!c->working());
    }

    // The text adds up the numbers of each section and leaves out a section that is absent. In the
    // expenses row 1000 counts and the string "x" is skipped, which gives £1,000.00.
    void readBackTexts_data()
    {
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<QString>("text");
        QTest::newRow("neither")
            << QJsonObject() << u"✓ Submitted — HMRC's record now shows for the year to date."_s;
        QTest::newRow("expenses only")
            << QJsonObject{{u"periodExpenses"_s, QJsonObject{{u"a"_s, 1000}, {u"b"_s, u"x"_s}}}}
            << u"✓ Submitted — HMRC's record now shows expenses £1,000.00 for the year to date."_s;
        QTest::newRow("income only")
            << QJsonObject{{u"periodIncome"_s, QJsonObject{{u"turnover"_s, 12.5}}}}
            << u"✓ Submitted — HMRC's record now shows income £12.50 for the year to date."_s;
    }
    void readBackTexts()
    {
        QFETCH(QJsonObject, data);
        QFETCH(QString, text);
        // The method is needed in this rule because the PUT goes to the same path and must still
        // be answered as usual.
        b->script({scriptRule({{u"method"_s, u"GET"_s},
                               {u"path"_s, u"/cumulative/"_s},
                               {u"status"_s, 200},
                               {u"data"_s, data}})});
        await(c->submit(firstQuarter()));
        QCOMPARE(c->actionResult(), text);
    }

    // Once the PUT is accepted the update counts as submitted. A read-back that fails only costs
    // the figures, so the plain 204 text stays and no error replaces it.
    void failedReadBackKeepsTheSubmittedText()
    {
        b->script({scriptRule(
            {{u"method"_s, u"GET"_s}, {u"path"_s, u"/cumulative/"_s}, {u"status"_s, 404}})});
        await(c->submit(firstQuarter()));
        QCOMPARE(c->actionResult(), u"✓ Submitted to HMRC (204)."_s);
    }

    // A second click while the first submission runs sends nothing, even after the nested
    // business lookup has finished.
    void aSubmissionIsSentOnce()
    {
        b->script(
            {scriptRule({{u"method"_s, u"PUT"_s}, {u"delay_ms"_s, 300}, {u"status"_s, 204}})});
        QCoro::Task<> first = c->submit(firstQuarter());
        // Waits until the PUT is on record, which is after the nested lookup and the loading of
        // the periods. From here the first submission is held only by the scripted delay.
        QTRY_COMPARE(puts().size(), 1);
        QVERIFY(c->working());
        await(c->submit(firstQuarter()));
        await(std::move(first));
        QCOMPARE(puts().size(), 1);
        QVERIFY(!c->working());
        // Once it has ended, a new submission goes.
        await(c->submit(firstQuarter()));
        QCOMPARE(puts().size(), 2);
    }

    // A number edited during the business lookup drops the submission and the lookup it runs;
    // neither leaves the submission blocked or its message behind.
    void editedNumberDuringTheLookupFreesTheSubmission()
    {
        const QString nino = u"BB654321C"_s;
        // The rule applies once, so only the first lookup is slow. The submission made later with
        // the new number gets the ordinary answers.
        b->script({scriptRule(
            {{u"path"_s, u"list$"_s},
             {u"times"_s, 1},
             {u"delay_ms"_s, 300},
             {u"status"_s, 200},
             {u"data"_s, QJsonObject{{u"listOfBusinesses"_s,
                                      QJsonArray{business(u"self-employment"_s,
                                                          HMRCTestBackend::businessId)}}}}})});
        QCoro::Task<> first = c->submit(firstQuarter());
        QTRY_COMPARE(b->requestPaths(), QStringList{u"GET "_s + listPath});
        QCOMPARE(c->actionResult(), u"Looking up your business…"_s);
        // Changing the number clears the progress message at once, before the delayed list reply
        // arrives. When it does arrive, no detail request may follow, hence the single recorded
        // path.
        c->setNino(nino);
        QVERIFY(!c->actionResult());
        await(std::move(first));
        QVERIFY(!c->working());
        QVERIFY(!c->actionResult());
        QCOMPARE(b->requestPaths().size(), 1);

        await(c->submit(firstQuarter()));
        QVERIFY(!c->working());
        QCOMPARE(
            c->actionResult(),
            u"✓ Submitted — HMRC's record now shows income £900.00 · expenses £150.50 for the year to date."_s);
        // QString::replace changes the string in place, so it works on a copy of the constant. The
        // path must carry the new number, showing that nothing of the abandoned attempt was
        // reused.
        QCOMPARE(
            puts(),
            QStringList{u"PUT "_s + QString(cumulativePath).replace(HMRCTestBackend::nino, nino)});
    }

    void disconnectDuringSubmissionDropsTheReply()
    {
        b->script(
            {scriptRule({{u"method"_s, u"PUT"_s}, {u"delay_ms"_s, 300}, {u"status"_s, 204}})});
        QCoro::Task<> sending = c->submit(firstQuarter());
        QTRY_COMPARE(puts().size(), 1);
        c->disconnect();
        await(std::move(sending));
        QVERIFY(!c->actionResult());
        QVERIFY(!c->working());
        // The PUT has already gone and can't be recalled, but no read-back may follow. This prefix
        // matches only the read-back, since the lookup's own requests go to
        // /individuals/business/details.
        QVERIFY(b->requestPaths().filter(u"GET /individuals/business/self-employment"_s).isEmpty());
    }
};

// Nothing here needs a window, so no GUI application is created. The .moc include below is
// required because the Q_OBJECT class is defined in this source file.
WORKLOOM_TEST_GUILESS_MAIN(TestHMRCSubmission)
#include "tst_hmrcsubmission.moc"
