/*
 * Checks how words typed in a chat are tied to saved things: a project, a client, a task to create
 * and the date of a weekday. Except for the token check, the cases are table rows that pair an
 * input with an expected string, where "-" stands for no answer. Answers about clients are
 * compared as positions in the list passed in, which tells apart clients whose names look alike.
 * Cases that depend on the date share one fixed instant, so the expected dates do not move with
 * the day the tests run.
 */
#include "ActionText.h"
#include "TestMain.h"
#include "assistant/MacWrenProjectGrounding.h"
#include "assistant/WrenCalendar.h"
#include "assistant/WrenClientMatching.h"
#include "models/Uuid.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A Friday, 20 March 2026, 10:00 in London.
const Date matchingNow = *Date::fromWireText(u"2026-03-20T10:00:00Z");

// Clients in store order; each is told apart by its position in the answer.
QList<Client> clientsNamed(const QStringList& names)
{
    QList<Client> out;
    for (const QString& name : names) {
        Client client;
        // The id is what positionOf() compares later, so twins such as Harbour and harbour still
        // count as two clients.
        client.id = Uuid::random();
        client.name = name;
        out.append(client);
    }
    return out;
}

// Turns an answer into text a table row can hold: "-" for none, the index for a client of the
// list, and "?" for a client whose id is not in it. No row expects "?", so a client from elsewhere
// fails the test.
QString positionOf(const std::optional<Client>& found, const QList<Client>& clients)
{
    if (!found)
        return u"-"_s;
    for (qsizetype i = 0; i < clients.size(); ++i) {
        if (clients.at(i).id == found->id)
            return QString::number(i);
    }
    return u"?"_s;
}

} // namespace

// Qt Test pairs a slot with the one of the same name ending in _data and runs that one first, so
// the two have to be renamed together.
class TestWrenMatching : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void projectGrounding_data();
    void projectGrounding();
    void evidenceTokens();
    void matchingClient_data();
    void matchingClient();
    void explicitlyNamedClient_data();
    void explicitlyNamedClient();
    void fallbackTaskAction_data();
    void fallbackTaskAction();
    void nextWeekday_data();
    void nextWeekday();
};

void TestWrenMatching::projectGrounding_data()
{
    // QFETCH finds a column by this text and needs the same type, so these names change together
    // with the variables in projectGrounding().
    QTest::addColumn<QStringList>("saved");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");

    const QStringList site{u"Website Redesign"_s};
    QTest::newRow("empty message") << site << ""
                                   << "-";
    QTest::newRow("punctuation only") << site << "?!, —"
                                      << "-";
    // The saved names hold no words. Comparing raw text would find "--" right after "under", yet
    // the row wants no answer.
    QTest::newRow("blank and punctuation names ignored")
        << QStringList{u"  "_s, u"--"_s} << "under -- please"
        << "-";
    // A name has to be framed. Here "under" right before it is enough, and the message may end
    // with the name.
    QTest::newRow("under") << site << "create an invoice for 500 under Website Redesign"
                           << "Website Redesign";
    // This frame has two sides, "for the" before the name and "project" after it, and the words
    // past it do not spoil the match.
    QTest::newRow("for the ... project, then a trailing word")
        << site << "invoice for the website redesign project due friday"
        << "Website Redesign";
    QTest::newRow("for the ... project, then a comma and due")
        << site << "for the Website Redesign project, due in 30 days"
        << "Website Redesign";
    // After "against the" the name may be followed by "due", and the comma between them does not
    // count as a word.
    QTest::newRow("against the, then due")
        << site << "bill 300 against the Website Redesign, due friday"
        << "Website Redesign";
    QTest::newRow("project name for") << site << "invoice project Website Redesign for 500"
                                      << "Website Redesign";
    QTest::newRow("for alone does not frame") << site << "invoice for Website Redesign"
                                              << "-";
    QTest::newRow("the name at the start") << site << "Website Redesign invoice for 500"
                                           << "-";
    // The word "project" closes a name after "for the" but not after "against the", so what may
    // follow depends on the opening words.
    QTest::newRow("against the ... project is not closed")
        << site << "bill against the Website Redesign project"
        << "-";
    // Some words may follow a name, such as "please" in the accents row further down; "soon" is
    // not one of them.
    QTest::newRow("followed by another word") << site << "under Website Redesign soon"
                                              << "-";
    // "Website" stands after "under" too, but the next word is "Redesign", which does not close
    // it. Only the longer name is left, so there is no tie.
    QTest::newRow("shorter name followed by the longer's word")
        << QStringList{u"Website"_s, u"Website Redesign"_s} << "under Website Redesign"
        << "Website Redesign";
    // Each name has an "under" of its own, so two projects are named and neither is chosen.
    QTest::newRow("two projects named") << QStringList{u"Website"_s, u"Website Redesign"_s}
                                        << "under Website and under Website Redesign"
                                        << "-";
    // Both names come down to the words web and site, so the message cannot tell them apart.
    QTest::newRow("names sharing their words")
        << QStringList{u"Web Site"_s, u"web-site"_s} << "under web site"
        << "-";
    QTest::newRow("accents folded, saved spelling returned")
        << QStringList{u"Café Rebrand"_s} << "under cafe rebrand please"
        << "Café Rebrand";
    // The escapes are the full-width letters A, l, p, h and a, which must compare equal to the
    // plain ones in the saved name.
    QTest::newRow("full-width letters folded")
        << QStringList{u"Alpha"_s} << u"project \uFF21\uFF4C\uFF50\uFF48\uFF41"_s << "Alpha";
    QTest::newRow("saved name trimmed") << QStringList{u"  Alpha \n"_s} << "project alpha"
                                        << "Alpha";
    QTest::newRow("named twice counts once")
        << site << "under Website Redesign and under website redesign"
        << "Website Redesign";
    // The saved name becomes the words r, and, d, the same split that evidenceTokens() checks, and
    // the answer still has the ampersand.
    QTest::newRow("ampersand reads as and") << QStringList{u"R&D"_s} << "under r and d"
                                            << "R&D";
}

