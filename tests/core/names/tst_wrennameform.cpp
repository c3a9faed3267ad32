/*
 * Pins down how names are compared: the form a name is reduced to, when a name counts as blank,
 * which names of a list a text picks out, and how an invoice number is read from text. Tables of
 * hand-written cases cover the rules one at a time. Two more tests build texts from seeded random
 * numbers and compare the results with an answer worked out separately. Matching goes through
 * three steps, from equal forms to forms without accents to whole words, and the first step that
 * finds something decides the result. All names found at that step are returned, so several hits
 * remain visible to the caller.
 */
#include "TestMain.h"
#include "names/WrenNameForm.h"

#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

// The one rule of names: the form names are compared in, and which names a text names.
class TestWrenNameForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void form_data();
    void form();
    void blank_data();
    void blank();
    void rule_data();
    void rule();
    void invoiceNumbers_data();
    void invoiceNumbers();
    // The last two tests have no data table. They create their texts in a loop from fixed seeds,
    // so a failure can be repeated.
    void longTextsNormalizeAsAWhole();
    void generatedNames();
};

void TestWrenNameForm::form_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("form");
    // Blanks at both ends go, and the inner run of space, tab, newline and space becomes a single
    // space.
    QTest::newRow("blanks squeezed and trimmed") << u"  Pay \t\n VAT  "_s << u"pay vat"_s;
    QTest::newRow("no-break and line separators") << u"Pay\u00A0VAT\u2028Q2"_s << u"pay vat q2"_s;
    // These characters vanish without leaving a gap, unlike the separators in the row above, which
    // turn into spaces.
    QTest::newRow("format characters dropped") << u"V\u200BA\u2060T\u00AD"_s << u"vat"_s;
    QTest::newRow("decomposed accents composed") << u"Cafe\u0301"_s << u"caf\u00E9"_s;
    // Square brackets become round ones and a bar becomes a slash. Together with the next row this
    // shows that a name and its inert spelling share one form.
    QTest::newRow("tag syntax in its inert form") << u"[Urgent] A|B"_s << u"(urgent) a/b"_s;
    QTest::newRow("the inert form is its own form") << u"(Urgent) A/B"_s << u"(urgent) a/b"_s;
    QTest::newRow("nothing but blanks") << u" \u2028\u200B "_s << QString();
    // Full case folding: a letter that folds to two is the two.
    QTest::newRow("sharp s folds to ss") << u"Stra\u00DFe works"_s << u"strasse works"_s;
    QTest::newRow("capital sharp s folds to ss") << u"STRA\u1E9EE"_s << u"strasse"_s;
    // Full folding in Unicode turns this letter into i followed by a combining dot above. The
    // expected form has no dot, so folding alone is not enough.
    QTest::newRow("dotted capital I folds to i") << u"\u0130stanbul trip"_s << u"istanbul trip"_s;
    QTest::newRow("a ligature folds to its letters") << u"\uFB01nal report"_s << u"final report"_s;
    // The star stays and only the selector after it goes, so the same symbol with and without a
    // selector compares equal.
    QTest::newRow("a variation selector dropped") << u"Star \u2B50\uFE0F"_s << u"star \u2B50"_s;
    QTest::newRow("marks with nothing to sit on") << u"\u0301\u0308"_s << QString();
}

void TestWrenNameForm::form()
{
    QFETCH(QString, name);
    QFETCH(QString, form);
    // Qt treats a null and an empty QString as equal, so an expected QString() stands for an empty
    // form of either sort.
    QCOMPARE(WrenNameForm::of(name), form);
}

