/*
 * Checks the Studio's rules as plain function calls, with no window, store or fixture. Inputs come
 * from small builders and expected results are written out, mostly as data rows, so a row's name
 * tells which rule broke. Saving is tested by handing a document to the save functions and reading
 * the copy they return, then feeding that copy on to the preview and block readers. Table
 * operations likewise return a new grid, which lets a refused operation be checked by comparing
 * the result with its input.
 */
#include "TestMain.h"

#include "StudioTestData.h"
#include "models/JsonCoding.h"
#include "studio/StudioRules.h"

using namespace Qt::StringLiterals;
using namespace StudioTestData;
using namespace StudioRules;

// The Studio's plain rules: filters and menus, card previews, word counts and heights, the
// copies the editors hand back and every table operation, short rows included.
class TestStudioRules : public QObject
{
    Q_OBJECT

    static QList<StudioDocument> library()
    {
        // The four differ where the filters need it: "Rebrand" and "rebrand" differ only in case,
        // Notes has no client, and Plain has no project. The filter rows expect titles in this
        // order.
        return {doc(u"Rebrand proposal"_s, u"logo work"_s, at(2026, 3, 1), u"Northwind"_s,
                    u"Rebrand"_s),
                doc(u"quote"_s, u"numbers"_s, at(2026, 3, 2), u"Blue Heron"_s, u"rebrand"_s),
                doc(u"Notes"_s, u"two words"_s, at(2026, 3, 3), std::nullopt, u"Rebrand"_s),
                doc(u"Plain"_s, u"nothing"_s, at(2026, 3, 4), u"Northwind"_s)};
    }

private slots:
    // A row's preview that stops short of the body ends at a whole word with an ellipsis.
    void shownPreview_data()
    {
        // The content column is the full body, preview is the stored shorter text and shown is
        // what the row displays. An ellipsis is expected only when the preview is a beginning of
        // the body and more text follows.
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("preview");
        QTest::addColumn<QString>("shown");
        const QString body = u"Three weeks of design and two rounds of changes"_s;
        QTest::newRow("whole body") << body << body << body;
        QTest::newRow("stops inside a word")
            << body << u"Three weeks of des"_s << u"Three weeks of\u2026"_s;
        QTest::newRow("stops after a space")
            << body << u"Three weeks of "_s << u"Three weeks of\u2026"_s;
        // The preview already ends on a whole word because a space comes next in the body, so "of"
        // must not be dropped.
        QTest::newRow("stops before a space")
            << body << u"Three weeks of"_s << u"Three weeks of\u2026"_s;
        // With no space to cut back to, the eight letters stay as they are; cutting to the last
        // whole word would leave nothing.
        QTest::newRow("one long word")
            << u"Supercalifragilistic"_s << u"Supercal"_s << u"Supercal\u2026"_s;
        // The body has a line feed where the preview has a space, and the two must still be seen
        // as the same text.
        QTest::newRow("line breaks read as spaces")
            << u"Intro\nThree weeks"_s << u"Intro Thr"_s << u"Intro\u2026"_s;
        // The cut first leaves "Done." and the full stop then gives way to the ellipsis.
        QTest::newRow("stops after a full stop")
            << u"Done. Next steps"_s << u"Done. Ne"_s << u"Done\u2026"_s;
        QTest::newRow("only blank lines after") << u"Done\n\n"_s << u"Done"_s << u"Done"_s;
        // This text is not a beginning of the body, so it is shown untouched, without an ellipsis.
        QTest::newRow("a preview of its own")
            << u"abc def"_s << u"Summary by Wren"_s << u"Summary by Wren"_s;
    }
    void shownPreview()
    {
        QFETCH(QString, content);
        QFETCH(QString, preview);
        QFETCH(QString, shown);
        StudioDocument d = doc(u"T"_s, content, at(2026, 3, 9));
        d.preview = preview;
        QCOMPARE(StudioRules::shownPreview(d), shown);
    }

