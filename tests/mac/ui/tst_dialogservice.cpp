/*
 * Exercises the dialog service in two forms: a scripted one that takes its answers from a queue,
 * and the real Qt one, driven by mouse and keys in a shown window. Answers come through a
 * callback, so the tests start a request and then wait until the callback has left its mark in a
 * counter or an optional. Confirmations and messages come first, shown as sheets inside the
 * window, along with where the keyboard goes when they close. Saving follows: a chosen name is
 * completed with the extension of its type, and the question about replacing concerns that
 * completed name.
 */
#include "ScriptedDialogService.h"
#include "TestMain.h"
#include "ui/DialogService.h"
#include "ui/MacThemeV2.h"
#include "ui/SheetLayer.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// A screen in miniature: its delete button asks first, and deletes only on a yes.
class DeleteButton final : public QPushButton
{
public:
    DeleteButton(DialogService& dialogs)
        : m_dialogs(dialogs)
    {
        setObjectName(u"deleteButton"_s);
        connect(this, &QPushButton::clicked, this, [this] {
            // The button is both the place to ask from and the context of the callback; the last
            // true marks the question destructive.
            m_dialogs.confirm(
                this, {u"Delete Client?"_s, u"This can't be undone."_s, u"Delete"_s, {}, true},
                this, [this](bool yes) { yes ? ++deleted : ++kept; });
        });
    }
    int deleted = 0;
    int kept = 0;

private:
    DialogService& m_dialogs;
};

// The search goes through all descendants and skips hidden sheets, as a closed one may still await
// deletion. Null when no sheet is showing.
QDialog* openSheet(QWidget& window)
{
    for (auto* sheet : window.findChildren<QDialog*>(u"messageSheet"_s)) {
        if (sheet->isVisible())
            return sheet;
    }
    return nullptr;
}

QString label(QWidget* sheet, const QString& name)
{
    auto* found = sheet->findChild<QLabel*>(name);
    return found ? found->text() : QString();
}

} // namespace

class TestDialogService final : public QObject
{
    Q_OBJECT

private slots:
    void scriptedAnswers_data();
    void scriptedAnswers();
    void noAnswerAfterContextIsGone();
    void realConfirmationIsASheetThatAsks_data();
    void realConfirmationIsASheetThatAsks();
    void messageIsASheetWithItsText();
    void closedSheetHandsTheFocusBack_data();
    void closedSheetHandsTheFocusBack();
    void saveNamesTheChosenType_data();
    void saveNamesTheChosenType();
    void realSaveDialogNamesTheChosenType();
    void realSaveDialogAsksAboutTheCompletedName_data();
    void realSaveDialogAsksAboutTheCompletedName();
    void nameGivenWithoutTheTypeAsksBeforeReplacing_data();
    void nameGivenWithoutTheTypeAsksBeforeReplacing();
};

void TestDialogService::scriptedAnswers_data()
{
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<int>("kept");
    QTest::newRow("yes") << QList<bool>{true} << 1 << 0;
    QTest::newRow("no") << QList<bool>{false} << 0 << 1;
    QTest::newRow("nothing queued cancels") << QList<bool>{} << 0 << 1;
}

void TestDialogService::scriptedAnswers()
{
    QFETCH(QList<bool>, answers);
    QFETCH(int, deleted);
    QFETCH(int, kept);
    ScriptedDialogService dialogs;
    for (bool answer : answers)
        dialogs.setNextConfirmation(answer);
    DeleteButton button(dialogs);
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    // Either answer brings the sum to 1, so the wait ends in both cases and the comparisons after
    // it tell which came.
    QTRY_COMPARE(button.deleted + button.kept, 1);
    QCOMPARE(button.deleted, deleted);
    QCOMPARE(button.kept, kept);
    QCOMPARE(dialogs.shown().size(), 1);
    QCOMPARE(dialogs.last()->title, u"Delete Client?"_s);
    QCOMPARE(dialogs.last()->confirm.confirmLabel, u"Delete"_s);
    QVERIFY(dialogs.last()->confirm.destructive);
}