void TestWrenMatching::projectGrounding()
{
    QFETCH(QStringList, saved);
    QFETCH(QString, message);
    QFETCH(QString, expected);

    // An absent project becomes "-", so one column can expect either a name or nothing.
    QCOMPARE(MacWrenProjectGrounding::explicitlyNamedSavedProject(message, saved).value_or(u"-"_s),
             expected);
}

void TestWrenMatching::evidenceTokens()
{
    // The hyphen splits a word in two, the brackets vanish, and a lone digit is a token like any
    // other.
    QCOMPARE(MacWrenProjectGrounding::evidenceTokens(u"Website Re-design (Phase 2)"_s),
             (QStringList{u"website"_s, u"re"_s, u"design"_s, u"phase"_s, u"2"_s}));
    QCOMPARE(MacWrenProjectGrounding::evidenceTokens(u"R&D"_s),
             (QStringList{u"r"_s, u"and"_s, u"d"_s}));
}

void TestWrenMatching::matchingClient_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    const QStringList harbours{u"Harbour"_s, u"Harbour Studios"_s};
    // The text equals client 0 and is also a whole word of client 1; the exact match settles it.
    QTest::newRow("exact") << harbours << "harbour"
                           << "0";
    // Outer space is dropped, the run of space, tab and space counts as one space and case is
    // ignored, so the text equals client 1.
    QTest::newRow("exact after normalising") << harbours << "  HARBOUR \t studios\n"
                                             << "1";
    // Both names begin the text but neither equals it, and the longer text cannot lie inside a
    // shorter name, so no client is chosen.
    QTest::newRow("both are leading words") << harbours << "Harbour Studios Ltd"
                                            << "-";
    QTest::newRow("leading whole words") << QStringList{u"Northwind Trading"_s} << "northwind"
                                         << "0";
    // The one rule of names: the text as whole words anywhere in one name, or in several.
    QTest::newRow("whole words inside the name") << QStringList{u"Northwind Trading"_s} << "trading"
                                                 << "0";
    QTest::newRow("words two names hold") << QStringList{u"Acme Ltd"_s, u"Acme Studio"_s} << "acme"
                                          << "-";
    QTest::newRow("part of a word") << QStringList{u"Northwind Trading"_s} << "north"
                                    << "-";
    // A longer text names another client, never the one whose name begins it.
    QTest::newRow("client's name leads the text") << QStringList{u"Acme"_s} << "Acme Ltd"
                                                  << "-";
    QTest::newRow("a longer name is another client")
        << QStringList{u"Acme Ltd"_s} << "Acme Ltd Holdings"
        << "-";
    // U+00E9 is one code point, while E with U+0301 after it is two. Both spellings of the letter
    // must compare equal once case is ignored.
    QTest::newRow("composed and decomposed are one name")
        << QStringList{u"Caf\u00E9 Nord"_s} << u"CAFE\u0301 nord"_s << "0";
    // A no-break space and a zero-width space stand between the words, and together they have to
    // act as one plain space.
    QTest::newRow("no-break and zero-width spaces")
        << QStringList{u"Harbour Studios"_s} << u"harbour\u00A0\u200Bstudios"_s << "0";
    QTest::newRow("twins in two spellings")
        << QStringList{u"Caf\u00E9"_s, u"Cafe\u0301"_s} << u"caf\u00E9"_s << "-";
    // Were the mark dropped from the text alone, "studio 9" would be whole words of client 0. With
    // it kept, the text equals client 1.
    QTest::newRow("# inside a name is kept")
        << QStringList{u"Studio 9 Ltd"_s, u"Studio #9"_s} << "studio #9"
        << "1";
    // Being exact ignores case, so both clients match, and a tie gives no answer rather than the
    // first in the list.
    QTest::newRow("two exact matches") << QStringList{u"Harbour"_s, u"harbour"_s} << "Harbour"
                                       << "-";
    QTest::newRow("blank text") << harbours << " \n "
                                << "-";
    // An empty string begins any text, so a bare prefix test would accept this client.
    QTest::newRow("empty client name is not leading words") << QStringList{u""_s} << "Acme"
                                                            << "-";
}

