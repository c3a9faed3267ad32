/*
 * Drives the document editors with real key presses, mouse clicks and direct calls, then compares
 * the text, block list, signals, dialogs and files they leave behind. The tests start at the
 * rich-text view and its controller, go on to the sheet and the block workspace that embed such
 * views, and end with the file shelf. Saving is observed through the editors' signals: an editor
 * hands out a finished StudioDocument, and the test passes it to a store itself when the store's
 * reaction matters. The tests share a fixture, rebuilt for each run, and a scripted dialog service
 * whose answers must be queued before the call that asks for them.
 */
#include "TestMain.h"

#include "DrawnContrast.h"
#include "ScriptedDialogService.h"
#include "SectionFixture.h"
#include "StudioTestData.h"
#include "backend/StudioAssetService.h"
#include "backend/SupabaseManager.h"
#include "models/Uuid.h"
#include "stores/ClientStore.h"
#include "stores/DocumentStore.h"
#include "stores/ProjectStore.h"
#include "studio/MacRichTextEditor.h"
#include "studio/MacStudioEditWorkspace.h"
#include "studio/MacStudioFileShelf.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoroSignal>
#include <QCoroTask>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace StudioTestData;

// The rich-text view's keys and styling, the controller's edits (one undo step each), the
// one-document sheet, the block editor's blocks and tables, and attachments added, dropped
// and removed against the local backend.
// A signal the test fires by hand; QTimer's timeout carries a private tag that the sanitizer
// flags when a coroutine awaits it.
class StudioTestGate final : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    // Awaited by the fetch in shelfOpens, which stays suspended until the test emits this. That
    // makes the length of the pretend download a matter of order rather than of time.
    void opened();
};

// Qt Test runs init and cleanup around each data row, so no row sees stores, files or dialog
// answers left by the row before it.
class TestStudioEditors : public QObject
{
    Q_OBJECT

    std::unique_ptr<SectionFixture> f;
    // Takes the place of the user in dialogs: tests queue a reply with setNextConfirmation or
    // setNextFile and read what was asked through last(). It outlives the fixture, so init has to
    // clear it.
    ScriptedDialogService dialogs;

    // Reads the stores and clock out of the fixture, so it can be called only between init and
    // cleanup.
    MacRichDocumentEditor::Services sheetServices()
    {
        return {f->store<ClientStore>(), f->store<ProjectStore>(), f->clock(), dialogs};
    }
    EditWorkspaceServices workspaceServices()
    {
        return {f->store<ClientStore>(), f->store<ProjectStore>(), f->clock(), dialogs};
    }
    // Puts the caret at position, and with an anchor of 0 or more selects from the anchor to it.
    // On "abcdef", place(view, 4, 1) selects "bcd" with the caret after the d. The caret may also
    // lie before the anchor, which gives a backward selection.
    static void place(QTextEdit& view, int position, int anchor = -1)
    {
        QTextCursor cursor = view.textCursor();
        cursor.setPosition(anchor < 0 ? position : anchor);
        if (anchor >= 0)
            cursor.setPosition(position, QTextCursor::KeepAnchor);
        // textCursor() returned a copy, so the moves above have no effect on the view until the
        // cursor is set back.
        view.setTextCursor(cursor);
    }
    // The part of the widget that its ancestors leave in view, in its own coordinates.
    static QRect shownPart(const QWidget* widget)
    {
        // Starts from the whole widget and cuts it down by each ancestor in turn. A widget 160
        // wide placed 40 into an ancestor 100 wide sees that ancestor from -40 to 60, which leaves
        // its first 60 pixels. Equality with rect() therefore means that no ancestor clips it.
        QRect shown = widget->rect();
        for (const QWidget* up = widget->parentWidget(); up; up = up->parentWidget())
            shown &= up->rect().translated(-widget->mapTo(up, QPoint()));
        return shown;
    }
    // Hands the path back so that a call can be nested inside an import. The QFile closes as the
    // function returns, so the bytes are written out before the caller reads the file.
    static QString writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        return path;
    }