void TestDialogService::noAnswerAfterContextIsGone()
{
    ScriptedDialogService dialogs;
    dialogs.setNextConfirmation(true);
    int answered = 0;
    {
        // The context dies at the end of this block without the event loop having run, so an
        // answer sent later finds it gone.
        QObject context;
        dialogs.confirm(nullptr, {u"T"_s, u"X"_s, {}, {}, false}, &context,
                        [&](bool) { ++answered; });
    }
    // Asked second and with a living context, this one marks the time: when its answer is in, the
    // first has had its chance, and a count of 0 means it was dropped.
    QObject later;
    int control = 0;
    dialogs.confirm(nullptr, {u"T"_s, u"X"_s, {}, {}, false}, &later, [&](bool) { ++control; });
    QTRY_COMPARE(control, 1);
    QCOMPARE(answered, 0);
}

void TestDialogService::realConfirmationIsASheetThatAsks_data()
{
    QTest::addColumn<bool>("byEscape");
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("delete") << false << true;
    QTest::newRow("cancel") << false << false;
    QTest::newRow("escape") << true << false;
}

void TestDialogService::realConfirmationIsASheetThatAsks()
{
    QFETCH(bool, byEscape);
    QFETCH(bool, confirmed);
    QtDialogService dialogs;
    QWidget window;
    // One row shows each appearance for the screenshot.
    ThemeV2::setSchemeOverride(&window, confirmed ? ColorScheme::light : ColorScheme::dark);
    window.setAutoFillBackground(true);
    window.resize(600, 400);
    auto* field = new QLineEdit(&window);
    auto* button = new DeleteButton(dialogs);
    button->setParent(&window);
    button->move(0, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QTest::mouseClick(button, Qt::LeftButton);
    QDialog* sheet = nullptr;
    // The assignment sits inside the polled condition, so sheet holds the one found on the last
    // try.
    QTRY_VERIFY((sheet = openSheet(window)) != nullptr);
    // Inside the window, not a window of its own, and centred in it.
    QVERIFY(!sheet->isWindow());
    QCOMPARE(sheet->window(), &window);
    QVERIFY(window.rect().contains(sheet->mapTo(&window, sheet->rect().center())));
    // The escape and cancel rows share the dark appearance, so one of them saving the picture is
    // enough.
    if (!byEscape) {
        const QString folder = QCoreApplication::applicationDirPath() + u"/screenshots"_s;
        QDir().mkpath(folder);
        QVERIFY(window.grab().save(folder + u"/confirm-sheet-"_s
                                   + (confirmed ? u"light"_s : u"dark"_s) + u".png"_s));
    }
    QCOMPARE(label(sheet, u"sheetTitleLabel"_s), u"Delete Client?"_s);
    QCOMPARE(label(sheet, u"sheetTextLabel"_s), u"This can't be undone."_s);
    auto* confirm = sheet->findChild<QPushButton*>(u"confirmButton"_s);
    auto* cancel = sheet->findChild<QPushButton*>(u"cancelButton"_s);
    QVERIFY(confirm && cancel);
    QCOMPARE(confirm->text(), u"Delete"_s);
    QVERIFY(confirm->property("destructive").toBool());
    // A destructive question defaults to the safe answer, and the keyboard stays in the sheet.
    QVERIFY(cancel->isDefault() && !confirm->isDefault());
    QVERIFY(sheet->isAncestorOf(QApplication::focusWidget()));
    // The window's own field tries to take the focus from under the sheet; the sheet has to get it
    // back.
    field->setFocus();
    QTRY_VERIFY(sheet->isAncestorOf(QApplication::focusWidget()));
    // Clicks beside it reach nothing under the backdrop.
    QTest::mouseClick(window.childAt(5, 45), Qt::LeftButton, {}, QPoint(2, 2));
    // The click went to whatever lies on top at (5, 45), over the button placed at (0, 40). A
    // count still at 0 shows that it neither answered the question nor dismissed it.
    QCOMPARE(button->deleted + button->kept, 0);

    if (byEscape)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    else
        QTest::mouseClick(confirmed ? confirm : cancel, Qt::LeftButton);
    QTRY_COMPARE(button->deleted + button->kept, 1);
    QCOMPARE(button->deleted, confirmed ? 1 : 0);
    QTRY_VERIFY(!openSheet(window));
    // The layer may outlast the sheet for a moment, so the focus is checked once both are gone.
    QTRY_VERIFY(!window.findChild<SheetLayer*>());
    // The keyboard is back on the control that asked.
    QCOMPARE(QApplication::focusWidget(), button);
}

void TestDialogService::messageIsASheetWithItsText()
{
    QtDialogService dialogs;
    QWidget window;
    window.resize(600, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    int closed = 0;
    dialogs.message(&window, MessageKind::warning, u"Calendar changes aren't being saved"_s,
                    u"Your disk is nearly full."_s, &window, [&] { ++closed; });
    QDialog* sheet = nullptr;
    QTRY_VERIFY((sheet = openSheet(window)) != nullptr);
    QVERIFY(!sheet->isWindow());
    QCOMPARE(label(sheet, u"sheetTitleLabel"_s), u"Calendar changes aren't being saved"_s);
    QCOMPARE(label(sheet, u"sheetTextLabel"_s), u"Your disk is nearly full."_s);
    // Return goes to whatever has the focus, so this also needs the sheet to have taken it; the
    // callback then runs once.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(closed, 1);
}

WORKLOOM_TEST_MAIN(TestDialogService)
#include "tst_dialogservice.moc"

void TestDialogService::closedSheetHandsTheFocusBack_data()
{
    QTest::addColumn<QString>("close");
    QTest::newRow("escape") << u"escape"_s;
    QTest::newRow("accept") << u"accept"_s;
    QTest::newRow("nested") << u"nested"_s;
    QTest::newRow("opener gone") << u"opener gone"_s;
    QTest::newRow("opener hidden") << u"opener hidden"_s;
}

// Whichever way a sheet closes, the focus goes back to the control that opened it: in a sheet
// opened from a sheet, to the control of the first sheet, then on to the window's control.
void TestDialogService::closedSheetHandsTheFocusBack()
{
    QFETCH(QString, close);
    QWidget window;
    window.resize(600, 400);
    auto* before = new QLineEdit(&window);
    before->setObjectName(u"beforeLineEdit"_s);
    // A QPointer, because one row deletes the button: it turns null then, and the last check can
    // ask whether it is still there.
    QPointer<QPushButton> opener = new QPushButton(u"Open"_s, &window);
    opener->setObjectName(u"openButton"_s);
    opener->move(0, 40);
    auto* after = new QLineEdit(&window);
    after->setObjectName(u"afterLineEdit"_s);
    after->move(0, 80);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const auto makeSheet = [](QWidget* parent) {
        auto* sheet = new QDialog(parent);
        // Deletion on close turns the caller's QPointer to null, which is how the test sees that a
        // sheet is finished.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        auto* field = new QLineEdit(sheet);
        field->setObjectName(u"sheetLineEdit"_s);
        auto* inner = new QPushButton(u"More"_s, sheet);
        inner->setObjectName(u"innerButton"_s);
        inner->move(0, 40);
        sheet->resize(200, 120);
        return sheet;
    };
    // The opener must have the focus before the sheet opens, since that is the control the focus
    // is expected to return to.
    opener->setFocus(Qt::TabFocusReason);
    QPointer<QDialog> sheet = makeSheet(&window);
    SheetLayer::open(sheet);
    QTRY_VERIFY(sheet->isAncestorOf(QApplication::focusWidget()));
    QWidget* expected = opener.data();
    if (close == u"escape"_s) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    } else if (close == u"accept"_s) {
        sheet->accept();
    } else if (close == u"nested"_s) {
        auto* inner = sheet->findChild<QPushButton*>(u"innerButton"_s);
        inner->setFocus(Qt::TabFocusReason);
        // The second sheet is a child of the first. One Escape closes it alone and puts the focus
        // on inner; the next, sent from inner, closes the first and leads back to the opener.
        QPointer<QDialog> second = makeSheet(sheet);
        SheetLayer::open(second);
        QTRY_VERIFY(second->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!second);
        QCOMPARE(QApplication::focusWidget(), inner);
        QTest::keyClick(inner, Qt::Key_Escape);
    } else if (close == u"opener gone"_s) {
        delete opener;
        expected = nullptr;
        sheet->reject();
    } else {
        // Unlike the deleted opener, a hidden one still exists, so the last check has to look at
        // its focus and not just at the pointer.
        opener->hide();
        expected = nullptr;
        sheet->reject();
    }
    QTRY_VERIFY(!sheet);
    QTRY_VERIFY(!window.findChild<SheetLayer*>());
    if (expected) {
        QCOMPARE(QApplication::focusWidget(), expected);
        // And the keyboard goes on from there in the window's order.
        QTest::keyClick(expected, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != expected);
    } else {
        QVERIFY(!opener || !opener->hasFocus());
    }
}

// A name given without the extension of the type it is saved as gets it, wherever it came
// from; one of that type's extensions, in any case, is kept.
void TestDialogService::saveNamesTheChosenType_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("saved");
    const QString pdf = u"PDF (*.pdf)"_s;
    const QString csv = u"CSV (*.csv)"_s;
    QTest::newRow("bare name") << u"/tmp/out/report"_s << pdf << u"/tmp/out/report.pdf"_s;
    QTest::newRow("csv") << u"/tmp/out/q3"_s << csv << u"/tmp/out/q3.csv"_s;
    QTest::newRow("has it") << u"/tmp/out/report.pdf"_s << pdf << u"/tmp/out/report.pdf"_s;
    QTest::newRow("has it, upper case") << u"/tmp/out/R.PDF"_s << pdf << u"/tmp/out/R.PDF"_s;
    // The part after the last dot, 2, is not one of the type's extensions, so .pdf is added and
    // nothing is cut off.
    QTest::newRow("a dot in the name") << u"/tmp/out/v1.2"_s << pdf << u"/tmp/out/v1.2.pdf"_s;
    QTest::newRow("another type's") << u"/tmp/out/t.txt"_s << csv << u"/tmp/out/t.txt.csv"_s;
    // The dot already there is used, so the result has one dot and not two.
    QTest::newRow("trailing dot") << u"/tmp/out/report."_s << pdf << u"/tmp/out/report.pdf"_s;
    // Only the last part of the path counts: the .pdf of the folder does not pass for an extension
    // of the file.
    QTest::newRow("dotted folder") << u"/tmp/a.pdf/report"_s << pdf << u"/tmp/a.pdf/report.pdf"_s;
    QTest::newRow("first of several types")
        << u"/tmp/out/share"_s << u"PNG image (*.png);;All files (*)"_s << u"/tmp/out/share.png"_s;
    QTest::newRow("one of the type's patterns")
        << u"/tmp/out/s.txt"_s << u"Statements (*.csv *.txt)"_s << u"/tmp/out/s.txt"_s;
    // The pattern * names no extension, so there is nothing to add.
    QTest::newRow("any file") << u"/tmp/out/notes"_s << u"All files (*)"_s << u"/tmp/out/notes"_s;
    // An empty path stands for a cancelled dialog and must stay empty, not turn into .pdf.
    QTest::newRow("cancelled") << QString() << pdf << QString();
}