    // The preview a save stores (80 or 120 characters) shows cut at a word.
    void savedPreviewShowsCutAtAWord()
    {
        // "words0 " to "words9 " take 7 characters each, 70 in all, and "words10 " brings that to
        // 78. Character 80 therefore falls inside "words11", so the shown text should go back to
        // "words10", 77 characters before the ellipsis.
        QString body;
        for (int i = 0; i < 30; ++i)
            body += u"words%1 "_s.arg(i);
        const StudioDocument saved =
            sheetSaved(doc(u"T"_s, QString(), at(2026, 3, 1)), u"T"_s, body, std::nullopt,
                       std::nullopt, std::nullopt, at(2026, 3, 9));
        QCOMPARE(saved.preview.size(), 80);
        QVERIFY(!saved.preview.endsWith(u' '));
        const QString shown = StudioRules::shownPreview(saved);
        QVERIFY(shown.endsWith(u"\u2026"_s));
        const QString words = shown.chopped(1);
        // The added space proves that the cut fell at the end of a word: "words1" cut out of
        // "words10" would fail here.
        QVERIFY(body.startsWith(words + u' '));
        QVERIFY(words.size() > 60);
    }

    void filters_data()
    {
        QTest::addColumn<QString>("search");
        // An empty optional means no filter on that field, which is not the same as asking for
        // documents without a project or client.
        QTest::addColumn<std::optional<QString>>("project");
        QTest::addColumn<std::optional<QString>>("client");
        QTest::addColumn<QStringList>("titles");
        using O = std::optional<QString>;
        QTest::newRow("empty passes all")
            << u""_s << O() << O()
            << QStringList{u"Rebrand proposal"_s, u"quote"_s, u"Notes"_s, u"Plain"_s};
        // The search text is not trimmed. Notes matches through its body "two words", which shows
        // that bodies are searched as well as titles.
        QTest::newRow("one space")
            << u" "_s << O() << O() << QStringList{u"Rebrand proposal"_s, u"Notes"_s};
        QTest::newRow("capitals find small letters")
            << u"QUOTE"_s << O() << O() << QStringList{u"quote"_s};
        QTest::newRow("client name is not searched") << u"Heron"_s << O() << O() << QStringList{};
        QTest::newRow("project exact case")
            << u""_s << O(u"Rebrand"_s) << O() << QStringList{u"Rebrand proposal"_s, u"Notes"_s};
        // Notes also has an "o" and the right project, but falls out because it has no client.
        QTest::newRow("all three combine")
            << u"o"_s << O(u"Rebrand"_s) << O(u"Northwind"_s) << QStringList{u"Rebrand proposal"_s};
        QTest::newRow("no client name fails a client filter")
            << u""_s << O(u"Rebrand"_s) << O(u"Nobody"_s) << QStringList{};
    }
    void filters()
    {
        QFETCH(QString, search);
        QFETCH(std::optional<QString>, project);
        QFETCH(std::optional<QString>, client);
        QFETCH(QStringList, titles);
        QStringList shown;
        for (const StudioDocument& d : filtered(library(), {search, project, client}))
            shown.append(d.title);
        QCOMPARE(shown, titles);
    }

    // A cleared search shows the store's own list: years of documents are not copied again on
    // every key.
    void noFilterSharesTheDocuments()
    {
        const QList<StudioDocument> documents = library();
        const QList<StudioDocument> shown = filtered(documents, {});
        QCOMPARE(shown.size(), documents.size());
        // QList shares its data between copies until one is changed, so equal data pointers mean
        // that nothing was copied. constData() is used because it never forces a copy itself.
        QCOMPARE(shown.constData(), documents.constData());
        // All four documents contain an "o", so a real search builds its own list even when
        // nothing is filtered out.
        QVERIFY(filtered(documents, {u"o"_s, std::nullopt, std::nullopt}).constData()
                != documents.constData());
    }