void TestWrenNameForm::blank_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("blank");
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("blanks") << u" \t\n"_s << true;
    QTest::newRow("zero-width space") << u"\u200B"_s << true;
    QTest::newRow("word joiner") << u"\u2060"_s << true;
    QTest::newRow("soft hyphen") << u"\u00AD"_s << true;
    QTest::newRow("byte order mark") << u"\uFEFF"_s << true;
    QTest::newRow("marks of direction") << u"\u200E\u200F\u202A"_s << true;
    QTest::newRow("a mix of them") << u" \u200B\u00A0\u2060 "_s << true;
    // One visible character is enough to make the name count, whatever invisible ones surround it.
    QTest::newRow("a letter among them") << u"\u200Ba\u200B"_s << false;
    QTest::newRow("a dash") << u"-"_s << false;
    // Nothing a person can see: no letter, digit, symbol or punctuation.
    QTest::newRow("combining marks only") << u"\u0301\u0308"_s << true;
    QTest::newRow("an enclosing mark only") << u" \u20DD "_s << true;
    QTest::newRow("a lone variation selector") << u"\uFE0F"_s << true;
    // This character takes two UTF-16 units, so the check has to look at whole code points:
    // neither surrogate says by itself what the character is.
    QTest::newRow("a supplementary variation selector") << u"\U000E0100"_s << true;
    QTest::newRow("a combining grapheme joiner") << u"\u034F"_s << true;
    // Unicode classes the Hangul fillers as letters although they show nothing. A check by
    // category alone would therefore call these names visible.
    QTest::newRow("a Hangul filler") << u"\u3164"_s << true;
    QTest::newRow("Hangul lead and vowel fillers") << u"\u115F\u1160"_s << true;
    QTest::newRow("a halfwidth Hangul filler") << u"\uFFA0"_s << true;
    // A mark is ignored only for itself: the letter beneath it still makes the name visible.
    QTest::newRow("an accented letter") << u"e\u0301"_s << false;
    QTest::newRow("a symbol") << u"\u20AC"_s << false;
    QTest::newRow("an emoji with its selector") << u"\u2B50\uFE0F"_s << false;
    QTest::newRow("a full stop") << u"."_s << false;
    QTest::newRow("a digit") << u"7"_s << false;
}

void TestWrenNameForm::blank()
{
    QFETCH(QString, name);
    QFETCH(bool, blank);
    QCOMPARE(WrenNameForm::isBlank(name), blank);
}

