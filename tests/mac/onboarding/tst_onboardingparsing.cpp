/*
 * Checks the plain text functions behind the onboarding, row by row and without a view, model or
 * store. Each _data function fills a table, and the test of the same name runs once per row and
 * compares one return value with the expected column. The rows for parseMoney() and isZeroAnswer()
 * belong together: the first reports zero as no amount, so the second has to recognise it. The
 * only shared state touched is the default locale, which money() changes and puts back.
 */
#include "TestMain.h"

#include "onboarding/OnboardingParsing.h"
#include "onboarding/OnboardingText.h"

#include <QLocale>
#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

// QTest keeps row values in QMetaType storage, so the optional has to be known there to serve as a
// column.
Q_DECLARE_METATYPE(std::optional<double>)

// The onboarding's readings of free-text answers, its money texts and its summary.
class TestOnboardingParsing : public QObject
{
    Q_OBJECT

private slots:
    // With the second column true, a number without a unit below 1000 means thousands: 40 gives
    // 40000 and 999 gives 999000, but 1000 stays 1000. With it false, 40 stays 40.
    void parseMoney_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("bareIsThousands");
        QTest::addColumn<std::optional<double>>("expected");
        const std::optional<double> none;
        // The parameter type turns a literal such as 40000 into an optional. Streamed directly it
        // would be an int, and QTest insists on the column's exact type.
        auto row = [](const char* name, const QString& text, bool bare, std::optional<double> e) {
            QTest::newRow(name) << text << bare << e;
        };
        row("k", u"40k"_s, true, 40000);
        row("spaced capital K", u"40 K"_s, true, 40000);
        row("grand", u"40 grand"_s, true, 40000);
        row("grouped", u"45,000"_s, true, 45000);
        row("decimal k", u"45.5k"_s, true, 45500);
        row("m", u"1.2m"_s, true, 1200000);
        row("mil", u"1.2 mil"_s, true, 1200000);
        row("million", u"1.2 million"_s, true, 1200000);
        row("bare under 1000 is thousands", u"40"_s, true, 40000);
        row("999", u"999"_s, true, 999000);
        row("1000 stays", u"1000"_s, true, 1000);
        row("2500 stays", u"2500"_s, true, 2500);
        row("about 40", u"about 40"_s, true, 40000);
        row("pound bare", u"£40"_s, false, 40);
        row("pound with k", u"£40k"_s, false, 40000);
        // A number with a unit wins over one without, whatever their sizes: in the next row "40k"
        // gives 40000 although a bare 100 would count as 100000. Among bare numbers the largest
        // wins, so "2 kids and 50" gives 50000.
        row("unit beats bare", u"between 40 and 50k"_s, true, 50000);
        row("unit beats larger bare", u"40k, maybe 100"_s, true, 40000);
        row("largest bare", u"2 kids and 50"_s, true, 50000);
        // The m counts as millions only when it does not begin a longer word, so this is a bare 5
        // read as 5000.
        row("months is no unit", u"5 months"_s, true, 5000);
        row("kg is no unit", u"40kg"_s, true, 40000);
        // Zero gives no value here, not 0.
        row("zero", u"0"_s, true, none);
        row("pound zero", u"£0"_s, false, none);
        row("words only", u"nothing"_s, true, none);
        row("no digits", u"quite a lot"_s, true, none);
        // Rounding comes after the unit is applied: 1.23456 * 1000 = 1234.56 gives 1235.
        row("rounded", u"1.23456k"_s, true, 1235);
        // Rounding to the even neighbour would give 2 here.
        row("half away from zero", u"2.5"_s, false, 3);
        // The rounded value decides: 0.4 becomes 0 and so no amount, while 0.5 becomes 1 and
        // counts.
        row("under a pound is no amount", u"£0.4"_s, false, none);
        row("a tenth is no amount", u"£0.1"_s, false, none);
        row("a half rounds up to a pound", u"£0.5"_s, false, 1);
        row("Arabic-Indic digits are no number", u"\u0664\u0660k"_s, true, none);
        // 400 nines exceed the largest double, about 1.8e308, and have to give no value instead of
        // infinity.
        row("digits past any double", QString(400, u'9') + u'k', true, none);
    }

    void parseMoney()
    {
        QFETCH(QString, text);
        QFETCH(bool, bareIsThousands);
        QFETCH(std::optional<double>, expected);
        QCOMPARE(OnboardingParsing::parseMoney(text, bareIsThousands), expected);
    }

    // Phrases match anywhere in the answer and in any case, but the figure has to be the whole
    // answer, with or without the pound sign. That is why "00" and "£0k" are refused.
    void isZeroAnswer_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("zero");
        QTest::newRow("0") << u"0"_s << true;
        QTest::newRow("£0") << u"£0"_s << true;
        QTest::newRow("Zero") << u"Zero"_s << true;
        QTest::newRow("Nothing yet") << u"Nothing yet"_s << true;
        QTest::newRow("not earning") << u"I'm not earning"_s << true;
        QTest::newRow("just starting") << u"Just starting out"_s << true;
        // parseMoney() alone would find 40000 in such a text, so the two functions can disagree
        // about the same answer.
        QTest::newRow("phrase beats a number") << u"none of it steady, maybe 40k"_s << true;
        QTest::newRow("20") << u"20"_s << false;
        QTest::newRow("00 is not the bare zero") << u"00"_s << false;
        QTest::newRow("£0k is not the bare zero") << u"£0k"_s << false;
    }

    void isZeroAnswer()
    {
        QFETCH(QString, text);
        QFETCH(bool, zero);
        QCOMPARE(OnboardingParsing::isZeroAnswer(text), zero);
    }

    // Amounts below 1000 are written out. From 1000 on they are divided by 1000, with a decimal
    // only where needed: 45000 gives 45k and 45500 gives 45.5k. There is no step for millions, so
    // 1200000 gives 1200k.
    void money_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0") << 0.0 << u"£"_s << u"£0"_s;
        QTest::newRow("999") << 999.0 << u"£"_s << u"£999"_s;
        QTest::newRow("1000") << 1000.0 << u"£"_s << u"£1k"_s;
        QTest::newRow("45000") << 45000.0 << u"£"_s << u"£45k"_s;
        QTest::newRow("45500") << 45500.0 << u"£"_s << u"£45.5k"_s;
        QTest::newRow("100000") << 100000.0 << u"£"_s << u"£100k"_s;
        QTest::newRow("1200000") << 1200000.0 << u"£"_s << u"£1200k"_s;
        QTest::newRow("dollar") << 45500.0 << u"$"_s << u"$45.5k"_s;
        QTest::newRow("two-letter symbol") << 999.0 << u"C$"_s << u"C$999"_s;
    }

    void money()
    {
        QFETCH(double, value);
        QFETCH(QString, symbol);
        QFETCH(QString, expected);
        // The C formats whatever the locale: no comma for the point, no grouping.
        const QLocale previous;
        // German writes 45,5 for 45.5 and groups thousands with a point, so a format that followed
        // the default locale would show up in the rows.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QString text = OnboardingParsing::money(value, symbol);
        // Restored before the comparison, because a failed QCOMPARE returns at once and would
        // leave the German default to later tests.
        QLocale::setDefault(previous);
        QCOMPARE(text, expected);
    }

    // Only the first character of the first word is raised and the rest keeps its case, so
    // "mcDONALD" gives "McDONALD" and not "Mcdonald".
    void nameFrom_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("name");
        QTest::newRow("first word") << u"maria de souza"_s << u"Maria"_s;
        QTest::newRow("runs of spaces") << u"jo   ann"_s << u"Jo"_s;
        QTest::newRow("accented") << u"élodie"_s << u"Élodie"_s;
        QTest::newRow("rest unchanged") << u"mcDONALD"_s << u"McDONALD"_s;
        QTest::newRow("digit stays") << u"42nd"_s << u"42nd"_s;
        QTest::newRow("symbol stays") << u"@sam"_s << u"@sam"_s;
        // This letter takes two UTF-16 units. Raising the first unit alone would change nothing,
        // so the whole code point has to be converted.
        QTest::newRow("letter outside the BMP") << u"\U00010428x"_s << u"\U00010400x"_s;
    }

    void nameFrom()
    {
        QFETCH(QString, answer);
        QFETCH(QString, name);
        QCOMPARE(OnboardingParsing::nameFrom(answer), name);
    }

    // Zero earnings select a phrase of their own, so the summary does not say "about £0k a year".
    void closeText_data()
    {
        QTest::addColumn<double>("earnings");
        QTest::addColumn<QString>("middle");
        QTest::newRow("earning") << 45000.0 << u"about £45k a year right now"_s;
        QTest::newRow("just starting") << 0.0 << u"just starting out"_s;
    }

    void closeText()
    {
        QFETCH(double, earnings);
        QFETCH(QString, middle);
        // The goal of 80000 is fixed and comes out as "£80k" in both rows; only the earnings part
        // varies.
        const OnboardingParsing::Answers answers{u"Maria"_s, u"illustrator"_s, earnings, 80000,
                                                 u"higher rates"_s};
        QCOMPARE(OnboardingText::closeText(answers, u"£"_s),
                 u"here's what I've got, Maria: illustrator, "_s + middle
                     + u", heading for £80k. the fastest lever for you is higher rates. from "
                       u"here, that's my job. I'll keep that number in view and flag what needs "
                       u"your attention, so you can get on with the work. let's get into it."_s);
    }

    // The name is passed for every key but appears only in the trade question. An unknown key
    // gives an empty string.
    void questions_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("question");
        QTest::newRow("name") << u"name"_s << u"first up, what should I call you?"_s;
        QTest::newRow("trade") << u"trade"_s << u"nice to meet you, Maria. so, what do you do?"_s;
        QTest::newRow("unknown") << u"age"_s << QString();
    }

    void questions()
    {
        QFETCH(QString, key);
        QFETCH(QString, question);
        QCOMPARE(OnboardingText::question(key, u"Maria"_s), question);
    }
};

// The tests need no window and no event loop, only calls and comparisons.
WORKLOOM_TEST_APPLESS_MAIN(TestOnboardingParsing)
#include "tst_onboardingparsing.moc"