    void filterMenus()
    {
        // Menu entries are sorted, listed once each and kept apart by case; documents without a
        // value add no entry. The extra parentheses stop the macro from splitting its arguments at
        // the commas inside the braces.
        QCOMPARE(uniqueProjects(library()), (QStringList{u"Rebrand"_s, u"rebrand"_s}));
        QCOMPARE(uniqueClients(library()), (QStringList{u"Blue Heron"_s, u"Northwind"_s}));
        const StudioDocument blank = blankDocument(QUuid::createUuid(), at(2026, 3, 9), u"X"_s);
        QCOMPARE(blank.project, std::optional<QString>(u"X"_s));
        QCOMPARE(blank.clientName, std::nullopt);
        QCOMPARE(blank.type, StudioDocument::DocumentType::doc);
    }

    void previewLines_data()
    {
        // The second value of a PreviewLine is true for a heading. A leading # is enough for that,
        // even with no space after it or no text at all.
        QTest::addColumn<QString>("content");
        QTest::addColumn<QList<PreviewLine>>("lines");
        QTest::newRow("blank lines only") << u"\n  \n\t\n"_s << QList<PreviewLine>{};
        QTest::newRow("heading") << u"## Scope"_s << QList<PreviewLine>{{u"Scope"_s, true}};
        QTest::newRow("only hashes") << u"###"_s << QList<PreviewLine>{{u""_s, true}};
        QTest::newRow("tag") << u"#tag"_s << QList<PreviewLine>{{u"tag"_s, true}};
        // Open and ticked boxes and bullets become their symbols. Double asterisks are removed,
        // while single ones stay in the text.
        QTest::newRow("markers") << u"- [ ] a\n- [x] b\n- c\n**bold** *it*"_s
                                 << QList<PreviewLine>{{u"\u2610 a"_s, false},
                                                       {u"\u2611 b"_s, false},
                                                       {u"\u2022 c"_s, false},
                                                       {u"bold *it*"_s, false}};
        QTest::newRow("capital X is a bullet")
            << u"- [X] done"_s << QList<PreviewLine>{{u"\u2022 [X] done"_s, false}};
        // The dash and space are replaced wherever they stand, not just at the start of a line.
        QTest::newRow("dash inside a sentence")
            << u"one - two"_s << QList<PreviewLine>{{u"one \u2022 two"_s, false}};
    }
    void previewLines()
    {
        QFETCH(QString, content);
        QFETCH(QList<PreviewLine>, lines);
        QCOMPARE(StudioRules::previewLines(content), lines);
    }

    void previewKeepsNineNonBlankLines()
    {
        QString content;
        for (int i = 0; i < 12; ++i)
            content += u"line %1\n\n"_s.arg(i);
        const QList<PreviewLine> lines = StudioRules::previewLines(content);
        QCOMPARE(lines.size(), 9);
        QCOMPARE(lines.last().text, u"line 8"_s);
    }

