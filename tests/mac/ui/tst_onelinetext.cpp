// One line of text: the flattening rule, and line edits that keep to one line however text
// reaches them once the application enforces it, as the main window does.
#include "TestMain.h"

#include "ui/OneLineText.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QIntValidator>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

using namespace Qt::StringLiterals;

// Each test with a matching _data function runs once per row of its table, and QTest runs
// initTestCase before them all.
class TestOneLineText : public QObject
{
    Q_OBJECT

private slots:
    // Enforcement is switched on before the first QLineEdit exists, so the later tests see the
    // rule as already in force for the whole application.
    void initTestCase() { OneLineText::enforce(); }

    void flattened_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << u"Marlow Bakery Co."_s << u"Marlow Bakery Co."_s;
        QTest::newRow("line feed") << u"a\nb"_s << u"a b"_s;
        QTest::newRow("carriage return") << u"a\rb"_s << u"a b"_s;
        // CR LF collapses to a single space, while the same two characters in the other order give
        // two, so the pair has to be matched in order and not character by character.
        QTest::newRow("CR LF, one break") << u"a\r\nb"_s << u"a b"_s;
        QTest::newRow("LF CR, two breaks") << u"a\n\rb"_s << u"a  b"_s;
        QTest::newRow("blank line") << u"a\n\nb"_s << u"a  b"_s;
        QTest::newRow("ends with a break") << u"a\r\n"_s << u"a "_s;
        QTest::newRow("tab") << u"a\tb"_s << u"a b"_s;
        QTest::newRow("next line") << u"a\u0085b"_s << u"a b"_s;
        QTest::newRow("line separator") << u"a\u2028b"_s << u"a b"_s;
        QTest::newRow("paragraph separator") << u"a\u2029b"_s << u"a b"_s;
        QTest::newRow("NUL and escape") << u"a\0b\u001bc"_s << u"a b c"_s;
        QTest::newRow("delete") << u"a\u007fb"_s << u"a b"_s;
        // Format characters carry emoji and the direction of text: they stay.
        QTest::newRow("joiner and mark") << u"👩\u200d💻 \u200fשלום"_s << u"👩\u200d💻 \u200fשלום"_s;
    }

    void flattened()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(OneLineText::flattened(text), expected);
    }

    // A line edit keeps to one line whichever way text comes in, with the cursor after what
    // came in.
    void lineEditKeepsToOneLine_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("cursor");
        const QString pasted = u"Re: Train to London client visit!"_s;
        // The text starts as "Re: !" with the cursor at 4. The clip flattens to 28 characters, CR
        // LF counting as one space, so the cursor lands at 4 + 28 = 32, just before the "!".
        QTest::newRow("Ctrl+V") << u"Ctrl+V"_s << pasted << 32;
        QTest::newRow("Shift+Insert") << u"Shift+Insert"_s << pasted << 32;
        QTest::newRow("over a selection")
            << u"selection"_s << u"Re: Train to London client visit"_s << 32;
        QTest::newRow("inserted") << u"insert"_s << pasted << 32;
        // The drop lands after the "!", so the cursor ends at 5 + 28 = 33 and not at the old
        // cursor position.
        QTest::newRow("dropped at the end")
            << u"drop"_s << u"Re: !Train to London client visit"_s << 33;
        QTest::newRow("set by the program") << u"setText"_s << pasted << 33;
    }

    void lineEditKeepsToOneLine()
    {
        QFETCH(QString, way);
        QFETCH(QString, expected);
        QFETCH(int, cursor);
        QLineEdit edit;
        edit.resize(400, 30);
        edit.show();
        edit.activateWindow();
        // Key clicks need an active window with focus for the paste shortcut to reach the edit.
        QVERIFY(QTest::qWaitForWindowActive(&edit));
        edit.setText(u"Re: !"_s);
        edit.setCursorPosition(4);
        const QString clip = u"Train to London\r\nclient visit"_s;
        QGuiApplication::clipboard()->setText(clip);
        if (way == u"Ctrl+V") {
            QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
        } else if (way == u"Shift+Insert") {
            QTest::keyClick(&edit, Qt::Key_Insert, Qt::ShiftModifier);
        } else if (way == u"selection") {
            // Selects the "!" alone, so the paste replaces it and the result is one character
            // shorter than a plain paste.
            edit.setSelection(4, 1);
            QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
        } else if (way == u"insert") {
            edit.insert(clip);
        } else if (way == u"drop") {
            QMimeData mime;
            mime.setText(clip);
            // Two pixels inside the right edge of a 400 pixel wide edit is well past the short
            // text, so the drop position resolves to the end of it.
            const QPoint at(edit.width() - 2, edit.height() / 2);
            QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            // QApplication hands a drop to the widget that accepted the drag enter, so the enter
            // event has to go first or the drop reaches nothing.
            QApplication::sendEvent(&edit, &enter);
            QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&edit, &drop);
        } else {
            edit.setText(u"Re: "_s + clip + u"!"_s);
        }
        QCOMPARE(edit.text(), expected);
        QCOMPARE(edit.cursorPosition(), cursor);
        // QLineEdit holds back returnPressed on Enter while its input is not acceptable, so the
        // flattened text must also satisfy whatever validator is in place.
        QVERIFY(edit.hasAcceptableInput());
    }

    // A line edit whose validator is its own keeps it.
    void ownValidatorStays()
    {
        QLineEdit edit;
        QIntValidator digits(0, 99);
        edit.setValidator(&digits);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        // Compares addresses, after the edit has been shown, so a validator swapped in or wrapped
        // on the way to the screen would fail here.
        QCOMPARE(edit.validator(), &digits);
    }
};

WORKLOOM_TEST_MAIN(TestOneLineText)
#include "tst_onelinetext.moc"