void TestDialogService::saveNamesTheChosenType()
{
    QFETCH(QString, given);
    QFETCH(QString, filter);
    QFETCH(QString, saved);
    ScriptedDialogService dialogs;
    // No confirmation is queued, which counts as a no, so a file really present under one of the
    // completed names would turn the answer into an empty path.
    dialogs.setNextFile(given);
    QObject context;
    // An optional tells a cancelled save, which answers with an empty path, from no answer yet.
    std::optional<QString> answered;
    dialogs.saveFile(nullptr, FileRequest{u"Save"_s, filter, {}}, &context,
                     [&](const QString& path) { answered = path; });
    QTRY_VERIFY(answered);
    QCOMPARE(*answered, saved);
}

// The real dialog adds it before it asks about a file of that name.
void TestDialogService::realSaveDialogNamesTheChosenType()
{
    QTemporaryDir folder;
    QWidget window;
    window.resize(800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QtDialogService dialogs;
    std::optional<QString> answered;
    dialogs.saveFile(&window, FileRequest{u"Save"_s, u"CSV (*.csv)"_s, folder.filePath(u"x.csv"_s)},
                     &window, [&](const QString& path) { answered = path; });
    QFileDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = window.findChild<QFileDialog*>()));
    QCOMPARE(dialog->defaultSuffix(), u"csv"_s);
    // Typed into its name field, as a user would.
    auto* name = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s);
    // This object name belongs to Qt's own file dialog; a platform's native dialog would have no
    // such child to type into.
    QVERIFY(name);
    name->setFocus();
    // The field starts with the suggested name, x.csv, so it is selected for the typing to replace
    // it.
    name->selectAll();
    QTest::keyClicks(name, u"quarters"_s);
    QTest::keyClick(name, Qt::Key_Return);
    QTRY_VERIFY(answered);
    QCOMPARE(*answered, folder.filePath(u"quarters.csv"_s));
}

