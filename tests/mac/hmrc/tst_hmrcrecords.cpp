/*
 * Feeds JSON replies to the HMRC record types and checks which entries survive, in what order, and
 * which fields stay empty. Obligations and calculation summaries are only read, while
 * MTDPeriodicUpdate goes both ways, to JSON and back. Reading obligations and calculations is
 * lenient: unusable parts are dropped or left empty. The update body is strict, so a missing
 * member, a wrong type or a non-finite amount rejects the whole of it.
 */
#include "TestMain.h"

#include "hmrc/HMRCRecords.h"
#include "hmrc/MTDPeriodicUpdate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

// Text that does not parse gives a null document and so an empty object. A typo in a test's JSON
// therefore shows up as missing data, not as a parse error.
QJsonObject json(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).object();
}

// Comparing in UTC keeps the expected instants the same whatever time zone the machine is set to.
QDateTime utc(const Date& date)
{
    return date.toDateTime().toUTC();
}

// Sets just some of the expenses, each to a different amount, so that members swapped in a round
// trip would be noticed. The others keep their defaults.
MTDPeriodicUpdate sampleUpdate()
{
    MTDPeriodicUpdate u;
    u.periodDates = {u"2025-04-06"_s, u"2025-07-05"_s};
    u.periodIncome = {900, 25.5};
    u.periodExpenses.costOfGoods = 1;
    u.periodExpenses.depreciation = 9;
    u.periodExpenses.otherExpenses = 10;
    return u;
}

} // namespace

