/*
 * Checks guessExpenseCategory against a table of merchant and description texts. guesses_data()
 * fills the rows, and Qt Test then runs guesses() once per row, passing the two texts on and
 * comparing the raw value of the guess with the expected text. An empty string in the table stands
 * for "none" on both sides: no merchant going in, no guess coming out. The rows pin down which
 * keyword list wins, how a keyword may sit in a word, and that letter case does not matter.
 */
#include "TestMain.h"
#include "stores/ExpenseCategoryGuess.h"

#include "models/EnumTable.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestExpenseCategoryGuess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void guesses_data();
    void guesses();
};

void TestExpenseCategoryGuess::guesses_data()
{
    QTest::addColumn<QString>("merchant"); // empty: none
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("category"); // empty: no guess

    QTest::newRow("merchant and description") << u"Uber"_s << u"UBER TRIP"_s << u"Travel"_s;
    QTest::newRow("amazon web services is software")
        << QString() << u"AMAZON WEB SERVICES"_s << u"Software & Subscriptions"_s;
    QTest::newRow("amazon marketplace is office")
        << QString() << u"AMAZON MARKETPLACE"_s << u"Office Supplies"_s;
    QTest::newRow("aws as printed")
        << QString() << u"AWS.AMAZON.CO.UK"_s << u"Software & Subscriptions"_s;
    // The text could suit two categories, an energy bill or a fuel station. Travel is expected
    // because its list is tried first, so reordering the lists changes this result.
    QTest::newRow("travel list before utilities") << QString() << u"SHELL ENERGY"_s << u"Travel"_s;
    QTest::newRow("no earlier list hits")
        << QString() << u"TRAVEL INSURANCE CO"_s << u"Insurance"_s;
    // The two texts are searched as one, joined by a space: "BP" and "FORECOURT 123" become "BP
    // FORECOURT 123", which supplies the space the keyword needs. Joining them without one would
    // lose the match.
    QTest::newRow("space after the merchant completes bp ")
        << u"BP"_s << u"FORECOURT 123"_s << u"Travel"_s;
    QTest::newRow("bp at the very end has no space") << QString() << u"PAID AT BP"_s << QString();
    QTest::newRow("o2 with its space") << QString() << u"O2 UK PAY MONTHLY"_s << u"Utilities"_s;
    QTest::newRow("sky without a space does not hit")
        << QString() << u"SKYSCANNER LTD"_s << QString();
    QTest::newRow("sky with its space") << u"Sky"_s << u"SKY DIGITAL"_s << u"Utilities"_s;
    // "WENDELL" contains "dell", and four letters are enough to match inside a word.
    QTest::newRow("keyword inside a longer word")
        << QString() << u"WENDELL BAKERY"_s << u"Equipment"_s;
    // Keywords of three letters or fewer count as whole words only.
    QTest::newRow("tfl inside netflix") << QString() << u"NETFLIX.COM"_s << QString();
    QTest::newRow("tfl as printed") << QString() << u"TFL.GOV.UK/CP"_s << u"Travel"_s;
    QTest::newRow("tfl after a star") << QString() << u"TFL*TRAVEL CH"_s << u"Travel"_s;
    // A digit continues the word, so "TFL2" is not the whole word "TFL", while the dot and the
    // star in the rows above do end it.
    QTest::newRow("tfl before a digit") << QString() << u"TFL2 LTD"_s << QString();
    QTest::newRow("axa inside a word") << QString() << u"TAXANDCO LTD"_s << QString();
    QTest::newRow("axa alone") << QString() << u"AXA PPP HEALTHCARE"_s << u"Insurance"_s;
    QTest::newRow("wix inside a word") << QString() << u"WIXOM SUPPLIES"_s << QString();
    QTest::newRow("sky at the end of a word") << QString() << u"WHISKY BAR"_s << QString();
    QTest::newRow("bp inside a word") << QString() << u"BBP LTD"_s << QString();
    // The first "EDF" is part of "EDFX" and does not count. The search has to go on to the later,
    // separate "EDF" instead of giving up at the first occurrence.
    QTest::newRow("short word later in the text")
        << QString() << u"EDFX LTD EDF ENERGY"_s << u"Utilities"_s;
    QTest::newRow("google ads is marketing")
        << u"Google"_s << u"GOOGLE ADS 1234"_s << u"Marketing"_s;
    QTest::newRow("google workspace is software")
        << QString() << u"GOOGLE WORKSPACE"_s << u"Software & Subscriptions"_s;
    QTest::newRow("professional") << QString() << u"XERO UK INV-1"_s << u"Professional Services"_s;
    QTest::newRow("equipment") << u"Apple Store"_s << u"REGENT ST"_s << u"Equipment"_s;
    QTest::newRow("office") << QString() << u"ROYAL MAIL ONLINE"_s << u"Office Supplies"_s;
    QTest::newRow("merchant alone decides")
        << u"Figma"_s << u"CARD 1234"_s << u"Software & Subscriptions"_s;
    QTest::newRow("lower case") << u"uber"_s << u"uber trip"_s << u"Travel"_s;
    QTest::newRow("mixed case") << QString() << u"AmAzOn MaRkEtPlAcE"_s << u"Office Supplies"_s;
    QTest::newRow("nothing known") << QString() << u"ACME LTD"_s << QString();
    QTest::newRow("empty") << QString() << QString() << QString();
}

void TestExpenseCategoryGuess::guesses()
{
    QFETCH(QString, merchant);
    QFETCH(QString, description);
    QFETCH(QString, category);
    const std::optional<Expense::ExpenseCategory> guess = guessExpenseCategory(
        merchant.isEmpty() ? std::nullopt : std::optional(merchant), description);
    // No guess is turned into an empty string, so it matches the rows whose category is empty.
    QCOMPARE(guess ? rawValue(*guess) : QString(), category);
}

WORKLOOM_TEST_APPLESS_MAIN(TestExpenseCategoryGuess)
#include "tst_expensecategoryguess.moc"