namespace {

// Names whose own dot is not a type: each is saved as "<name>.csv", or "Acme Ltd.csv" for
// the one that ends in a full stop.
void addDottedNames()
{
    // Both tests of the replace question share these rows. Qt's default suffix helps a name that
    // has no suffix yet, while in J. Smith the text after the dot looks like one, so the
    // completion has to go by the type's own extensions.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("file");
    QTest::newRow("initial") << u"J. Smith"_s << u"J. Smith.csv"_s;
    QTest::newRow("full stop at the end") << u"Acme Ltd."_s << u"Acme Ltd.csv"_s;
    QTest::newRow("version") << u"Invoice v1.2"_s << u"Invoice v1.2.csv"_s;
    QTest::newRow("abbreviation") << u"St. Ives report"_s << u"St. Ives report.csv"_s;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void TestDialogService::realSaveDialogAsksAboutTheCompletedName_data()
{
    addDottedNames();
}

// The file a typed name will be written as is the one the dialog asks about: No keeps the
// dialog open and the file as it was; Yes saves over it.
void TestDialogService::realSaveDialogAsksAboutTheCompletedName()
{
    QFETCH(QString, typed);
    QFETCH(QString, file);
    QTemporaryDir folder;
    // The file stands under the completed name, not the typed one, so a question can arise only
    // from the completed name.
    QVERIFY(writeFile(folder.filePath(file), "kept"));
    QWidget window;
    window.resize(800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QtDialogService dialogs;
    std::optional<QString> answered;
    dialogs.saveFile(&window,
                     FileRequest{u"Save"_s, u"CSV (*.csv)"_s, folder.filePath(u"ledger.csv"_s)},
                     &window, [&](const QString& path) { answered = path; });
    QFileDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = window.findChild<QFileDialog*>()));
    auto* name = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s);
    QVERIFY(name);