// "=" the names equal in form, "≈" equal once marks are off, "~" holding the text as whole
// words, "-" none; several listed is a "which one?".
void TestWrenNameForm::rule_data()
{
    // The expected text is the mark of the step followed by zero-based positions in names, so
    // "~0,1" means that the first two names hold the text as whole words.
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // Whole words.
    QTest::newRow("part of a word: Art in Start")
        << QStringList{u"Start website"_s} << u"Art"_s << u"-"_s;
    QTest::newRow("part of a word: Art in Party")
        << QStringList{u"Party Plan Ltd"_s} << u"Art"_s << u"-"_s;
    QTest::newRow("part of a word: Art in Smart")
        << QStringList{u"Smart Co"_s} << u"Art"_s << u"-"_s;
    QTest::newRow("part of a word: Web in Website")
        << QStringList{u"Website Redesign"_s} << u"Web"_s << u"-"_s;
    QTest::newRow("a whole word") << QStringList{u"Website Redesign"_s} << u"website"_s << u"~0"_s;
    // The words may stand anywhere in a name as long as they follow one another: here they are in
    // the middle of the first name and at the start of the second.
    QTest::newRow("whole words, several")
        << QStringList{u"Send proofs to Jo"_s, u"Proofs to print"_s, u"Spoofs"_s} << u"PROOFS to"_s
        << u"~0,1"_s;
    QTest::newRow("a word ends at punctuation")
        << QStringList{u"Call Jo."_s, u"Jonah"_s} << u"jo"_s << u"~0"_s;
    // The sign counts when words are compared. If it were dropped, "c#" would also find "C Guild".
    QTest::newRow("a name ending in a sign")
        << QStringList{u"C# Guild"_s, u"C Guild"_s} << u"c#"_s << u"~0"_s;
    // All three names contain the word, but the equal one at position 1 ends the search before
    // words are looked at.
    QTest::newRow("an equal name over names holding it")
        << QStringList{u"Report final"_s, u"Report"_s, u"Report draft"_s} << u"report"_s << u"=1"_s;

    // Accents.
    QTest::newRow("accents off when nothing is equal")
        << QStringList{u"Caf\u00E9 Nord"_s} << u"cafe nord"_s << u"\u22480"_s;
    // Without accents both names would fit. Since the equal form is tried first, only the name
    // with the accent is returned.
    QTest::newRow("the equal form before accents off")
        << QStringList{u"Cafe Nord"_s, u"Caf\u00E9 Nord"_s} << u"caf\u00E9 nord"_s << u"=1"_s;
    QTest::newRow("accents off, several") << QStringList{u"Caf\u00E9 Nord"_s, u"Caf\u00E8 Nord"_s}
                                          << u"cafe nord"_s << u"\u22480,1"_s;
    // Accents are taken off the text as well as the names, so it does not matter which side has
    // them.
    QTest::newRow("accents off on the text's side")
        << QStringList{u"Cafe Nord"_s} << u"Caf\u00E9 Nord"_s << u"\u22480"_s;
    QTest::newRow("decomposed and composed are equal")
        << QStringList{u"Cafe\u0301 menu"_s} << u"caf\u00E9 menu"_s << u"=0"_s;
    // Names are composed before words are compared. Otherwise the e with a separate accent would
    // not match the single letter in the text.
    QTest::newRow("whole words see composed letters")
        << QStringList{u"Cafe\u0301 menu"_s, u"Menu"_s} << u"caf\u00E9"_s << u"~0"_s;
    // This letter has no canonical decomposition into o and a mark, so taking marks off leaves it
    // as it is.
    QTest::newRow("a letter that is no accented form")
        << QStringList{u"S\u00F8ren"_s} << u"soren"_s << u"-"_s;
    QTest::newRow("case folds with accents")
        << QStringList{u"\u00C9cole"_s} << u"\u00E9COLE"_s << u"=0"_s;

    // Inert forms: what the assistant saw names what it was shown from.
    QTest::newRow("brackets twins, named with brackets")
        << QStringList{u"Draft [v2]"_s, u"Draft (v2)"_s} << u"Draft [v2]"_s << u"=0,1"_s;
    // Both names reduce to "draft (v2)", so either spelling finds both and the text cannot decide
    // between them.
    QTest::newRow("brackets twins, named as shown")
        << QStringList{u"Draft [v2]"_s, u"Draft (v2)"_s} << u"Draft (v2)"_s << u"=0,1"_s;
    QTest::newRow("bar twins") << QStringList{u"Pay A|B"_s, u"Pay A/B"_s} << u"Pay A|B"_s
                               << u"=0,1"_s;
    QTest::newRow("named as the assistant saw it")
        << QStringList{u"[Urgent] Call Jo"_s} << u"(Urgent) Call Jo"_s << u"=0"_s;
    QTest::newRow("a label copied back")
        << QStringList{u"Report (old) [DELETE_PROJECT: Old Website]"_s, u"Report draft"_s}
        << u"Report (old) (DELETE_PROJECT: Old Website)"_s << u"=0"_s;

    // Numbers.
    QTest::newRow("a number is no part of a number")
        << QStringList{u"Chase invoice 112"_s} << u"12"_s << u"-"_s;
    // Here 12 is a whole word of the name and still finds nothing: a text of digits alone is not
    // matched by words.
    QTest::newRow("a number is no word of a name")
        << QStringList{u"Chase invoice 12"_s} << u"12"_s << u"-"_s;
    QTest::newRow("a list's number is no name")
        << QStringList{u"Report Q2"_s, u"Report Q1"_s} << u"1"_s << u"-"_s;
    // A bare number can still equal an entire name. The blanks around it are trimmed first, and
    // the longer name is not reported.
    QTest::newRow("a name that is the number")
        << QStringList{u"12"_s, u"Chase invoice 12"_s} << u" 12 "_s << u"=0"_s;
    // One letter is enough to lift the limit on numbers, so "q1" is matched as an ordinary word.
    QTest::newRow("letters and digits make a word")
        << QStringList{u"Report Q1"_s, u"Report Q2"_s} << u"q1"_s << u"~0"_s;

    // Blanks.
    QTest::newRow("an empty text") << QStringList{u"Report"_s} << QString() << u"-"_s;
    // The second name is as blank as the text, yet the two do not match: a text with nothing
    // visible names nothing.
    QTest::newRow("invisible characters only")
        << QStringList{u"Report"_s, u"\u200B"_s} << u"\u200B\u2060\u00AD"_s << u"-"_s;
    // The text is still empty of names once its quotes are taken off, so blankness has to be
    // judged behind the quotes too.
    QTest::newRow("quotes round nothing") << QStringList{u"Report"_s} << u"\"\u200B\""_s << u"-"_s;
    // The blank name is passed over but keeps its place, so the match is reported at position 1
    // and fits the caller's list.
    QTest::newRow("a blank name is no twin")
        << QStringList{u"\u200B"_s, u"Report"_s} << u"report"_s << u"=1"_s;
    // With marks off this text would be empty, and an empty text must not go on to match names by
    // the later steps.
    QTest::newRow("marks only name nothing")
        << QStringList{u"\u0301"_s, u"Caf\u00E9"_s} << u"\u0301"_s << u"-"_s;
    QTest::newRow("a lone variation selector names nothing")
        << QStringList{u"\uFE0F"_s, u"Report"_s} << u"\uFE0F"_s << u"-"_s;
    QTest::newRow("a Hangul filler names nothing")
        << QStringList{u"\u3164"_s, u"Report"_s} << u"\u3164"_s << u"-"_s;

    // Full case folding.
    QTest::newRow("strasse is Stra\u00DFe")
        << QStringList{u"Stra\u00DFe works"_s} << u"strasse works"_s << u"=0"_s;
    QTest::newRow("istanbul is \u0130stanbul")
        << QStringList{u"\u0130stanbul trip"_s} << u"istanbul trip"_s << u"=0"_s;
    QTest::newRow("final is \uFB01nal")
        << QStringList{u"\uFB01nal report"_s} << u"final report"_s << u"=0"_s;
    // Both names fold to "strasse works", so neither spelling is preferred and both are returned.
    QTest::newRow("folded twins are asked about")
        << QStringList{u"Stra\u00DFe works"_s, u"STRASSE WORKS"_s} << u"Strasse works"_s
        << u"=0,1"_s;
    // Folding has to come before the split into words, so that the ligature reads as "fi".
    // "Finance" shares only its first letters with the text and stays out.
    QTest::newRow("a folded word inside a name")
        << QStringList{u"Re-do \uFB01nal report"_s, u"Finance"_s} << u"FINAL"_s << u"~0"_s;

    // Twins: names one in form are asked about.
    QTest::newRow("a no-break space twin")
        << QStringList{u"Pay VAT"_s, u"Pay\u00A0VAT"_s} << u"pay vat"_s << u"=0,1"_s;
    QTest::newRow("a double space twin")
        << QStringList{u"Acme  Studio"_s, u"acme studio"_s} << u"Acme Studio"_s << u"=0,1"_s;
    QTest::newRow("a zero-width space twin")
        << QStringList{u"Pay VAT"_s, u"Pay V\u200BAT"_s} << u"Pay VAT"_s << u"=0,1"_s;
    // Neither name equals the text while the accents are on. Once they are off both do, however
    // the accent was stored.
    QTest::newRow("two spellings of one accent")
        << QStringList{u"Caf\u00E9 menu"_s, u"Cafe\u0301 menu"_s} << u"cafe menu"_s
        << u"\u22480,1"_s;

    // Quotes as Wren lists names.
    QTest::newRow("quoted as Wren lists it")
        << QStringList{u"Report"_s, u"Report draft"_s} << u"\u201CReport draft\u201D"_s << u"=1"_s;
    // The text is compared with its quotes before they are taken off. In the other order it would
    // name position 1 instead.
    QTest::newRow("a name that has the quotes")
        << QStringList{u"\"Report\""_s, u"Report"_s} << u"\"report\""_s << u"=0"_s;
}