    void words_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
        QTest::newRow("empty") << u""_s << u"0 words"_s;
        QTest::newRow("one") << u"hello"_s << u"1 word"_s;
        QTest::newRow("two") << u"hello there"_s << u"2 words"_s;
        QTest::newRow("runs of separators") << u"  a \n\n\t b  "_s << u"2 words"_s;
    }
    void words()
    {
        QFETCH(QString, text);
        QFETCH(QString, label);
        QCOMPARE(wordCountText(countWords(text)), label);
    }

    void heights_data()
    {
        // The values fit 25 for each row plus 20, held between 52 and 680, with a new row after
        // every 88 characters. One row gives 45, raised to 52; two give 70; 26 give 670; 27 give
        // 695, lowered to 680.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("height");
        QTest::newRow("empty") << u""_s << 52;
        QTest::newRow("88 characters") << QString(88, u'a') << 52;
        QTest::newRow("89 characters") << QString(89, u'a') << 70;
        QTest::newRow("two short lines") << u"a\nb"_s << 70;
        QTest::newRow("26 rows") << QString(u"a\n"_s).repeated(25) + u"a"_s << 670;
        QTest::newRow("27 rows") << QString(u"a\n"_s).repeated(26) + u"a"_s << 680;
        QTest::newRow("a megabyte line") << QString(1 << 20, u'a') << 680;
    }
    void heights()
    {
        QFETCH(QString, text);
        QFETCH(int, height);
        QCOMPARE(editorHeight(text), height);
    }

    void sheetCopy()
    {
        StudioDocument d = doc(u"Old"_s, u"old body"_s, at(2026, 3, 1));
        // Each line is 13 characters with its line feed, 260 in all, so the 80-character preview
        // crosses several line feeds that must be turned into spaces.
        const QString body = QString(u"line of text\n"_s).repeated(20);
        StudioDocument saved =
            sheetSaved(d, u"   "_s, body, std::nullopt, u"Ghost"_s, u"P"_s, at(2026, 3, 9));
        QCOMPARE(saved.title, u"Untitled"_s);
        QCOMPARE(saved.content, body);
        QCOMPARE(saved.preview.size(), 80);
        QVERIFY(!saved.preview.contains(u'\n'));
        // "Ghost" was handed in with an empty value before it, and such a name must not reach the
        // copy.
        QCOMPARE(saved.clientName, std::nullopt);
        QCOMPARE(saved.updatedAt, at(2026, 3, 9));
        // A document that had no blocks does not gain any from a save in the sheet.
        QVERIFY(!saved.structuredData);
        saved = sheetSaved(d, u"  Kept \t"_s, body, std::nullopt, {}, {}, at(2026, 3, 9));
        QCOMPARE(saved.title, u"Kept"_s);
    }

    // A body edited in the sheet reaches a stored block document; its tables stay.
    void sheetEditsReachBlocks()
    {
        StudioDocument d = doc(u"T"_s, u"old"_s, at(2026, 3, 1));
        const StudioDocumentBlock text = textBlock(u"old"_s);
        const StudioDocumentBlock table = tableBlock(grid({u"A"_s}, {{u"1"_s}}));
        d.structuredData = blocksJson({text, table});
        // The sheet offers only the text for editing; the table's cells are not part of it.
        QCOMPARE(sheetBody(d), u"old"_s);
        const StudioDocument saved =
            sheetSaved(d, u"T"_s, u"new words"_s, {}, {}, {}, at(2026, 3, 9));
        const StudioDocumentBlocks blocks = saved.resolvedBlocks();
        QCOMPARE(blocks.blocks.size(), 2);
        // The new words go into the existing text block, which keeps its id, rather than into a
        // new block.
        QCOMPARE(blocks.blocks.at(0).id, text.id);
        QCOMPARE(blocks.blocks.at(0).text, std::optional<QString>(u"new words"_s));
        QCOMPARE(blocks.blocks.at(1).table, table.table);
        // The plain content is built again from all blocks: a blank line between blocks, then the
        // table's titles and rows, one to a line.
        QCOMPARE(saved.content, u"new words\n\nA\n1"_s);
        // An unchanged body leaves the stored blocks alone.
        QCOMPARE(sheetSaved(d, u"T"_s, u"old"_s, {}, {}, {}, at(2026, 3, 9)).structuredData,
                 d.structuredData);
    }

    void blockCopy()
    {
        StudioDocument draft = doc(u" \n "_s, QString(), at(2026, 3, 1));
        StudioDocumentBlocks blocks;
        blocks.blocks = {textBlock(QString(130, u'x') + u"\nmore"_s),
                         tableBlock(grid({u"A"_s, u"B"_s}, {{u"1"_s, u"2"_s}}))};
        const StudioDocument saved =
            blocksSaved(draft, blocks, std::nullopt, std::nullopt, at(2026, 3, 9));
        QCOMPARE(saved.title, u"Untitled"_s);
        // A block save keeps 120 characters for the preview, where the sheet's save keeps 80.
        QCOMPARE(saved.preview.size(), 120);
        QVERIFY(saved.content.endsWith(u"A\tB\n1\t2"_s));
        // Short content: the whole of it, line feeds turned to spaces and tabs kept.
        blocks.blocks = {textBlock(u"a\nb"_s), tableBlock(grid({u"A"_s, u"B"_s}, {}))};
        // The two spaces come from the blank line between the blocks, as each line feed becomes
        // one space.
        QCOMPARE(blocksSaved(draft, blocks, {}, {}, at(2026, 3, 9)).preview, u"a b  A\tB"_s);
        QCOMPARE(saved.resolvedBlocks().blocks.size(), 2);
    }

    void gridOperations()
    {
        namespace G = StudioRules::Grid;
        DocumentGridData g = DocumentGridData::makeDefault();
        // The default grid's row starts with no cells although it has columns. Rows may be shorter
        // than the column list, and a missing cell reads as empty text.
        QVERIFY(g.rows.first().cells.isEmpty());
        QCOMPARE(G::cell(g, 0, 1), QString());
        // Typing into the second cell of an empty row completes the row up to it.
        g = G::setCell(g, 0, 1, u"b"_s);
        QCOMPARE(g.rows.first().cells, (QStringList{u""_s, u"b"_s}));
        // Out of range does nothing and never fails.
        QCOMPARE(G::setCell(g, 5, 0, u"x"_s), g);
        QCOMPARE(G::moveRow(g, 0, 3), g);
        QCOMPARE(G::deleteRow(g, 7), g);

        g = G::addColumn(g);
        QCOMPARE(g.columns.last().title, u"Column 3"_s);
        QCOMPARE(g.rows.first().cells.size(), 3);
        // New titles go by the number of columns, not by the titles in use. Deleting the middle
        // one of three leaves two, so the next is "Column 3" again, beside the one already there.
        // Tell columns apart by id, not by title.
        g = G::deleteColumn(g, 1);
        g = G::addColumn(g);
        QCOMPARE(g.columns.last().title, u"Column 3"_s);
        DocumentGridData one = g;
        // The last remaining column cannot be deleted, so the grid comes back unchanged. Rows have
        // no such limit, as the last check here deletes both.
        one.columns = {one.columns.first()};
        QCOMPARE(G::deleteColumn(one, 0), one);

        const DocumentGridData dup = G::duplicateRow(g, 0);
        QCOMPARE(dup.rows.size(), 2);
        QCOMPARE(dup.rows.at(1).cells, dup.rows.at(0).cells);
        // A duplicated row copies the cells but needs an id of its own.
        QVERIFY(dup.rows.at(1).id != dup.rows.at(0).id);
        QCOMPARE(G::deleteRow(G::deleteRow(dup, 0), 0).rows.size(), 0);
    }

    // Moving a column carries every row's cell with it, short rows included.
    void movingColumnsKeepsCellsUnderTheirColumn_data()
    {
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("full row") << QStringList{u"a"_s, u"b"_s, u"c"_s} << 0 << 2;
        // The columns become B, C, A, so "a" must now be read at index 2 of a row that held one
        // cell. Moving only the cells that exist would leave it under B.
        QTest::newRow("first cell only, moved right") << QStringList{u"a"_s} << 0 << 2;
        // The moved column has no cell here, yet "a" must still shift from index 0 to 1, because
        // the order becomes C, A, B.
        QTest::newRow("short row, last column moved left") << QStringList{u"a"_s} << 2 << 0;
        QTest::newRow("empty row") << QStringList{} << 1 << 0;
    }
    void movingColumnsKeepsCellsUnderTheirColumn()
    {
        QFETCH(QStringList, cells);
        QFETCH(int, from);
        QFETCH(int, to);
        const DocumentGridData g = grid({u"A"_s, u"B"_s, u"C"_s}, {cells});
        const DocumentGridData moved = StudioRules::Grid::moveColumn(g, from, to);
        for (int c = 0; c < 3; ++c) {
            // Columns are followed by id, since the index is what the move changes. Each column's
            // cell must read the same at its old and new place, with missing cells read as empty.
            const QUuid column = g.columns.at(c).id;
            int now = -1;
            for (int k = 0; k < 3; ++k)
                if (moved.columns.at(k).id == column)
                    now = k;
            QCOMPARE(StudioRules::Grid::cell(moved, 0, now), StudioRules::Grid::cell(g, 0, c));
        }
    }
};

WORKLOOM_TEST_MAIN(TestStudioRules)
#include "tst_studiorules.moc"