    // The question is a box of the dialog's own, answered as it shows.
    QStringList asked;
    // The timer's handler reads this by reference, so changing it later changes the reply to the
    // next question.
    QMessageBox::StandardButton answer = QMessageBox::No;
    QTimer answering;
    answering.setInterval(10);
    QObject::connect(&answering, &QTimer::timeout, &window, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        if (asked.isEmpty() && typed == u"J. Smith"_s) {
            const QString shots = QCoreApplication::applicationDirPath() + u"/screenshots"_s;
            QDir().mkpath(shots);
            box->grab().save(shots + u"/save-replace-question.png"_s);
        }
        asked << box->text();
        box->button(answer)->click();
    });
    // Started before the Return key below: the box can hold that call in its own event loop until
    // something answers it, and the timer still fires there.
    answering.start();

    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, typed);
    QTest::keyClick(name, Qt::Key_Return);
    QTRY_COMPARE(asked.size(), 1);
    QVERIFY2(asked.constFirst().startsWith(file + u" already exists."_s),
             qPrintable(asked.constFirst()));
    // Gives an answer wrongly sent after the No a chance to arrive before its absence is checked.
    QCoreApplication::processEvents();
    QVERIFY(!answered);
    QVERIFY(dialog->isVisible());

    answer = QMessageBox::Yes;
    name->setFocus();
    // The typed name is still in the field, so Return alone submits it again.
    QTest::keyClick(name, Qt::Key_Return);
    QTRY_COMPARE(asked.size(), 2);
    QTRY_VERIFY(answered);
    QCOMPARE(*answered, folder.filePath(file));
    // The service hands back the path and leaves the writing to the caller, so the old bytes are
    // still there after a Yes.
    QCOMPARE(readFile(folder.filePath(file)), QByteArray("kept"));
}