void TestWrenNameForm::rule()
{
    QFETCH(QStringList, names);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const WrenNameForm::Matches found = WrenNameForm::match(names, text);
    // Positions are joined in the order match returns them, so a change of order fails the
    // comparison as well.
    QStringList rows;
    for (const qsizetype i : found.indices)
        rows.append(QString::number(i));
    QString step;
    // With no default branch, a compiler can warn here when a new step is added to the
    // enumeration.
    switch (found.step) {
    case WrenNameForm::Step::none:
        step = u"-"_s;
        break;
    case WrenNameForm::Step::equal:
        step = u"="_s;
        break;
    case WrenNameForm::Step::equalWithoutMarks:
        step = u"\u2248"_s;
        break;
    case WrenNameForm::Step::words:
        step = u"~"_s;
        break;
    }
    QCOMPARE(step + rows.join(u','), expected);
}

void TestWrenNameForm::invoiceNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("spelled");
    QTest::addColumn<qint64>("value"); // -1: none
    QTest::newRow("digits") << u"12"_s << true << qint64(12);
    // The sign, the letters, the blank and the leading zeros are all passed over, which leaves 12.
    QTest::newRow("# INV- and zeros") << u"#INV- 0012"_s << true << qint64(12);
    QTest::newRow("No.") << u"No.12"_s << true << qint64(12);
    // This is the largest value a qint64 can hold, so a limit set one too low would show here.
    QTest::newRow("19 digits") << u"9223372036854775807"_s << true << qint64(9223372036854775807LL);
    // Twenty digits exceed a qint64. The text still counts as spelled like a number but carries no
    // value, which is why the two results are kept apart.
    QTest::newRow("too many digits") << u"92233720368547758070"_s << true << qint64(-1);
    QTest::newRow("# after the digits") << u"12#"_s << false << qint64(-1);
    // A word in front makes this a name rather than a number, so the 9 is not picked out of it.
    QTest::newRow("a client's name") << u"Studio #9"_s << false << qint64(-1);
}

