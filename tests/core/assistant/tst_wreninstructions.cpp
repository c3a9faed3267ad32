/*
 * Checks the instruction text sent to the model: where its fixed blocks begin and end, which
 * characters it uses, how the projects, currency and name are put in, and how the full system
 * message is laid out. The last test feeds the taught tag formats and examples to the real parser,
 * so that the wording and the grammar cannot drift apart unnoticed.
 */
#include "TestMain.h"
#include "assistant/WrenCalendar.h"
#include "assistant/WrenInstructions.h"
#include "assistant/WrenTagParser.h"

#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

class TestWrenInstructions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void blocksBeginAndEndAsTheMessageNeeds();
    void onlyTheAllowedCharactersBeyondAscii();
    void liveValues_data();
    void liveValues();
    void systemMessageSections();
    void everyTagShownIsReadByTheParser();
};

void TestWrenInstructions::blocksBeginAndEndAsTheMessageNeeds()
{
    using namespace WrenService;
    // The blocks are split where live values go, so the exact edges matter: block 1 ends with a
    // space for the project list to follow, and block 2 begins with the space after that list.
    QVERIFY(instructionBlock1().startsWith(
        u"You are Wren — you live inside Workloom and help freelancers get shit done without the "
        u"usual chaos.\n"));
    QVERIFY(instructionBlock1().endsWith(u"\n• project: one of "));
    QVERIFY(instructionBlock2().startsWith(u" (optional, leave empty if none)\n"));
    QVERIFY(instructionBlock2().endsWith(
        u"\nFORMATTING RULES (CRITICAL — follow these exactly):\n• Use "));
    // Sits between the currency symbol and the user's first name, hence the space at each end.
    QCOMPARE(instructionBlock3(),
             u" for currency.\n• Use first name only or no name at all — NEVER use full name. "
             u"The user's first name is ");
    QVERIFY(instructionBlock4().startsWith(u".\n• Keep responses under 80 words for simple "
                                           u"answers, under 150 for daily briefings.\n"));
    QVERIFY(instructionBlock4().endsWith(u"=== END APP KNOWLEDGE ===\n\n--- CURRENT DATA ---\n"));

    // Every section that opens also closes, in order.
    const QString all = instructions({}, u"£"_s, QString());
    const QStringList sections{u"MEMORY"_s,   u"EMOTIONAL INTELLIGENCE"_s, u"TAX STUFF"_s,
                               u"MOMENTUM"_s, u"ACTION CAPABILITIES"_s,    u"APP KNOWLEDGE"_s};
    // Each search starts at the last mark found, which makes the order count: a mark that is
    // missing or comes too early gives -1, and that is not above position.
    qsizetype position = 0;
    for (const QString& section : sections) {
        const qsizetype end = all.indexOf(u"=== END " + section + u" ===\n", position);
        QVERIFY2(end > position, qPrintable(section));
        position = end;
    }
}

void TestWrenInstructions::onlyTheAllowedCharactersBeyondAscii()
{
    const QString allowed = u"•—✓✗→£🎉"_s;
    // A dollar sign is passed as the currency so that the value put in adds no character beyond
    // ASCII of its own.
    const QString all = WrenService::instructions({}, u"$"_s, u"x"_s);
    int partyPoppers = 0;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QChar c = all.at(i);
        // The party popper lies outside the basic plane and is stored as two surrogates, which a
        // test of single units cannot match; it is counted after the loop instead.
        if (c.unicode() < 0x80 || c.isSurrogate())
            continue;
        QVERIFY2(allowed.contains(c),
                 qPrintable(u"unexpected U+" + QString::number(c.unicode(), 16)));
    }
    partyPoppers = static_cast<int>(all.count(u"🎉"_s));
    QCOMPARE(partyPoppers, 1);
    // A carriage return is ASCII and passes the loop above, so it needs its own check.
    QCOMPARE(all.count(u"\r"_s), 0);
}

void TestWrenInstructions::liveValues_data()
{
    QTest::addColumn<QStringList>("projects");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("expectedLines");

    // An empty list reads "None yet" and an empty name reads "there", so neither sentence is left
    // with a gap.
    QTest::newRow("no projects, empty name")
        << QStringList() << "£"
        << ""
        << QStringList{u"• project: one of None yet (optional, leave empty if none)"_s,
                       u"• Use £ for currency."_s,
                       u"• Use first name only or no name at all — NEVER use full name. The "
                       u"user's first name is there."_s};
    // The name goes in as given: its leading space is kept, which is why the expected line has two
    // spaces before Sam.
    QTest::newRow("three projects, whole display name")
        << QStringList{u"Alpha"_s, u"Beta"_s, u"Gamma"_s} << "C$"
        << " Sam Taylor"
        << QStringList{u"• project: one of Alpha, Beta, Gamma (optional, leave empty if none)"_s,
                       u"• Use C$ for currency."_s,
                       u"• Use first name only or no name at all — NEVER use full name. The "
                       u"user's first name is  Sam Taylor."_s};
}

