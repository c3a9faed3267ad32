/*
 * Opens the document editor, leaves the copy alone or edits it, then presses Cancel or Escape and
 * checks whether it closes or asks first. The scripted dialog service records each question, so
 * its wording and the effect of an answer can be compared without a sheet; QtDialogService puts up
 * the real one for the key, focus and contrast checks. Closing is observed through the cancelled
 * signal, and kept edits through draft() and finishedCopy().
 */
#include "TestMain.h"

#include "DrawnContrast.h"
#include "ScriptedDialogService.h"
#include "SectionFixture.h"
#include "StudioTestData.h"
#include "stores/ClientStore.h"
#include "stores/ProjectStore.h"
#include "studio/MacRichTextEditor.h"
#include "studio/MacStudioEditWorkspace.h"
#include "studio/StudioText.h"
#include "ui/DialogService.h"
#include "ui/MacThemeV2.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTextEdit>

using namespace Qt::StringLiterals;
using namespace StudioTestData;

// The block editor's Cancel: it closes at once on an untouched copy, and asks before it
// throws away edits, with keeping them as the safe answer (Escape, Return, no answer).
class TestStudioDrafts : public QObject
{
    Q_OBJECT

    std::unique_ptr<SectionFixture> f;
    // Shared by the tests of this object, so init() clears it; otherwise questions from an earlier
    // row would be counted in the next.
    ScriptedDialogService dialogs;

    // The dialog service is a parameter so that the same stores and clock can go with either the
    // scripted or the real one.
    EditWorkspaceServices services(DialogService& through)
    {
        return {f->store<ClientStore>(), f->store<ProjectStore>(), f->clock(), through};
    }

    // Text with notation, a table and a file: what the editor shows of it is no edit.
    static StudioDocument richDocument()
    {
        StudioDocument d = doc(u"Rebrand proposal"_s, QString(), at(2026, 3, 9));
        // The blocks live in the structured data, and the plain content stays empty. The order
        // matters to editedCopyAsksFirst(), which types into the last block and expects a text
        // block there; the table provides the cell it types into.
        d.structuredData = blocksJson(
            {textBlock(u"# Rebrand\n\nA calmer **palette**.\n- [x] Workshop\n- [ ] Guide"_s),
             tableBlock(grid({u"Phase"_s, u"Fee"_s}, {{u"Discovery"_s, u"£1,200"_s}})),
             textBlock(u"Next steps"_s)});
        Attachment brief;
        brief.id = QUuid::createUuid();
        brief.filename = u"brief.pdf"_s;
        brief.type = Attachment::AttachmentType::pdf;
        brief.remotePath = u"u/d/brief.pdf"_s;
        d.attachments = {brief};
        return d;
    }

    static void clickCancel(MacStudioDocumentEditWorkspace& editor)
    {
        // The button is found by its object name. A failed check returns from this helper only:
        // the test is marked as failed, but the caller carries on.
        auto* cancel = editor.findChild<QAbstractButton*>(u"editCancelButton"_s);
        QVERIFY(cancel);
        QTest::mouseClick(cancel, Qt::LeftButton);
    }

private slots:
    void init()
    {
        f = std::make_unique<SectionFixture>();
        dialogs.clear();
    }
    void cleanup() { f.reset(); }

    void untouchedCopyClosesAtOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("plain text") << u"plain"_s;
        QTest::newRow("blank") << u"blank"_s;
        QTest::newRow("notation, table and file") << u"rich"_s;
    }
    void untouchedCopyClosesAtOnce()
    {
        QFETCH(QString, kind);
        const StudioDocument document =
            kind == u"rich"_s    ? richDocument()
            : kind == u"blank"_s ? doc(QString(), QString(), at(2026, 3, 1))
                                 : doc(u"Notes"_s, u"Call Ana\nabout the quote"_s, at(2026, 3, 1));
        MacStudioDocumentEditWorkspace editor(document, services(dialogs));
        editor.resize(900, 700);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        // Asked before any input, so whatever the editor does while loading notation, a table or a
        // file must not count as a change.
        QVERIFY(!editor.hasUnsavedChanges());
        QSignalSpy cancelled(&editor, &MacStudioDocumentEditWorkspace::cancelled);
        clickCancel(editor);
        // Compared without waiting: an untouched copy has to send the signal within the click
        // itself.
        QCOMPARE(cancelled.size(), 1);
        QVERIFY(dialogs.shown().isEmpty());
    }

    void editedCopyAsksFirst_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("title typed") << u"title"_s;
        QTest::newRow("text typed") << u"text"_s;
        QTest::newRow("table cell typed") << u"cell"_s;
        QTest::newRow("file removed") << u"file"_s;
    }
    void editedCopyAsksFirst()
    {
        QFETCH(QString, change);
        MacStudioDocumentEditWorkspace editor(richDocument(), services(dialogs));
        editor.resize(900, 700);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        if (change == u"title"_s) {
            QTest::keyClicks(editor.titleField(), u" v2"_s);
        } else if (change == u"text"_s) {
            // The last block reads "Next steps". The cursor is moved to its end first, so the
            // typing is added there.
            QTextEdit* text = editor.textView(editor.blocks().blocks.last().id);
            QVERIFY(text);
            text->setFocus();
            text->moveCursor(QTextCursor::End);
            QTest::keyClicks(text, u" soon"_s);
        } else if (change == u"cell"_s) {
            // This is whichever cell is found first; any cell will do, as only the fact of an edit
            // matters.
            auto* cell = editor.findChild<QTextEdit*>(u"gridCell"_s);
            QVERIFY(cell);
            cell->setFocus();
            QTest::keyClicks(cell, u"x"_s);
        } else {
            editor.removeAttachment(editor.draft().attachments.first());
        }
        QVERIFY(editor.hasUnsavedChanges());
        // Taken before Cancel is pressed, as the measure for what must still be there after the
        // question.
        const StudioDocument edited = editor.finishedCopy();

        // No answer, or Keep Editing: the edits stay and the editor stays open.
        QSignalSpy cancelled(&editor, &MacStudioDocumentEditWorkspace::cancelled);
        // No confirmation has been set since init() cleared the script, so this click stands for a
        // question nobody agreed to.
        clickCancel(editor);
        QCOMPARE(dialogs.shown().size(), 1);
        const auto asked = dialogs.last();
        QCOMPARE(asked->kind, u"confirm"_s);
        QCOMPARE(asked->title, u"Discard your changes?"_s);
        QCOMPARE(asked->text, u"Your edits to this document haven\u2019t been saved."_s);
        QCOMPARE(asked->confirm.confirmLabel, u"Discard"_s);
        QCOMPARE(asked->confirm.cancelLabel, u"Keep Editing"_s);
        QVERIFY(asked->confirm.destructive);
        // An answer may arrive through the event loop. Without these turns the zero below could
        // just mean that the signal had not been sent yet.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(cancelled.size(), 0);
        QCOMPARE(editor.finishedCopy().structuredData, edited.structuredData);
        QCOMPARE(editor.draft().title, edited.title);

        // Discard: closed.
        dialogs.setNextConfirmation(true);
        // The answer has to be set before the click that raises the question. The first question
        // stays on record, so the count is now two, and the signal is waited for because it may
        // come after the click returns.
        clickCancel(editor);
        QCOMPARE(dialogs.shown().size(), 2);
        QTRY_COMPARE(cancelled.size(), 1);
    }

    // With the real sheet: Escape in the editor asks, Escape in the question keeps editing,
    // and Discard closes.
    void escapeKeepsEditing()
    {
        // Declared before the window, so it is destroyed after the window and the editor the
        // window owns, which was given this service.
        QtDialogService real;
        QWidget window;
        window.resize(1000, 760);
        auto* editor = new MacStudioDocumentEditWorkspace(
            doc(u"Notes"_s, u"Call Ana"_s, at(2026, 3, 1)), services(real), &window);
        editor->resize(window.size());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy cancelled(editor, &MacStudioDocumentEditWorkspace::cancelled);
        editor->titleField()->setFocus();
        QTest::keyClicks(editor->titleField(), u" today"_s);
        // The sheet is looked up anew each time and counts only while visible, so no pointer is
        // kept to one that has been closed.
        const auto question = [&window] {
            QDialog* sheet = window.findChild<QDialog*>(u"messageSheet"_s);
            return sheet && sheet->isVisible() ? sheet : nullptr;
        };

        QTest::keyClick(editor->titleField(), Qt::Key_Escape);
        QTRY_VERIFY(question());
        // Focus has to be inside the sheet before the next Escape, which goes to whichever widget
        // holds it. Sent too early, the key would reach the editor instead of the question. There
        // may be no focus widget for a moment, hence the first half of the condition.
        QTRY_VERIFY(QApplication::focusWidget()
                    && question()->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!question());
        QCOMPARE(cancelled.size(), 0);
        QCOMPARE(editor->draft().title, u"Notes today"_s);

        // Keeping the edits once must not settle the matter: the next Escape has to ask again.
        QTest::keyClick(editor->titleField(), Qt::Key_Escape);
        QTRY_VERIFY(question());
        auto* discard = question()->findChild<QAbstractButton*>(u"confirmButton"_s);
        QVERIFY(discard);
        QCOMPARE(discard->text(), StudioText::discard());
        QTest::mouseClick(discard, Qt::LeftButton);
        QTRY_COMPARE(cancelled.size(), 1);
    }

    // The question as drawn: "Discard" reads at 4.5:1 on its red, and the ring around the
    // focused answer at 3:1 on the sheet, in both appearances.
    void discardQuestionReadsAsDrawn_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::newRow("light") << ColorScheme::light;
        QTest::newRow("dark") << ColorScheme::dark;
    }
    void discardQuestionReadsAsDrawn()
    {
        QFETCH(ColorScheme, scheme);
        QtDialogService real;
        QWidget window;
        // Set on the window before the editor is created inside it, so the editor is built under
        // the appearance being tested.
        ThemeV2::setSchemeOverride(&window, scheme);
        window.resize(1000, 760);
        auto* editor = new MacStudioDocumentEditWorkspace(
            doc(u"Notes"_s, u"Call Ana"_s, at(2026, 3, 1)), services(real), &window);
        editor->resize(window.size());
        window.show();
        window.activateWindow();
        // An active window is needed here, not just an exposed one, because the test follows
        // keyboard focus and measures the ring drawn around it.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        editor->titleField()->setFocus();
        QTest::keyClicks(editor->titleField(), u" today"_s);
        QTest::keyClick(editor->titleField(), Qt::Key_Escape);
        QDialog* sheet = nullptr;
        // The macro evaluates its condition repeatedly, so the lookup is repeated until the sheet
        // exists and is visible, and the pointer is left set for the lines below.
        QTRY_VERIFY((sheet = window.findChild<QDialog*>(u"messageSheet"_s)) && sheet->isVisible());
        auto* discard = sheet->findChild<QAbstractButton*>(u"confirmButton"_s);
        auto* keep = sheet->findChild<QAbstractButton*>(u"cancelButton"_s);
        QVERIFY(discard && keep);
        QTRY_COMPARE(QApplication::focusWidget(), keep);
        // The picture is of the whole window, so a button's rectangle has to be mapped from its
        // own coordinates to the window's.
        const auto box = [&window](QWidget* w) {
            return QRect(w->mapTo(&window, QPoint()), w->size());
        };
        // A failed check leaves only this lambda, so the remaining readings are still taken and
        // the message gives both colours with the measured ratio.
        const auto expect = [](const DrawnContrast::Reading& drawn, qreal minimum,
                               const char* what) {
            QVERIFY2(drawn.ratio >= minimum,
                     qPrintable(QString::fromLatin1(what)
                                + u": %1 on %2, %3:1"_s.arg(drawn.ink.name(), drawn.plate.name())
                                      .arg(drawn.ratio, 0, 'f', 2)));
        };
        const bool dark = scheme == ColorScheme::dark;
        const QString folder = QCoreApplication::applicationDirPath() + u"/screenshots"_s;
        QDir().mkpath(folder);
        // The order follows the Tab key: focus starts on the keeping answer, and the Tab at the
        // end of the first round moves it to Discard. The comparison at the top of each round
        // holds the loop to that.
        for (QAbstractButton* focused : {keep, discard}) {
            QCOMPARE(QApplication::focusWidget(), focused);
            QCoreApplication::processEvents();
            const QImage shot = window.grab().toImage();
            QVERIFY(shot.save(folder + u"/studio-discard-"_s
                              + (focused == keep ? u"keep-"_s : u"discard-"_s)
                              + (dark ? u"dark"_s : u"light"_s) + u".png"_s));
            // Four pixels are taken off each side so that the button's edge and the ring do not
            // enter the reading. The label is measured in both rounds, without focus and with it.
            expect(DrawnContrast::read(shot, box(discard).adjusted(4, 4, -4, -4)), 4.5, "Discard");
            // The ring's left side and the sheet beside it, half-way down.
            const QRect b = box(focused);
            // For a button whose left edge is at 100, this strip covers columns 95 to 101 and five
            // rows around the middle. It takes in sheet, ring and the first pixels of the button,
            // and stays clear of the rounded corners.
            expect(DrawnContrast::read(shot, QRect(b.left() - 5, b.center().y() - 2, 7, 5)), 3.0,
                   focused == keep ? "ring around Keep editing" : "ring around Discard");
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
    }
};

WORKLOOM_TEST_MAIN(TestStudioDrafts)
#include "tst_studiodrafts.moc"