void TestWrenNameForm::invoiceNumbers()
{
    QFETCH(QString, text);
    QFETCH(bool, spelled);
    QFETCH(qint64, value);
    const WrenNameForm::InvoiceNumber number = WrenNameForm::invoiceNumber(text);
    QCOMPARE(number.spelled, spelled);
    // value_or turns a missing value into the -1 of the table. No row expects a real value of -1,
    // so the two cannot be confused.
    QCOMPARE(number.value.value_or(-1), value);
}

// The form is built in pieces so that its time stays linear; cut where normalization cannot
// reach across, the pieces give what normalizing the whole text at once gives.
void TestWrenNameForm::longTextsNormalizeAsAWhole()
{
    // Chosen to be hard to cut into pieces. Marks of different combining classes change places
    // when normalized, and some characters of class 0 still join the one before: U+1100, U+1161
    // and U+11A8 together become one Hangul syllable. A cut before each character of class 0 would
    // therefore give a different text.
    const QList<QString> alphabet{
        u"a"_s,          u"E"_s,      u"-"_s,      u"\u00E9"_s, u"\u0301"_s, u"\u0316"_s,
        u"\u0327"_s,     u"\u1100"_s, u"\u1161"_s, u"\u11A8"_s, u"\uAC00"_s, u"\u0B47"_s,
        u"\u0B3E"_s,     u"\u1E0A"_s, u"\u0323"_s, u"\u00C5"_s, u"\u212B"_s, u"\u0344"_s,
        u"\U0001D15E"_s, u"\u0928"_s, u"\u093C"_s, u"\u00DF"_s};
    // The marks of the alphabet: a text of these alone shows nothing, so has no form.
    const QList<QString> unseen{u"\u0301"_s, u"\u0316"_s, u"\u0327"_s, u"\u0B47"_s,
                                u"\u0B3E"_s, u"\u0323"_s, u"\u0344"_s, u"\u093C"_s};
    QRandomGenerator random(71);
    for (int round = 0; round < 200; ++round) {
        QString text;
        int marks = 0;
        bool seen = false;
        // Lengths run from 1 to 1200 UTF-16 units. A character of two units can carry the text one
        // unit past the drawn length.
        const int length = 1 + random.bounded(1200);
        while (text.size() < length) {
            const QString& next = alphabet.at(random.bounded(int(alphabet.size())));
            // Set before the limit on marks may skip the character. That does no harm, as each
            // character that can be skipped is in the unseen list.
            seen = seen || !unseen.contains(next);
            // For the one character outside the basic plane, at(0) is a surrogate. Its class is 0,
            // so it is not counted as a mark.
            const bool mark = QChar::combiningClass(next.at(0).unicode()) != 0;
            // Stacks of more than 30 marks are cut as the stream-safe format cuts them.
            if (mark && ++marks > 20)
                continue;
            // The count starts again after a character of class 0, so at most 20 characters with a
            // combining class follow one another in the text.
            if (!mark)
                marks = 0;
            text += next;
        }
        // Full case folding: "\u00DF" is the one letter here that folds to two.
        const QString whole = seen ? text.normalized(QString::NormalizationForm_C)
                                         .toCaseFolded()
                                         .replace(u"\u00DF"_s, u"ss"_s)
                                         .normalized(QString::NormalizationForm_C)
                                   : QString();
        // The expected form is normalized a second time after folding, because folding does not
        // keep a text composed.
        QCOMPARE(WrenNameForm::of(text), whole);
        const QString bare = WrenNameForm::withoutMarks(whole);
        // Taking marks off can leave pieces that would compose again, so the result must already
        // be in composed form.
        QCOMPARE(bare, bare.normalized(QString::NormalizationForm_C));
    }
    // A long stack of one accent gives each letter its accent.
    QString decomposed;
    // 65536 units go in and 32768 come out, one accented letter for each pair. An accent lost or
    // moved at a cut between pieces would change the result.
    for (int i = 0; i < 32768; ++i)
        decomposed += u"e\u0301"_s;
    QCOMPARE(WrenNameForm::of(decomposed), QString(32768, QChar(u'\u00E9')));
    QCOMPARE(WrenNameForm::withoutMarks(WrenNameForm::of(decomposed)), QString(32768, QChar(u'e')));
}