void TestWrenInstructions::liveValues()
{
    QFETCH(QStringList, projects);
    QFETCH(QString, currency);
    QFETCH(QString, name);
    QFETCH(QStringList, expectedLines);

    const QStringList lines = WrenService::instructions(projects, currency, name).split(u'\n');
    // Compares whole lines, so extra text before or after an inserted value fails as well.
    for (const QString& line : expectedLines)
        QVERIFY2(lines.contains(line), qPrintable(line));
}

void TestWrenInstructions::systemMessageSections()
{
    WrenService::SystemMessageParts parts;
    parts.currencySymbol = u"£"_s;
    parts.dataSnapshot = u"TASKS: none"_s;
    parts.today = u"Friday, 20 March 2026"_s;

    // Everything before the data snapshot, built with the same empty projects and name that parts
    // leaves unset.
    const QString head = WrenService::instructions({}, u"£"_s, QString());
    // With no memory its section is left out, and three line breaks stand before Today; with
    // memory, as below, there are two.
    QCOMPARE(WrenService::systemMessage(parts),
             head + u"TASKS: none\n--- END DATA ---\n\n\nToday: Friday, 20 March 2026");

    parts.memoryContext = u"Talked about the Harbour invoice."_s;
    QCOMPARE(WrenService::systemMessage(parts),
             head
                 + u"TASKS: none\n--- END DATA ---\n\n--- MEMORY (past conversations) ---\n"
                   u"Talked about the Harbour invoice.\n--- END MEMORY ---\n\nToday: Friday, 20 "
                   u"March 2026");
}

void TestWrenInstructions::everyTagShownIsReadByTheParser()
{
    const QString all = WrenService::instructions({u"Site"_s}, u"£"_s, u"Sam"_s);
    // A fixed moment, so that how the parser reads any dates in the examples does not depend on
    // the day the test runs.
    const FixedClock clock(*Date::fromWireText(u"2026-03-20T10:00:00Z"));
    const WrenCalendar calendar(clock);

    const QStringList formats{
        u"YOU MUST USE THIS EXACT FORMAT: [CREATE_TASK: task title | date | time | project]"_s,
        u"Format: [CREATE_DOC: document title | type]"_s,
        u"Format: [UPDATE_DOC: document title fragment]"_s,
        u"Format: [CREATE_INVOICE: client name | amount | description | due]"_s,
        u"Format: [CREATE_CLIENT: name | email | notes]"_s,
        u"Format: [CREATE_PROJECT: name | client]"_s,
        u"Format: [COMPLETE_TASK: task title fragment]"_s,
        u"Format: [MARK_PAID: invoice number or client name]"_s,
        u"Format: [UPDATE_TASK: task title fragment | new date | new time]"_s,
        u"Format: [DELETE_TASK: task title fragment]"_s,
        u"Format: [DELETE_PROJECT: project name]"_s,
    };
    // Each format must be a whole line of the instructions, so a change to the wording there has
    // to be made in the list above too.
    const QStringList lines = all.split(u'\n');
    for (const QString& format : formats) {
        QVERIFY2(lines.contains(format), qPrintable(format));
        // The parser takes the tag out of the text, so its grammar is the one taught.
        QVERIFY2(!WrenService::parseActions(format, calendar).message.contains(u'['),
                 qPrintable(format));
    }

    // Each example line makes exactly one action.
    static const QRegularExpression example(u"^(?:Example: )?\\[[A-Z_]+:.*\\]$"_s);
    int examples = 0;
    for (const QString& line : lines) {
        if (!example.match(line).hasMatch())
            continue;
        ++examples;
        const auto response = WrenService::parseActions(line, calendar);
        QVERIFY2(response.actions.size() == 1, qPrintable(line));
        QVERIFY2(!response.message.contains(u'['), qPrintable(line));
    }
    // A lower bound, because the loop would pass without checking anything if the pattern stopped
    // matching the example lines.
    QVERIFY(examples >= 16);
}

WORKLOOM_TEST_APPLESS_MAIN(TestWrenInstructions)
#include "tst_wreninstructions.moc"