void TestWrenMatching::matchingClient()
{
    QFETCH(QStringList, names);
    QFETCH(QString, text);
    QFETCH(QString, expected);

    // The ids are random, so the matcher and positionOf() must get this same list; a second one
    // built from the same names would share no id.
    const QList<Client> clients = clientsNamed(names);
    QCOMPARE(positionOf(MacWrenActionRunner::matchingClient(text, clients), clients), expected);
}

void TestWrenMatching::explicitlyNamedClient_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");

    // A name counts only as whole words of the message.
    QTest::newRow("a name inside a word is not named")
        << QStringList{u"Al"_s, u"Alpha"_s} << "invoice Alpha for the logo"
        << "1";
    QTest::newRow("Art is not in Party plan") << QStringList{u"Art"_s} << "create a doc Party plan"
                                              << "-";
    QTest::newRow("Art as a word") << QStringList{u"Art"_s} << "a brief for Art, please"
                                   << "0";
    // C# also stands in the message as a whole word, with a space after the mark. Two clients are
    // therefore named, and the longer name gets no preference.
    QTest::newRow("a name ending in #")
        << QStringList{u"C#"_s, u"C# Guild"_s} << "proposal for the c# guild"
        << "-";
    QTest::newRow("case and composition")
        << QStringList{u"Caf\u00E9 Nord"_s, u"Harbour"_s} << u"brief for CAFE\u0301 NORD"_s << "0";
    QTest::newRow("no-break space in the message")
        << QStringList{u"Harbour Studios"_s} << u"brief for harbour\u00A0studios"_s << "0";
    // The rule of names: accents off when no name is there as it is.
    QTest::newRow("a name without its accents")
        << QStringList{u"Caf\u00E9 Nord"_s, u"Harbour"_s} << "brief for cafe nord"
        << "0";
    // Without accents both names fit the message, but client 1 already fits with accents kept, and
    // that look comes first.
    QTest::newRow("the name as it is before accents off")
        << QStringList{u"Caf\u00E9 Nord"_s, u"Cafe Nord"_s} << "brief for cafe nord"
        << "1";
    // No name fits as written, and with accents off both é and è become e, so the second look
    // finds two clients.
    QTest::newRow("accents off, two names")
        << QStringList{u"Caf\u00E9 Nord"_s, u"Caf\u00E8 Nord"_s} << "brief for cafe nord"
        << "-";
    QTest::newRow("accents off on the message's side")
        << QStringList{u"Cafe Nord"_s} << u"brief for Caf\u00E9 Nord"_s << "0";
    QTest::newRow("accents off keeps whole words")
        << QStringList{u"Caf\u00E9"_s} << "brief for cafeteria"
        << "-";
    // Full case folding turns ß into ss. Lower-casing alone would leave straße and strasse
    // different.
    QTest::newRow("full case folding")
        << QStringList{u"Stra\u00DFe Works"_s} << "brief for STRASSE WORKS"
        << "0";
    // The message holds the same lone accent as the name of client 0, yet that name counts as
    // blank, so only Acme is found.
    QTest::newRow("a name of marks only is blank")
        << QStringList{u"\u0301"_s, u"Acme"_s} << u"brief for \u0301 acme"_s << "1";
    QTest::newRow("name trimmed") << QStringList{u" Harbour \n"_s} << "write the HARBOUR brief"
                                  << "0";
    // The blank names keep positions 0 and 1, which is why Acme answers as 2.
    QTest::newRow("blank names never match")
        << QStringList{u"  "_s, u"\u0301"_s, u"Acme"_s} << "brief for acme"
        << "2";
    QTest::newRow("none") << QStringList{u"Acme"_s} << "a brief"
                          << "-";
}