namespace {

// The words of a generated name, with an oracle of its own: names and texts are words of
// letters joined by blanks, so a text names a name when their word lists are equal (ignoring
// case), else equal with accents read as their letters, else when the text's words run
// unbroken inside the name's.
struct Word
{
    QString spelled;
    QString plain; // lower case, accents as their letters
};

// The pool is full of near misses. "Start" contains the letters of "Art" and "Website" those of
// "Web", which catches matching inside words, while pairs with and without an accent separate the
// first two steps. No word is made of digits alone, so the oracle needs no rule for bare numbers.
const QList<Word>& words()
{
    static const QList<Word> pool{{u"Art"_s, u"art"_s},
                                  {u"Start"_s, u"start"_s},
                                  {u"Caf\u00E9"_s, u"cafe"_s},
                                  {u"Cafe"_s, u"cafe"_s},
                                  {u"Nord"_s, u"nord"_s},
                                  {u"NORD"_s, u"nord"_s},
                                  {u"Report"_s, u"report"_s},
                                  {u"Q1"_s, u"q1"_s},
                                  {u"Web"_s, u"web"_s},
                                  {u"Website"_s, u"website"_s},
                                  {u"Cr\u00E8me"_s, u"creme"_s},
                                  {u"creme"_s, u"creme"_s},
                                  {u"Jo"_s, u"jo"_s},
                                  {u"\u00C9cole"_s, u"ecole"_s},
                                  {u"ecole"_s, u"ecole"_s},
                                  {u"Na\u00EFve"_s, u"naive"_s}};
    return pool;
}

struct Generated
{
    QString text;
    QList<QString> exact; // the words' own lower case, accents kept
    // Has the same length and order as exact, since each word adds one entry to both.
    QList<QString> plain;
};

// Builds a name of count words and records its word lists on the way, so the expected answer does
// not depend on the code under test. Every random draw affects the later ones, so a changed order
// of calls gives different names from the same seed.
Generated generate(QRandomGenerator& random, int count)
{
    Generated out;
    // Each of these reduces to a single space in the form: two spaces, a no-break space, or a
    // space followed by a zero-width one.
    const QStringList blanks{u" "_s, u"  "_s, u"\u00A0"_s, u" \u200B"_s};
    for (int i = 0; i < count; ++i) {
        const Word& word = words().at(random.bounded(int(words().size())));
        if (i > 0)
            out.text += blanks.at(random.bounded(int(blanks.size())));
        // About one word in three is written in capitals. The lists below use the pool's spelling,
        // so they stay the same whichever way the word is written.
        out.text += random.bounded(3) == 0 ? word.spelled.toUpper() : word.spelled;
        out.exact.append(word.spelled.toLower());
        out.plain.append(word.plain);
    }
    return out;
}

// Tries each start where the text still fits. With the name report, q1, web and the text q1, web,
// the first try compares report, q1 and fails, and the second succeeds. A text longer than the
// name never enters the loop and gives false.
bool runsInside(const QList<QString>& name, const QList<QString>& text)
{
    for (qsizetype at = 0; at + text.size() <= name.size(); ++at) {
        if (name.mid(at, text.size()) == text)
            return true;
    }
    return false;
}

} // namespace