// What HMRC's replies become, and the update body that goes back to HMRC.
class TestHMRCRecords : public QObject
{
    Q_OBJECT

private slots:
    void obligationsKeepGoodDetailsInStartOrder()
    {
        // Three of the five details survive. The second has no due date and the last has an
        // unreadable end date, so both are dropped. A missing status or an unreadable received
        // date does not drop a detail. Sorted by start, the result is the third, the fourth and
        // then the first.
        const QJsonObject reply = json(R"({"obligations":[
            {"obligationDetails":[
                {"periodStartDate":"2025-07-06","periodEndDate":"2025-10-05","dueDate":"2025-11-07","status":"Fulfilled","receivedDate":"2025-10-20"},
                {"periodStartDate":"2025-04-06","periodEndDate":"2025-07-05","status":"open"},
                {"periodStartDate":"2025-04-06","periodEndDate":"2025-07-05","dueDate":"2025-08-07","status":"open","receivedDate":"soon"}]},
            {"obligationDetails":[
                {"periodStartDate":"2025-04-06","periodEndDate":"2025-06-30","dueDate":"2025-08-07"},
                {"periodStartDate":"2025-01-06","periodEndDate":"not a date","dueDate":"2025-05-07"}]}]})");
        const QList<HMRCObligation> list = HMRCObligation::parse(reply);
        QCOMPARE(list.size(), 3);
        // Equal starts keep the reply's order: obligations in order, details within each.
        QCOMPARE(utc(list[0].periodEndDate),
                 QDateTime(QDate(2025, 7, 4), QTime(23, 0), QTimeZone::utc()));
        QCOMPARE(utc(list[1].periodEndDate),
                 QDateTime(QDate(2025, 6, 29), QTime(23, 0), QTimeZone::utc()));
        // The received date "soon" cannot be read, so the field stays empty while the obligation
        // itself is kept.
        QVERIFY(!list[0].receivedDate);
        QVERIFY(!list[0].isFulfilled);
        QVERIFY(list[2].isFulfilled);
        QVERIFY(list[2].receivedDate);
        // 6 April is in summer time: 23:00 UTC the day before.
        QCOMPARE(utc(list[0].periodStartDate),
                 QDateTime(QDate(2025, 4, 5), QTime(23, 0), QTimeZone::utc()));
    }

    void obligationsOfAnotherShapeAreEmpty_data()
    {
        QTest::addColumn<QByteArray>("reply");
        // Each shape breaks at a deeper level than the one before: no key, wrong container, wrong
        // element, wrong detail. All give an empty list, so a caller cannot tell them from a reply
        // without obligations.
        QTest::newRow("no obligations") << QByteArray(R"({})");
        QTest::newRow("not an array") << QByteArray(R"({"obligations":{}})");
        QTest::newRow("array of non-objects") << QByteArray(R"({"obligations":[1]})");
        QTest::newRow("details not objects")
            << QByteArray(R"({"obligations":[{"obligationDetails":[3]}]})");
    }
    void obligationsOfAnotherShapeAreEmpty()
    {
        QFETCH(QByteArray, reply);
        QVERIFY(HMRCObligation::parse(json(reply)).isEmpty());
    }

    void winterStartIsMidnightUtcAndIdsCarryFractions()
    {
        const QList<HMRCObligation> list = HMRCObligation::parse(json(
            R"({"obligations":[{"obligationDetails":[{"periodStartDate":"2025-01-06","periodEndDate":"2025-04-05","dueDate":"2025-05-07"}]}]})"));
        QCOMPARE(list.size(), 1);
        QCOMPARE(utc(list[0].periodStartDate),
                 QDateTime(QDate(2025, 1, 6), QTime(0, 0), QTimeZone::utc()));
        // The id joins start and end in Unix seconds, and whole numbers keep their ".0". The end,
        // 5 April, is in summer time: midnight UTC would be 1743811200, and one hour less gives
        // 1743807600.
        QCOMPARE(list[0].id(), u"1736121600.0-1743807600.0"_s);
        QCOMPARE(hmrcShortestDecimal(1.5), u"1.5"_s);
    }

    void calculationSummaryPicksTheFiguresNearestTheTop()
    {
        // The same keys occur at several depths. The tax figure is 1234.5 at the second level and
        // 99 at the fourth, and the shallower one must win. A depth-first search in key order
        // would enter "deep" before "metadata" and return "x" as the timestamp.
        const QJsonObject doc = json(R"({
            "metadata": {"calculationTimestamp": "2026-03-01T10:00:00.000Z"},
            "deep": {"a": {"b": {"totalIncomeTaxAndNicsDue": 99, "calculationTimestamp": "x"}}},
            "calculation": {"totalIncomeTaxAndNicsDue": 1234.5, "periodTo": "2026-01-05",
                            "inner": {"taxableIncome": 4000}},
            "totalIncomeReceived": 0})");
        const HMRCCalculationSummary s = HMRCCalculationSummary::parse(u"c1"_s, doc);
        QCOMPARE(s.calculationId, u"c1"_s);
        QCOMPARE(s.timestamp, u"2026-03-01T10:00:00.000Z"_s);
        QCOMPARE(s.informationUpToDate, u"2026-01-05"_s);
        QCOMPARE(s.totalIncomeTaxAndNicsDue, 1234.5);
        // There is no totalTaxableIncome in the document, so taxableIncome is used, even though it
        // lies three levels down.
        QCOMPARE(s.totalTaxableIncome, 4000.0);
        // A zero from HMRC is a figure and must not turn into an empty field.
        QCOMPARE(s.totalIncomeReceived, 0.0);
    }

    void calculationFiguresOfTheWrongKindAreEmpty()
    {
        const HMRCCalculationSummary s = HMRCCalculationSummary::parse(
            u"c2"_s,
            json(
                R"({"totalTaxableIncome":"12","taxableIncome":5,"totalIncomeReceived":"0","x":{"totalIncomeTaxAndNicsDue":null}})"));
        // Found but not a number: no fallback to taxableIncome.
        QVERIFY(!s.totalTaxableIncome);
        QVERIFY(!s.totalIncomeReceived);
        QVERIFY(!s.totalIncomeTaxAndNicsDue);
        QVERIFY(!s.timestamp);
        // A key holding null is found, which differs from a key that is absent. The summary relies
        // on that difference to decide whether to try the fallback key.
        QCOMPARE(
            HMRCCalculationSummary::deepFind(json(R"({"x":{"totalIncomeTaxAndNicsDue":null}})"),
                                             u"totalIncomeTaxAndNicsDue"_s),
            std::optional<QJsonValue>(QJsonValue::Null));
    }

    void periodIdentityAndEquality()
    {
        MTDPeriod a{
            3, Date::fromUnixSeconds(1.5), Date::fromUnixSeconds(10), Date::fromUnixSeconds(20), {},
            {}};
        QCOMPARE(a.id(), u"3-1.5"_s);
        a.start = Date::fromUnixSeconds(90);
        // The id is built from the number and the start, so moving the start makes it another
        // period.
        QCOMPARE(a.id(), u"3-90.0"_s);
        // Changing the due date leaves the id alone but breaks equality, so equal ids do not mean
        // that the contents are unchanged.
        MTDPeriod b = a;
        b.due = Date::fromUnixSeconds(21);
        QCOMPARE(a.id(), b.id());
        QVERIFY(a != b);
        b = a;
        // The field was left empty in a, and empty is not equal to false.
        b.hmrcFulfilled = false;
        QVERIFY(a != b);
    }

    void updateBodyHoldsEveryMember()
    {
        MTDPeriodicUpdate zero;
        zero.periodDates = {u"2025/04/06"_s, u"2025-07-05"_s};
        const QJsonObject body = *zero.toJson();
        // Zero amounts are written out, not skipped, which is why a default update still has all
        // its members.
        QCOMPARE(body.value(u"periodExpenses").toObject().size(), 10);
        QCOMPARE(body.value(u"periodIncome").toObject().size(), 2);
        for (const QJsonValue& v : body.value(u"periodExpenses").toObject())
            QCOMPARE(v.toDouble(), 0.0);
        QCOMPARE(zero.expenseLines().size(), 10);
        // The positions are checked along with the labels, so reordering the lines fails here too.
        QCOMPARE(zero.expenseLines().at(2).first, u"Premises running costs"_s);
        QCOMPARE(zero.expenseLines().at(4).first, u"Admin (phone, office, stationery)"_s);
        QCOMPARE(zero.expenseLines().at(7).first, u"Finance and bank charges"_s);
        // The slash of a date text is written as it is.
        QVERIFY(zero.prettyJSON().contains(u"\"2025/04/06\""_s));
        QVERIFY(zero.prettyJSON().contains(u'\n'));
        // Read back as the same update.
        const MTDPeriodicUpdate sample = sampleUpdate();
        // The round trip goes through the printed text, so number formatting such as 25.5 is
        // covered as well as the member names.
        QCOMPARE(MTDPeriodicUpdate::fromJson(
                     QJsonDocument::fromJson(sample.prettyJSON().toUtf8()).object()),
                 std::optional<MTDPeriodicUpdate>(sample));
    }

    void nonFiniteAmountsCannotBeWritten_data()
    {
        QTest::addColumn<double>("amount");
        // JSON has no notation for these values, so a body holding one could not carry the amount.
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
    }
    void nonFiniteAmountsCannotBeWritten()
    {
        QFETCH(double, amount);
        MTDPeriodicUpdate u = sampleUpdate();
        // One bad amount among good ones is enough: toJson() gives nothing at all, and
        // prettyJSON() falls back to an empty object.
        u.periodExpenses.adminCosts = amount;
        QVERIFY(!u.toJson());
        QCOMPARE(u.prettyJSON(), u"{}"_s);
    }

    void decodingNeedsEveryMember()
    {
        // Unknown members are ignored, so the addition still decodes. The same body then fails
        // once a single expense is gone.
        QJsonObject body = *sampleUpdate().toJson();
        body.insert(u"extra"_s, 1);
        QVERIFY(MTDPeriodicUpdate::fromJson(body));
        QJsonObject expenses = body.value(u"periodExpenses").toObject();
        expenses.remove(u"depreciation"_s);
        // value() returned a copy, so the shortened object has to be put back into the body.
        body.insert(u"periodExpenses"_s, expenses);
        QVERIFY(!MTDPeriodicUpdate::fromJson(body));
        QJsonObject wrongType = *sampleUpdate().toJson();
        // Both members are there, but turnover is the text "9", and text is not converted to a
        // number.
        wrongType.insert(u"periodIncome"_s, QJsonObject{{u"turnover"_s, u"9"_s}, {u"other"_s, 0}});
        QVERIFY(!MTDPeriodicUpdate::fromJson(wrongType));
    }
};

WORKLOOM_TEST_APPLESS_MAIN(TestHMRCRecords)
#include "tst_hmrcrecords.moc"