void TestWrenMatching::explicitlyNamedClient()
{
    QFETCH(QStringList, names);
    QFETCH(QString, message);
    QFETCH(QString, expected);

    const QList<Client> clients = clientsNamed(names);
    QCOMPARE(positionOf(MacWrenActionRunner::explicitlyNamedClient(message, clients), clients),
             expected);
}

void TestWrenMatching::fallbackTaskAction_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("expected");

    // A task is made only when the reply says it was added. The capitals show that the case of
    // that phrase does not matter.
    const QString added = u"Done — ADDED to your Tasks."_s;
    // The clock stands on a Friday, so "friday" means a week on, 20 + 7 = 27 March, and the word
    // leaves the title.
    QTest::newRow("trailing weekday dates the task")
        << "add a task to call the printer friday" << added
        << R"(createTask("call the printer", 2026-03-27T00:00:00Z, -, -))";
    QTest::newRow("create task for") << "  Create task for invoice review  " << added
                                     << R"(createTask("invoice review", -, -, -))";
    QTest::newRow("the weekday with its word")
        << "create task for the team meeting on Friday" << added
        << R"(createTask("the team meeting", 2026-03-27T00:00:00Z, -, -))";
    // Before a weekday "by" would normally be dropped with it, but then no title would be left, so
    // it stays and only "friday" is taken.
    QTest::newRow("a title that is the word alone")
        << "add a task to by friday" << added << R"(createTask("by", 2026-03-27T00:00:00Z, -, -))";
    // Once the opening words are gone, "monday" has no space of its own before it. It is therefore
    // the title, and the task has no date.
    QTest::newRow("weekday after a space only")
        << "add task to monday" << added << R"(createTask("monday", -, -, -))";
    QTest::newRow("must start the message")
        << "please add a task to tidy the inbox" << added << "-";
    // ICU's "." stops at every line terminator, U+2028 included.
    QTest::newRow("one line only") << u"add a task to call Sam\u2028and email Jo"_s << added << "-";
    // A break at the very end is allowed, unlike one between words, and the title comes out
    // without it.
    QTest::newRow("a final line break is allowed") << "add a task to call Sam\r\n"
                                                   << added << R"(createTask("call Sam", -, -, -))";
    QTest::newRow("reply without the phrase") << "add a task to call the printer"
                                              << "Sure, I can help with that."
                                              << "-";
}

void TestWrenMatching::fallbackTaskAction()
{
    QFETCH(QString, message);
    QFETCH(QString, reply);
    QFETCH(QString, expected);

    const FixedClock clock(matchingNow);
    // Clock and locale are both given here, so the date and language of the machine do not take
    // part.
    const WrenCalendar calendar(clock, QLocale(QLocale::English, QLocale::UnitedKingdom));
    const auto action = MacWrenActionRunner::fallbackTaskAction(message, reply, calendar);
    QCOMPARE(action ? ActionText::describe(*action) : u"-"_s, expected);
}

void TestWrenMatching::nextWeekday_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    // Counting from Friday the 20th, the next Monday is three days on, the 23rd, whatever the case
    // of the name.
    QTest::newRow("upper case") << "MONDAY"
                                << "2026-03-23T00:00:00Z";
    // Today itself does not count, so the answer is seven days on and not the 20th.
    QTest::newRow("today's weekday is a week on") << "Friday"
                                                  << "2026-03-27T00:00:00Z";
    QTest::newRow("not a weekday") << "Funday"
                                   << "-";
    QTest::newRow("abbreviation") << "Mon"
                                  << "-";
}

void TestWrenMatching::nextWeekday()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);

    const FixedClock clock(matchingNow);
    const WrenCalendar calendar(clock, QLocale(QLocale::English, QLocale::UnitedKingdom));
    // The answer goes to instant() as it comes, and the rows for unknown names expect "-" from it.
    QCOMPARE(ActionText::instant(MacWrenActionRunner::nextWeekday(name, calendar)), expected);
}

// The .moc include has to come after the class, because the class with Q_OBJECT is defined in this
// source file and not in a header.
WORKLOOM_TEST_APPLESS_MAIN(TestWrenMatching)
#include "tst_wrenmatching.moc"