private slots:
    void init()
    {
        // Built anew rather than reset, so projects added and a backend started by one test are
        // gone in the next.
        f = std::make_unique<SectionFixture>();
        dialogs.clear();
    }
    // Runs after the test function has returned, so editors held as locals are destroyed before
    // the stores and clock they were given.
    void cleanup() { f.reset(); }

    // A caret of -1 stands for the end of the text; other values are offsets into it.
    void returnKey_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("after");
        QTest::newRow("done item continues open")
            << u"- [x] ship"_s << -1 << u"- [x] ship\n- [ ] "_s;
        // Return on an item with no text removes its marker instead of starting another item. The
        // break after "a" stays, so the caret's line is left empty.
        QTest::newRow("empty bullet ends the list") << u"a\n- "_s << -1 << u"a\n"_s;
        // The caret sits inside the marker, at offset 2, and the item still counts as empty. Here
        // the line goes together with its break, leaving "b" as the first line.
        QTest::newRow("empty open item ends the list") << u"- [ ] \nb"_s << 2 << u"b"_s;
        // Without a space between the brackets this is no checklist item. The "[]" counts as the
        // bullet's text, so the item is not empty and a plain "- " follows.
        QTest::newRow("bracket pair is a bullet") << u"- []"_s << -1 << u"- []\n- "_s;
        QTest::newRow("quote breaks plainly") << u"> wise"_s << -1 << u"> wise\n"_s;
        QTest::newRow("title breaks plainly") << u"# T"_s << -1 << u"# T\n"_s;
        // Offset 4 falls after "- ab", so "cd" moves down and gets a marker of its own.
        QTest::newRow("split a bullet") << u"- abcd"_s << 4 << u"- ab\n- cd"_s;
        QTest::newRow("indented bullet is not continued") << u"  - a"_s << -1 << u"  - a\n"_s;
    }
    void returnKey()
    {
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(QString, after);
        MacRichTextView view(text);
        view.show();
        place(view, caret < 0 ? int(text.size()) : caret);
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(view.text(), after);
    }

    // The op column picks the controller call and argument is passed to it. Equal anchor and
    // position mean a bare caret; the divider rows take no argument.
    void controllerEdits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("after");
        QTest::newRow("wrap empty") << u"ab"_s << 1 << 1 << u"wrap"_s << u"**"_s << u"a****b"_s;
        // The selection from 0 to 5 takes in the markers themselves, and wrapping with the same
        // marker again strips them.
        QTest::newRow("unwrap bold") << u"**w**"_s << 0 << 5 << u"wrap"_s << u"**"_s << u"w"_s;
        // A single star is not read as already present just because the text is bold. The result
        // keeps one star on each side, which turns bold into italic.
        QTest::newRow("italic from bold")
            << u"**w**"_s << 0 << 5 << u"wrap"_s << u"*"_s << u"*w*"_s;
        QTest::newRow("title on the middle line")
            << u"a\nb\nc"_s << 2 << 2 << u"prefix"_s << u"# "_s << u"a\n# b\nc"_s;
        QTest::newRow("title again removes it")
            << u"# b"_s << 1 << 1 << u"prefix"_s << u"# "_s << u"b"_s;
        QTest::newRow("heading replaces title")
            << u"# b"_s << 1 << 1 << u"prefix"_s << u"## "_s << u"## b"_s;
        // Offset 9 is the end of the text, so all three lines are covered. One line without the
        // marker is enough to make the command add: "b" gains a bullet, and the two that have one
        // are not given a second.
        QTest::newRow("mixed lines all become bullets")
            << u"- a\nb\n- c"_s << 0 << 9 << u"prefix"_s << u"- "_s << u"- a\n- b\n- c"_s;
        QTest::newRow("all bullets lose them")
            << u"- a\n- b"_s << 0 << 7 << u"prefix"_s << u"- "_s << u"a\nb"_s;
        // The whole "- [ ] " is treated as the line's marker. Matching just the "- " would leave
        // "[ ] a" behind.
        QTest::newRow("bullet on a checklist strips it")
            << u"- [ ] a"_s << 0 << 0 << u"prefix"_s << u"- "_s << u"a"_s;
        QTest::newRow("divider at a line start")
            << u"a\n"_s << 2 << 2 << u"divider"_s << QString() << u"a\n---\n"_s;
        // The divider needs a line to itself, so a break goes in on both sides of it. In the row
        // above, the caret already stood on an empty line and no extra break was added before it.
        QTest::newRow("divider mid-line breaks it")
            << u"ab"_s << 1 << 1 << u"divider"_s << QString() << u"a\n---\nb"_s;
    }
    void controllerEdits()
    {
        QFETCH(QString, text);
        QFETCH(int, anchor);
        QFETCH(int, position);
        QFETCH(QString, op);
        QFETCH(QString, argument);
        QFETCH(QString, after);
        MacRichTextView view(text);
        MacEditorController controller;
        controller.setTextView(&view);
        place(view, position, anchor);
        // Created after the text and caret are in place, so what it records comes from the
        // operation under test.
        QSignalSpy edited(&view, &MacRichTextView::textEdited);
        if (op == u"wrap"_s)
            controller.wrapSelection(argument);
        else if (op == u"prefix"_s)
            controller.setLinePrefix(argument);
        else
            controller.insertDivider();
        QCOMPARE(view.text(), after);
        QVERIFY(!edited.isEmpty());
        // One undo step takes the whole edit back.
        view.undo();
        // The row where two bullets lose their markers changes two lines, so this holds only if
        // the controller groups both changes into one undo step.
        QCOMPARE(view.text(), text);
    }

    void controllerWithoutViewDoesNothing()
    {
        MacEditorController controller;
        {
            // The inner scope destroys the view while it is still attached. The controller must
            // notice this, since the calls below would otherwise reach a dead widget.
            MacRichTextView view(u"x"_s);
            controller.setTextView(&view);
        }
        controller.wrapSelection(u"**"_s);
        controller.setLinePrefix(u"# "_s);
        controller.insertDivider();
        QVERIFY(!controller.textView());
    }

    void emptyWrapLeavesCaretBetweenMarkers()
    {
        // Braces are needed here: with round brackets the line would declare a function named view
        // that returns a MacRichTextView.
        MacRichTextView view{QString()};
        MacEditorController controller;
        controller.setTextView(&view);
        controller.wrapSelection(u"**"_s);
        // The text is now "****", and offset 2 lies between the two pairs, so the next keys typed
        // become bold.
        QCOMPARE(view.textCursor().position(), 2);
    }

    void styling()
    {
        // One line for each styling case; the checks below address them by line and column, both
        // counted from 0, so a change to this string shifts them.
        MacRichTextView view(u"# Title\n#Tag\n- [x] done\n- [X] up\n**b** *i* ***t***\n  ---  "_s);
        view.show();
        // Reads the formats laid over the block's layout, which is where a syntax highlighter puts
        // its styling. The document's own character formats would not show it.
        auto formatsOf = [&](int line) {
            return view.document()->findBlockByNumber(line).layout()->formats();
        };
        // Where ranges overlap, the last one covering the column wins. A column that no range
        // covers gives a default format, so the negative checks also pass for unstyled text.
        auto formatAt = [&](int line, int column) {
            QTextCharFormat found;
            for (const QTextLayout::FormatRange& r : formatsOf(line))
                if (column >= r.start && column < r.start + r.length)
                    found = r.format;
            return found;
        };
        const EditorColors colours = EditorColors::forScheme(ThemeV2::scheme(&view));
        QCOMPARE(formatAt(0, 0).foreground().color(), colours.marker);
        QCOMPARE(formatAt(0, 3).foreground().color(), colours.primary);
        QCOMPARE(formatAt(0, 3).font().bold(), true);
        // "#Tag" has no space after the hash, so it is ordinary text and not a title.
        QVERIFY(!formatAt(1, 1).font().bold());
        QVERIFY(formatAt(2, 7).fontStrikeOut());
        QCOMPARE(formatAt(2, 7).foreground().color(), colours.completed);
        // A capital X does not mark an item as done, so this line is not struck out. Its dash
        // takes the green checked on the next line.
        QVERIFY(!formatAt(3, 7).fontStrikeOut());
        QCOMPARE(formatAt(3, 0).foreground().color(), MacMarkdownHighlighter::editorGreen(0.8));
        QVERIFY(formatAt(4, 2).font().bold());
        QVERIFY(!formatAt(4, 2).fontItalic());
        QVERIFY(formatAt(4, 7).fontItalic());
        // Three stars on each side: only the inner bold span, nothing italic.
        QVERIFY(formatAt(4, 14).font().bold());
        // Column 14 is the first closing star, with the letter t just before it at 13. The bold
        // span takes in that star, and the outermost stars must not turn the span italic.
        QVERIFY(!formatAt(4, 14).fontItalic());
        // Spaces before and after the dashes do not stop the line from being a divider; column 3
        // is the middle dash.
        QCOMPARE(formatAt(5, 3).foreground().color(), colours.divider);
        // Styling is never stored: the text is exactly as typed.
        QCOMPARE(view.text(), u"# Title\n#Tag\n- [x] done\n- [X] up\n**b** *i* ***t***\n  ---  "_s);
    }

    // The title field takes the focus when the document still needs a name, which covers both an
    // empty title and the literal "Untitled". Each row also leaves the sheet by a different route,
    // and all of them must save.
    void sheetFocusAndSavesOnce_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("titleFocused");
        QTest::addColumn<QString>("closeBy");
        QTest::newRow("untitled, Done") << u"Untitled"_s << true << u"done"_s;
        QTest::newRow("empty, Escape") << u""_s << true << u"escape"_s;
        QTest::newRow("named, closed") << u"Plan"_s << false << u"close"_s;
    }
    void sheetFocusAndSavesOnce()
    {
        QFETCH(QString, title);
        QFETCH(bool, titleFocused);
        QFETCH(QString, closeBy);
        QWidget window;
        window.resize(1100, 750);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* sheet = new MacRichDocumentEditor(doc(title, u"one two"_s, at(2026, 3, 1)),
                                                sheetServices(), &window);
        QSignalSpy saved(sheet, &MacRichDocumentEditor::saved);
        sheet->open();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QVERIFY(sheet->isModal() || sheet->windowModality() == Qt::WindowModal);
        QCOMPARE(sheet->parentWidget(), &window);
        // Focus can arrive after the window is exposed, so this polls. For the named document it
        // expects the title field to be without focus.
        QTRY_COMPARE(sheet->titleField()->hasFocus(), titleFocused);
        QCOMPARE(sheet->wordCountLabel()->text(), u"2 words"_s);
        if (closeBy == u"done"_s)
            sheet->done();
        else if (closeBy == u"escape"_s)
            QTest::keyClick(sheet, Qt::Key_Escape);
        else
            sheet->close();
        QTRY_COMPARE(saved.size(), 1);
        // A second close after the sheet has already saved must not emit saved again, whichever
        // route closed it first.
        sheet->close();
        QCOMPARE(saved.size(), 1);
        const StudioDocument copy = saved.first().first().value<StudioDocument>();
        // The stamp comes from the fixture's clock, handed over through sheetServices(), and
        // replaces the date the document was made with.
        QCOMPARE(copy.updatedAt, f->clock().now());
        QCOMPARE(copy.preview, u"one two"_s);
        // Deleting the sheet first takes it out of the window's children, so the window's own
        // destructor does not delete it again.
        delete sheet;
    }

    void sheetKeysAndWordCount()
    {
        MacRichDocumentEditor sheet(doc(u"T"_s, QString(), at(2026, 3, 1)), sheetServices());
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QCOMPARE(sheet.wordCountLabel()->text(), u"0 words"_s);
        sheet.textView()->setFocus();
        QTest::keyClicks(sheet.textView(), u"word"_s);
        QCOMPARE(sheet.wordCountLabel()->text(), u"1 word"_s);
        // Selects backwards, with the caret at 0 and the anchor at 4, so the shortcut must wrap
        // correctly when the caret comes before the anchor.
        place(*sheet.textView(), 0, 4);
        QTest::keyClick(sheet.textView(), Qt::Key_B, Qt::ControlModifier);
        QCOMPARE(sheet.textView()->text(), u"**word**"_s);
        // The marker goes to the start of the line, ahead of the stars just added, wherever the
        // selection lies within it.
        sheet.controller()->setLinePrefix(u"- [ ] "_s);
        QCOMPARE(sheet.textView()->text(), u"- [ ] **word**"_s);
    }

    void sheetDeleteAsksFirst()
    {
        auto* sheet =
            new MacRichDocumentEditor(doc(u"T"_s, u"x"_s, at(2026, 3, 1)), sheetServices());
        QSignalSpy saved(sheet, &MacRichDocumentEditor::saved);
        QSignalSpy removed(sheet, &MacRichDocumentEditor::deleteRequested);
        sheet->show();
        // No confirmation is queued, since init cleared the dialogs, so this first request must
        // not go through.
        sheet->askToDelete();
        QCOMPARE(dialogs.last()->confirm.title, u"Delete this document?"_s);
        QCOMPARE(dialogs.last()->confirm.confirmLabel, u"Delete"_s);
        QTRY_VERIFY(dialogs.shown().size() == 1);
        // Lets pending events run, so that a removal arriving late would be caught by the next
        // check instead of slipping past it.
        QCoreApplication::processEvents();
        QCOMPARE(removed.size(), 0);
        QVERIFY(sheet->isVisible());
        // Has to be queued before askToDelete(), which takes its answer from the dialog service.
        dialogs.setNextConfirmation(true);
        sheet->askToDelete();
        QTRY_COMPARE(removed.size(), 1);
        QTRY_VERIFY(!sheet->isVisible());
        // A deleted document is not saved again as the sheet closes.
        QCOMPARE(saved.size(), 0);
        delete sheet;
    }

    void insertTableSplits_data()
    {
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("caret in the middle") << 3 << 3 << u"abc"_s << u"def"_s;
        // A selection is neither replaced nor lost. "bcd" stays in the text, and the split falls
        // at offset 4, which gives "abcd" and "ef".
        QTest::newRow("selection splits at its end") << 1 << 4 << u"abcd"_s << u"ef"_s;
        // With nothing after the caret an empty text block still follows the table, so there is
        // somewhere to go on typing.
        QTest::newRow("caret at the end") << 6 << 6 << u"abcdef"_s << u""_s;
    }
    void insertTableSplits()
    {
        QFETCH(int, anchor);
        QFETCH(int, position);
        QFETCH(QString, before);
        QFETCH(QString, after);
        StudioDocument d = doc(u"T"_s, u"abcdef"_s, at(2026, 3, 1));
        MacStudioDocumentEditWorkspace editor(d, workspaceServices());
        editor.resize(1100, 750);
        editor.show();
        // The document has plain content and no structured data, and the editor still presents it
        // as a text block. The split must keep that block's id for the part before the table.
        const QUuid first = editor.blocks().blocks.first().id;
        MacRichTextView* view = editor.textView(first);
        // insertTable() takes no position, so the focus and the caret are set first to say where
        // the split belongs.
        view->setFocus();
        QTRY_VERIFY(view->hasFocus());
        place(*view, position, anchor);
        editor.insertTable();
        const QList<StudioDocumentBlock>& blocks = editor.blocks().blocks;
        QCOMPARE(blocks.size(), 3);
        QCOMPARE(blocks.at(0).id, first);
        QCOMPARE(blocks.at(0).text, std::optional<QString>(before));
        QCOMPARE(blocks.at(1).kind, StudioDocumentBlock::Kind::table);
        QCOMPARE(blocks.at(2).text, std::optional<QString>(after));
        // Typing continues after the table: the block that received the rest of the text becomes
        // the active one.
        QCOMPARE(editor.activeBlockId(), std::optional<QUuid>(blocks.at(2).id));
        // The first table cannot move up, the last block cannot move down.
        MacDocumentGridInlineEditor* grid = editor.gridEditor(blocks.at(1).id);
        QVERIFY(grid->moveUpButton()->isEnabled());
        QVERIFY(grid->moveDownButton()->isEnabled());
        QTest::mouseClick(grid->moveUpButton(), Qt::LeftButton);
        QCOMPARE(editor.blocks().blocks.at(0).kind, StudioDocumentBlock::Kind::table);
        // Looked up again by block id, so the check does not rely on the move having kept the same
        // grid widget.
        QVERIFY(!editor.gridEditor(editor.blocks().blocks.at(0).id)->moveUpButton()->isEnabled());
    }

    void tablesOnlyAndRemovingTheLastBlock()
    {
        StudioDocument d = doc(u"T"_s, QString(), at(2026, 3, 1));
        d.structuredData = blocksJson({tableBlock(DocumentGridData::makeDefault())});
        MacStudioDocumentEditWorkspace editor(d, workspaceServices());
        // A table is not a text block, so a document made of tables alone starts with no active
        // block.
        QCOMPARE(editor.activeBlockId(), std::nullopt);
        QVERIFY(
            !editor.gridEditor(editor.blocks().blocks.first().id)->moveDownButton()->isEnabled());
        editor.insertTable();
        // With no caret to split at, the new table goes in with an empty text block after it: one
        // block becomes three.
        QCOMPARE(editor.blocks().blocks.size(), 3);
        QCOMPARE(editor.blocks().blocks.at(2).text, std::optional<QString>(QString()));
        // Indexes shift after each removal. Taking 1 leaves two blocks, taking 0 leaves one, and
        // the last call removes that one too. The editor then supplies an empty text block,
        // because the list is never left empty here.
        editor.removeBlock(1);
        editor.removeBlock(0);
        editor.removeBlock(0);
        QCOMPARE(editor.blocks().blocks.size(), 1);
        QCOMPARE(editor.blocks().blocks.first().kind, StudioDocumentBlock::Kind::text);
        QCOMPARE(editor.activeBlockId(), std::optional<QUuid>(editor.blocks().blocks.first().id));
        // Indexes outside the list are ignored, both for a block to remove and for a place to move
        // to.
        editor.removeBlock(9);
        editor.moveBlock(0, 4);
        QCOMPARE(editor.blocks().blocks.size(), 1);
    }

    // Typing in a cell changes the grid value without rebuilding the cell editors; adding a
    // row rebuilds them once.
    void gridEditorTyping()
    {
        MacDocumentGridInlineEditor grid(DocumentGridData::makeDefault(), false, false);
        grid.show();
        QSignalSpy changed(&grid, &MacDocumentGridInlineEditor::changed);
        QTextEdit* cell = grid.cellEditor(0, 1);
        cell->setFocus();
        QTest::keyClicks(cell, u"ab"_s);
        // The same pointer proves that the cell survived the typing. A rebuilt cell would lose the
        // caret and focus after the first key.
        QCOMPARE(grid.cellEditor(0, 1), cell);
        QCOMPARE(grid.data().rows.first().cells, (QStringList{u""_s, u"ab"_s}));
        // One signal for each of the two keys typed.
        QCOMPARE(changed.size(), 2);
        QTest::keyClicks(grid.headerField(0), u"!"_s);
        QCOMPARE(grid.data().columns.first().title, u"Column 1!"_s);
        grid.addRow();
        QCOMPARE(grid.data().rows.size(), 2);
        QCOMPARE(grid.data().rows.at(1).cells.size(), 2);
        QMenu* columnMenu = grid.columnMenu(0);
        // The first column has nothing to its left, so the first action, Move left, is disabled
        // while Move right is enabled.
        QVERIFY(!columnMenu->actions().at(0)->isEnabled());
        QVERIFY(columnMenu->actions().at(1)->isEnabled());
        // The caller owns a menu returned by columnMenu() or rowMenu() and has to delete it.
        delete columnMenu;
        QMenu* rowMenu = grid.rowMenu(1);
        // Row 1 is the last of two, so its second action, Move down, is disabled.
        QVERIFY(!rowMenu->actions().at(1)->isEnabled());
        delete rowMenu;

        // The "…" menus lie in the window, not in popup windows of their own: the keys choose
        // in them, and Escape closes one and hands the focus back to its button.
        grid.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&grid));
        // Finds the open menu list inside the grid's window. A visible QMenu at the top level
        // makes it return null, so a check for a result also proves that no popup window was used.
        const auto menuInWindow = [&]() -> QListWidget* {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (qobject_cast<QMenu*>(top) && top->isVisible())
                    return nullptr;
            }
            for (QListWidget* list : grid.findChildren<QListWidget*>(u"menuLayerList"_s)) {
                if (list->isVisible() && list->window() == &grid)
                    return list;
            }
            return nullptr;
        };
        const auto entries = [](const QListWidget* list) {
            QStringList out;
            for (int i = 0; i < list->count(); ++i)
                out << list->item(i)->text();
            return out;
        };
        // Carries out pending deleteLater() calls. Widgets waiting for deletion are still
        // children, and findChild() could otherwise return a button that has been replaced.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto* columnButton = grid.findChild<QAbstractButton*>(u"columnMenuButton"_s);
        QTest::mouseClick(columnButton, Qt::LeftButton);
        QListWidget* shown = menuInWindow();
        QVERIFY(shown);
        QCOMPARE(entries(shown), (QStringList{u"Move left"_s, u"Move right"_s, u"Delete"_s}));
        QVERIFY(!shown->item(0)->flags().testFlag(Qt::ItemIsEnabled));
        // The highlight starts on the first enabled entry. Move left is disabled, so that is entry
        // 1, and Return then runs Move right.
        QCOMPARE(shown->currentRow(), 1);
        QTest::keyClick(shown, Qt::Key_Return);
        QTRY_VERIFY(!grid.findChild<QWidget*>(u"menuLayer"_s));
        // The edited title is now at index 1, so the column really moved and was not just redrawn.
        QCOMPARE(grid.data().columns.at(1).title, u"Column 1!"_s);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto* rowButton = grid.findChild<QAbstractButton*>(u"rowMenuButton"_s);
        QCOMPARE(rowButton->accessibleName(), u"Row 1 options"_s);
        // Opening by keyboard needs the focus on the button first, and the check after Escape
        // expects it back there.
        rowButton->setFocus(Qt::TabFocusReason);
        QTest::keyClick(rowButton, Qt::Key_Space);
        QVERIFY((shown = menuInWindow()));
        QCOMPARE(entries(shown),
                 (QStringList{u"Move up"_s, u"Move down"_s, u"Duplicate"_s, u"Delete"_s}));
        // Move up is disabled for the first row, so the highlight began at Move down and one step
        // brings it to Duplicate.
        QTest::keyClick(shown, Qt::Key_Down);
        QCOMPARE(shown->currentItem()->text(), u"Duplicate"_s);
        QTest::keyClick(shown, Qt::Key_Escape);
        QTRY_VERIFY(!grid.findChild<QWidget*>(u"menuLayer"_s));
        QCOMPARE(QApplication::focusWidget(), rowButton);
        // Escape closed the menu with Duplicate highlighted, and the row count shows that the
        // entry was not run.
        QCOMPARE(grid.data().rows.size(), 2);
    }

    // Add row and Add column grow the table at once, inside its frame and on screen, and put
    // the focus in the first new cell, so the next keys land there.
    void addingGrowsTheTable_data()
    {
        QTest::addColumn<bool>("column");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::newRow("row") << false << 2 << 1;
        QTest::newRow("row of a long table") << false << 2 << 14;
        QTest::newRow("column") << true << 2 << 1;
        // Seven columns and the new one, at 160 pixels or more each, need at least 1280, which is
        // wider than the 1100 pixel editor. The new column is in view only if the table scrolls
        // sideways to it.
        QTest::newRow("column past the right edge") << true << 7 << 1;
    }
    void addingGrowsTheTable()
    {
        QFETCH(bool, column);
        QFETCH(int, columns);
        QFETCH(int, rows);
        QStringList titles;
        QStringList cells;
        for (int c = 0; c < columns; ++c) {
            titles << u"T%1"_s.arg(c + 1);
            cells << u"v%1"_s.arg(c + 1);
        }
        StudioDocument d = doc(u"T"_s, u"Intro"_s, at(2026, 3, 1));
        d.structuredData = blocksJson(
            {textBlock(u"Intro"_s), tableBlock(grid(titles, QList<QStringList>(rows, cells)))});
        MacStudioDocumentEditWorkspace editor(d, workspaceServices());
        editor.resize(1100, 750);
        editor.show();
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        // From here on grid names this editor and hides the StudioTestData helper of the same name
        // used above, so test data has to be built before this line.
        MacDocumentGridInlineEditor* grid = editor.gridEditor(editor.blocks().blocks.at(1).id);
        QWidget* frame = grid->cellEditor(0, 0)->parentWidget();
        QTRY_COMPARE(shownPart(grid->cellEditor(0, 0)), grid->cellEditor(0, 0)->rect());
        // Waits for the layout to settle, with the surrounding view as tall as the frame. A height
        // taken earlier could make the growth check below compare against a passing value.
        QTRY_COMPARE(frame->parentWidget()->height(), frame->height());
        const int heightBefore = frame->height();
        auto* add =
            grid->findChild<QAbstractButton*>(column ? u"addColumnButton"_s : u"addRowButton"_s);
        QVERIFY(add);
        QTest::mouseClick(add, Qt::LeftButton);

        // Indexes count from 0, so the old number of columns or rows is the index of the new one.
        // The casts give both branches a common type.
        QWidget* first = column ? static_cast<QWidget*>(grid->headerField(columns))
                                : static_cast<QWidget*>(grid->cellEditor(rows, 0));
        QVERIFY(first);
        QTRY_VERIFY(first->hasFocus());
        // A header field is smaller than its cell, so the visibility checks for a column use the
        // field's parent instead.
        QWidget* box = column ? first->parentWidget() : first;
        // The frame grows by exactly the new row's height and one more pixel.
        if (!column)
            QTRY_COMPARE(frame->height(), heightBefore + first->height() + 1);
        // The table grew rather than scrolled inside itself: all of its rows are in its view.
        QTRY_COMPARE(frame->parentWidget()->height(), frame->height());
        // An offset here would mean the frame had been scrolled within its view, hiding rows at
        // the top.
        QCOMPARE(frame->y(), 0);
        // The whole new cell is shown: inside the frame, at its full width, on screen.
        QTRY_COMPARE(shownPart(box), box->rect());
        QVERIFY(frame->rect().contains(QRect(box->mapTo(frame, QPoint()), box->size())));
        QVERIFY(box->width() >= 160);

        // No click comes first: the keys reach the new cell, and the model checks below confirm
        // that they were stored there.
        QTest::keyClicks(first, u"Total"_s);
        const DocumentGridData& data = grid->data();
        if (column) {
            QCOMPARE(data.columns.size(), columns + 1);
            QCOMPARE(data.columns.last().title, u"Total"_s);
        } else {
            QCOMPARE(data.rows.size(), rows + 1);
            QCOMPARE(data.rows.last().cells, (QStringList{u"Total"_s, u""_s}));
        }
    }

    void saveHandsOnTheFinishedCopy()
    {
        Project site;
        site.id = QUuid::createUuid();
        site.name = u"Site"_s;
        // The document names its project by text alone, so the project must be in the store for
        // the save to find its id.
        f->store<ProjectStore>().addProject(site);
        StudioDocument d = doc(u"  Plan  "_s, u"one two"_s, at(2026, 3, 1));
        d.project = u"Site"_s;
        // No client with this id is in the store, so the saved copy must end up without a client
        // name.
        d.clientId = QUuid::createUuid();
        d.structuredData = blocksJson(
            {textBlock(u"one two"_s), tableBlock(grid({u"A"_s}, {})), textBlock(u"three"_s)});
        MacStudioDocumentEditWorkspace editor(d, workspaceServices());
        // Counts "one two" and "three"; the table's heading "A" is left out.
        QCOMPARE(editor.wordCountLabel()->text(), u"3 words"_s);
        QSignalSpy saved(&editor, &MacStudioDocumentEditWorkspace::saved);
        // Saves by shortcut and then by a direct call. The checks read the last signal, so they
        // hold whether one or both of them emitted.
        QTest::keyClick(&editor, Qt::Key_S, Qt::ControlModifier);
        editor.save();
        QVERIFY(!saved.isEmpty());
        const StudioDocument copy = saved.last().first().value<StudioDocument>();
        QCOMPARE(copy.title, u"Plan"_s);
        QCOMPARE(copy.projectId, std::optional<QUuid>(site.id));
        QCOMPARE(copy.clientName, std::nullopt);
        // The plain content is rebuilt from the blocks with a blank line between them, and the
        // table contributes its heading. The blocks themselves are kept as well, as the next check
        // shows.
        QCOMPARE(copy.content, u"one two\n\nA\n\nthree"_s);
        QCOMPARE(copy.resolvedBlocks().blocks.size(), 3);
    }

    // Files added and dropped, and files removed from a stored document, against the local
    // backend: nothing is deleted until Save, and Save deletes the row, the object and the copy.
    void attachmentRoundTrips()
    {
        QVERIFY(f->startBackend());
        QTemporaryDir sources;
        const QString brief =
            writeFile(sources.filePath(u"brief.pdf"_s), QByteArrayLiteral("%PDF-1.4 brief"));
        // waitFor() runs an event loop until the task finishes, which lets a plain test function
        // use the asynchronous services.
        const auto imported = QCoro::waitFor(StudioAssetService::importLocalFile(brief));
        QVERIFY(imported);
        StudioDocument d = doc(u"T"_s, u"x"_s, at(2026, 3, 1));
        d.attachments = {*imported};
        const QUuid owner = *Uuid::fromText(f->user()->userId);
        const auto uploaded = QCoro::waitFor(StudioAssetService::uploadPendingAssets(d, owner));
        QCOMPARE(uploaded.size(), 1);
        // The upload returns remote paths keyed by attachment id and leaves it to the caller to
        // record them. With the path set, the scopes below treat the file as already stored on the
        // backend.
        d.attachments.first().remotePath = uploaded.value(imported->id);
        // The path of the imported copy, not of brief.pdf. It is taken now because the later
        // scopes drop the attachment from their drafts.
        const QString stored = *imported->fullURL();
        // Returns -1 when the fetch fails, so a failed request cannot pass for an empty table.
        auto rows = [] {
            const auto fetched = QCoro::waitFor(
                SupabaseManager::fetch<DBStudioAsset>(u"document_assets"_s, u"select=*"_s));
            return fetched ? int(fetched->size()) : -1;
        };
        QCOMPARE(rows(), 1);

        {
            // Removed, then cancelled: nothing goes.
            MacStudioDocumentEditWorkspace editor(d, workspaceServices());
            QSignalSpy cancelled(&editor, &MacStudioDocumentEditWorkspace::cancelled);
            editor.removeAttachment(d.attachments.first());
            QVERIFY(editor.draft().attachments.isEmpty());
            // The draft has changed, so cancelling asks before it discards; the answer must be
            // waiting.
            dialogs.setNextConfirmation(true);
            editor.cancel();
            QTRY_COMPARE(cancelled.size(), 1);
            QVERIFY(QFile::exists(stored));
            QCOMPARE(rows(), 1);
        }
        {
            // Added with Add file, then cancelled: the copy goes.
            const QString notes = writeFile(sources.filePath(u"notes.txt"_s), "notes");
            // Stands for the user's pick in the file dialog and must be set before importFile()
            // asks.
            dialogs.setNextFile(notes);
            MacStudioDocumentEditWorkspace editor(d, workspaceServices());
            QSignalSpy imports(&editor, &MacStudioDocumentEditWorkspace::fileImported);
            editor.importFile();
            QVERIFY(imports.wait());
            QCOMPARE(imports.first().first().toBool(), true);
            QCOMPARE(editor.draft().attachments.size(), 2);
            const QString copy = *editor.draft().attachments.last().fullURL();
            QVERIFY(QFile::exists(copy));
            QTRY_COMPARE(editor.shelf()->findChildren<QWidget*>(u"fileTile"_s).size(), 2);
            // Added and removed before Save: deleted at once, nothing on the backend.
            editor.removeAttachment(editor.draft().attachments.last());
            QVERIFY(!QFile::exists(copy));
            // This list is for files the backend knows about. The file added here was never
            // uploaded, so removing it leaves nothing to clean up later.
            QVERIFY(editor.removedAttachments().isEmpty());
            dialogs.setNextFile(notes);
            editor.importFile();
            // wait() needs a further signal after this call, so the first import's signal does not
            // satisfy it.
            QVERIFY(imports.wait());
            const QString second = *editor.draft().attachments.last().fullURL();
            dialogs.setNextConfirmation(true);
            editor.cancel();
            // Cancelling deletes the copy made in this session. The document's own file is left
            // alone, and the last scope still relies on it.
            QTRY_VERIFY(!QFile::exists(second));
        }
        {
            // An empty file is refused with the alert.
            const QString empty = writeFile(sources.filePath(u"empty.txt"_s), QByteArray());
            MacStudioDocumentEditWorkspace editor(d, workspaceServices());
            QSignalSpy imports(&editor, &MacStudioDocumentEditWorkspace::fileImported);
            // Passes a path directly, so the refusal is tested without going through the file
            // dialog.
            editor.addImportedFile(empty);
            QVERIFY(imports.wait());
            QCOMPARE(imports.first().first().toBool(), false);
            QCOMPARE(dialogs.last()->title, u"File couldn\u2019t be added"_s);
            QCOMPARE(dialogs.last()->text, u"This file is empty."_s);
            QCOMPARE(editor.draft().attachments.size(), 1);
        }
        {
            // Removed, then saved: the local copy goes at once, the row and the object with
            // the document's change.
            QTemporaryDir storeFolder;
            DocumentStore store(storeFolder.path());
            store.setUserId(owner);
            // The store must hold the version with the attachment first, so that the update below
            // arrives as a change that drops it.
            store.addDocument(d);
            MacStudioDocumentEditWorkspace editor(d, workspaceServices());
            QSignalSpy saved(&editor, &MacStudioDocumentEditWorkspace::saved);
            editor.removeAttachment(d.attachments.first());
            editor.save();
            QCOMPARE(saved.size(), 1);
            const StudioDocument savedCopy = saved.first().first().value<StudioDocument>();
            QVERIFY(savedCopy.attachments.isEmpty());
            // Saving only hands over the copy; the row is still there until the store receives it
            // through updateDocument().
            QCOMPARE(rows(), 1);
            store.updateDocument(savedCopy);
            QTRY_COMPARE(rows(), 0);
        }
        QTRY_COMPARE(rows(), 0);
        QTRY_VERIFY(!QFile::exists(stored));
    }

    // The green "waiting to sync" caption reads at 4.5:1 as drawn on the shelf, on the
    // workspace's backdrop, in both appearances.
    void waitingCaptionReadsAsDrawn_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::newRow("light") << ColorScheme::light;
        QTest::newRow("dark") << ColorScheme::dark;
    }
    void waitingCaptionReadsAsDrawn()
    {
        QFETCH(ColorScheme, scheme);
        Attachment waiting;
        waiting.id = QUuid::createUuid();
        waiting.filename = u"voice.m4a"_s;
        waiting.type = Attachment::AttachmentType::voiceNote;
        // There is no file at this path and no remote path is set, which is what puts the tile in
        // its waiting state.
        waiting.localPath = u"Attachments/missing.m4a"_s;
        QWidget host;
        // Set on the host before the shelf joins it, so the shelf is drawn in the appearance under
        // test whatever the system uses.
        ThemeV2::setSchemeOverride(&host, scheme);
        host.resize(420, 200);
        auto* column = new QVBoxLayout(&host);
        auto* shelf = new MacStudioFileShelf({waiting}, false, dialogs);
        column->addWidget(shelf);
        column->addStretch(1);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        auto* label = shelf->findChild<QLabel*>(u"fileWaitingLabel"_s);
        QVERIFY(label);
        QTRY_VERIFY(label->isVisible() && label->width() > 0);
        QImage shot(host.size(), QImage::Format_ARGB32_Premultiplied);
        // The render below draws the children without the host's own background, so the image must
        // already hold the backdrop the caption is measured against.
        shot.fill(ThemeV2::background().resolved(scheme));
        host.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
        // The image has the host's size, so the label's position within the host is also its place
        // in the picture.
        const DrawnContrast::Reading drawn =
            DrawnContrast::read(shot, QRect(label->mapTo(&host, QPoint(0, 0)), label->size()));
        // Equal colours mean that no text was found in the area, which would make the ratio
        // meaningless.
        QVERIFY2(drawn.ink != drawn.plate, "no text drawn");
        QVERIFY2(drawn.ratio >= 4.5,
                 qPrintable(u"%1 on %2, %3:1"_s.arg(drawn.ink.name(), drawn.plate.name())
                                .arg(drawn.ratio, 0, 'f', 2)));
    }

    void shelfOpens()
    {
        Attachment waiting;
        waiting.id = QUuid::createUuid();
        waiting.filename = u"voice.m4a"_s;
        waiting.type = Attachment::AttachmentType::voiceNote;
        waiting.localPath = u"Attachments/missing.m4a"_s;
        MacStudioFileShelf empty({}, false, dialogs);
        // With no attachments the shelf hides itself instead of showing an empty strip.
        QVERIFY(empty.isHidden());
        MacStudioFileShelf shelf({waiting}, false, dialogs);
        QCOMPARE(MacStudioFileShelf::symbolFor(waiting.type), u"waveform"_s);
        // The false passed above leaves out the remove button; the shelf built with true further
        // down has one.
        QVERIFY(!shelf.findChild<QWidget*>(u"fileRemoveButton"_s));
        // The local file is missing, so there is no size to show.
        QVERIFY(!shelf.findChild<QWidget*>(u"fileSizeLabel"_s));
        QVERIFY(shelf.findChild<QLabel*>(u"fileWaitingLabel"_s));
        QSignalSpy opened(&shelf, &MacStudioFileShelf::opened);
        shelf.open(waiting);
        QTRY_COMPARE(opened.size(), 1);
        QCOMPARE(opened.first().first().toBool(), false);
        QCOMPARE(dialogs.last()->title, u"File couldn\u2019t be opened"_s);
        QCOMPARE(dialogs.last()->text,
                 u"This file is still waiting to sync from the device where it was added."_s);

        // A second click while a download runs is ignored; afterwards clicks work again.
        StudioTestGate gate;
        int fetches = 0;
        // Replaces the download with one that the test controls. It holds gate and fetches by
        // reference across the suspension, so the fetch must finish before they leave scope;
        // waiting for the second opened signal sees to that.
        shelf.setFetch([&](Attachment, QString* error) -> QCoro::Task<std::optional<QString>> {
            ++fetches;
            // Suspends here, which keeps the shelf in its opening state while the second click is
            // made.
            co_await qCoro(&gate, &StudioTestGate::opened);
            *error = u"offline"_s;
            co_return std::nullopt;
        });
        shelf.open(waiting);
        QVERIFY(shelf.isOpening());
        shelf.open(waiting);
        // Fires from the event loop that the next line runs, after both open() calls have
        // returned.
        QTimer::singleShot(0, &gate, [&gate] { Q_EMIT gate.opened(); });
        // One signal from the first failed open and one from this download. The ignored click adds
        // none, and the fetch count of 1 confirms that it started nothing.
        QTRY_COMPARE(opened.size(), 2);
        QCOMPARE(fetches, 1);
        QVERIFY(!shelf.isOpening());

        // A local file opens inside the app even before it syncs.
        QTemporaryDir sources;
        const auto imported = QCoro::waitFor(StudioAssetService::importLocalFile(
            writeFile(sources.filePath(u"plan.txt"_s), "a plan")));
        QVERIFY(imported);
        // Declared before the shelf it parents, so the shelf is destroyed first and the window
        // does not try to delete it.
        QWidget window;
        MacStudioFileShelf local({*imported}, true, dialogs, &window);
        QVERIFY(local.findChild<QWidget*>(u"fileRemoveButton"_s));
        QSignalSpy localOpened(&local, &MacStudioFileShelf::opened);
        local.open(*imported);
        QTRY_COMPARE(localOpened.size(), 1);
        QCOMPARE(localOpened.first().first().toBool(), true);
        QVERIFY(local.preview());
        QCOMPARE(local.preview()->kind(), StudioFilePreview::Kind::text);
        local.preview()->close();
        // The import made its own copy outside the temporary folder, so that folder's cleanup does
        // not remove it.
        QFile::remove(*imported->fullURL());
    }
};

// The classes above declare Q_OBJECT in a .cpp file, so the moc output has to be included at the
// end, once they are defined.
WORKLOOM_TEST_MAIN(TestStudioEditors)
#include "tst_studioeditors.moc"