void TestDialogService::nameGivenWithoutTheTypeAsksBeforeReplacing_data()
{
    addDottedNames();
}

// A dialog that hands back the name as typed (the platform's own, a script) has asked about
// that name only: replacing the completed file is asked first, and refused keeps it.
void TestDialogService::nameGivenWithoutTheTypeAsksBeforeReplacing()
{
    QFETCH(QString, typed);
    QFETCH(QString, file);
    QTemporaryDir folder;
    QVERIFY(writeFile(folder.filePath(file), "kept"));
    for (const bool replace : {false, true}) {
        ScriptedDialogService dialogs;
        // The script hands back the name as typed, without .csv, so the service has to complete it
        // and ask by itself.
        dialogs.setNextFile(folder.filePath(typed));
        dialogs.setNextConfirmation(replace);
        QObject context;
        std::optional<QString> answered;
        dialogs.saveFile(nullptr, FileRequest{u"Save"_s, u"CSV (*.csv)"_s, {}}, &context,
                         [&](const QString& path) { answered = path; });
        QTRY_VERIFY(answered);
        // A refusal answers with an empty path, the same as a cancelled save.
        QCOMPARE(*answered, replace ? folder.filePath(file) : QString());
        QCOMPARE(dialogs.shown().size(), 2);
        // Entry 0 is the save dialog, entry 1 the question that follows it.
        const ScriptedDialogService::Shown asked = dialogs.shown().at(1);
        QCOMPARE(asked.kind, u"confirm"_s);
        QCOMPARE(asked.confirm.title, u"\u201C"_s + file + u"\u201D already exists."_s);
        QCOMPARE(asked.confirm.text, u"Do you want to replace it?"_s);
        QCOMPARE(asked.confirm.confirmLabel, u"Replace"_s);
        QVERIFY(asked.confirm.destructive);
    }
    // No file of the completed name: nothing to ask.
    ScriptedDialogService dialogs;
    // The 0 after the dot is no csv extension, so the name is completed to Fresh v2.0.csv, which
    // is not in the folder.
    dialogs.setNextFile(folder.filePath(u"Fresh v2.0"_s));
    QObject context;
    std::optional<QString> answered;
    dialogs.saveFile(nullptr, FileRequest{u"Save"_s, u"CSV (*.csv)"_s, {}}, &context,
                     [&](const QString& path) { answered = path; });
    QTRY_VERIFY(answered);
    QCOMPARE(*answered, folder.filePath(u"Fresh v2.0.csv"_s));
    QCOMPARE(dialogs.shown().size(), 1);
}
