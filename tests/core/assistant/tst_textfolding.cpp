/*
 * Checks the TextFolding helpers against fixed strings: a narrow and a wide trim, folding that
 * ignores case, accents and width together, and counting, cutting and splitting text by whole
 * characters as a reader sees them. The trims and the folding run from tables of rows, the rest
 * from literals in one method.
 */
#include "TestMain.h"
#include "assistant/TextFolding.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestTextFolding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void trims_data();
    void trims();
    void fold_data();
    void fold();
    void graphemes();
};

void TestTextFolding::trims_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("spacesAndTabs");
    QTest::addColumn<QString>("whitespaceAndNewlines");

    QTest::newRow("line breaks stay for the narrow trim") << " \tx y\n "
                                                          << "x y\n"
                                                          << "x y";
    QTest::newRow("no-break and ideographic spaces") << u"\u00A0x\u3000"_s << "x"
                                                     << "x";
    // Both characters break lines, so only the wide trim removes them.
    QTest::newRow("line separator and NEL") << u"\u2028x\u0085"_s << u"\u2028x\u0085"_s << "x";
    QTest::newRow("all blank") << " \t "
                               << ""
                               << "";
}

void TestTextFolding::trims()
{
    QFETCH(QString, text);
    QFETCH(QString, spacesAndTabs);
    QFETCH(QString, whitespaceAndNewlines);

    QCOMPARE(TextFolding::trimSpacesAndTabs(text), spacesAndTabs);
    QCOMPARE(TextFolding::trimWhitespaceAndNewlines(text), whitespaceAndNewlines);
}

void TestTextFolding::fold_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("folded");

    QTest::newRow("accents, composed and decomposed") << u"Café Cafe\u0301"_s << "cafe cafe";
    QTest::newRow("full-width") << u"\uFF37\uFF45\uFF42"_s << "web";
    // Hangul syllables split into separate letters when decomposed, so removing accents must not
    // leave them in that form.
    QTest::newRow("hangul stays composed") << u"한국"_s << u"한국"_s;
    // Ø has no decomposition in Unicode, so only its case changes.
    QTest::newRow("letters without marks stay") << u"Øresund"_s << u"øresund"_s;
}

void TestTextFolding::fold()
{
    QFETCH(QString, text);
    QFETCH(QString, folded);

    QCOMPARE(TextFolding::fold(
                 text,
                 {.caseInsensitive = true, .diacriticInsensitive = true, .widthInsensitive = true}),
             folded);
}

void TestTextFolding::graphemes()
{
    // A decomposed é and a flag are one character each.
    const QString text = u"e\u0301\U0001F1EC\U0001F1E7ab"_s;
    // Eight UTF-16 units make four characters: e with its accent, the flag's two surrogate pairs,
    // a and b.
    QCOMPARE(TextFolding::graphemeCount(text), 4);
    QCOMPARE(TextFolding::leftGraphemes(text, 2), u"e\u0301\U0001F1EC\U0001F1E7"_s);
    // Asking for more characters than there are gives the whole text.
    QCOMPARE(TextFolding::leftGraphemes(text, 9), text);
    // Cuts from the end: three of four go, and the accent stays with its e.
    QCOMPARE(TextFolding::chopGraphemes(text, 3), u"e\u0301"_s);
    QCOMPARE(TextFolding::chopGraphemes(text, 4), QString());
    // Runs of white space, and those at either end, give no empty parts.
    QCOMPARE(TextFolding::splitOnWhitespace(u" a\u2029 b\t\tc "_s),
             (QStringList{u"a"_s, u"b"_s, u"c"_s}));
}

WORKLOOM_TEST_APPLESS_MAIN(TestTextFolding)
#include "tst_textfolding.moc"