void TestWrenNameForm::generatedNames()
{
    QRandomGenerator random(7101);
    for (int round = 0; round < 3000; ++round) {
        QList<Generated> names;
        QStringList texts;
        // One to five names of one to three words each. The number is drawn once, when the loop
        // starts, and counted down.
        for (int i = 1 + random.bounded(5); i > 0; --i) {
            names.append(generate(random, 1 + random.bounded(3)));
            texts.append(names.last().text);
        }
        // One or two words keep the text short, so that it often equals a name or lies inside one.
        const Generated text = generate(random, 1 + random.bounded(2));
        QList<qsizetype> expected;
        QString step = u"-"_s;
        // Runs one step over all names and returns whether it found anything. A step that finds
        // nothing leaves expected empty, so the next one can use the same list without clearing
        // it.
        const auto collect = [&](const QString& mark, auto&& fits) {
            for (qsizetype i = 0; i < names.size(); ++i) {
                if (fits(names.at(i)))
                    expected.append(i);
            }
            if (!expected.isEmpty())
                step = mark;
            return !expected.isEmpty();
        };
        // The || stops at the first step with a hit, which gives the same precedence as match. The
        // word step compares the exact lists, so "cafe" is not found inside a longer name that
        // spells it with an accent.
        collect(u"="_s, [&](const Generated& name) { return name.exact == text.exact; })
            || collect(u"\u2248"_s, [&](const Generated& name) { return name.plain == text.plain; })
            || collect(u"~"_s,
                       [&](const Generated& name) { return runsInside(name.exact, text.exact); });

        const WrenNameForm::Matches found = WrenNameForm::match(texts, text.text);
        const QString got = found.step == WrenNameForm::Step::equal               ? u"="_s
                            : found.step == WrenNameForm::Step::equalWithoutMarks ? u"\u2248"_s
                            : found.step == WrenNameForm::Step::words             ? u"~"_s
                                                                                  : u"-"_s;
        // Both the step and the full list of positions must agree. The message prints the text and
        // the names, as the round alone would not show what was generated.
        QVERIFY2(got == step && found.indices == expected,
                 qPrintable(u"text \""_s + text.text + u"\" names: "_s + texts.join(u" | ")));
    }
}

WORKLOOM_TEST_APPLESS_MAIN(TestWrenNameForm)
#include "tst_wrennameform.moc"
