/*
 * Opens the edit sheet over a shown host widget, works its controls by object name, and checks the
 * task that comes out through its signals or editedTask(). init() gives each test a new fixture, a
 * host and one stored client, and cleanup() takes the host and fixture down again. A spy has to be
 * attached before the click whose signal it counts. Answers to confirmation dialogs are likewise
 * set in the scripted dialog service before the click that asks.
 */
#include "TestMain.h"

#include "ScreenAudit.h"
#include "ScriptedDialogService.h"
#include "TasksTestSupport.h"
#include "composers/MacPickers.h"
#include "stores/ClientStore.h"
#include "stores/ProjectStore.h"
#include "tasks/MacEditTaskSheet.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace TasksTest;

class TestEditTaskSheet : public QObject
{
    Q_OBJECT

    std::unique_ptr<SectionFixture> f;
    // Lives as long as the test object, not one test, so init() clears it; otherwise shown() would
    // still count the dialogs of earlier tests.
    ScriptedDialogService dialogs;
    QWidget* host = nullptr;
    Client acme;

    // The sheet is parented to host, so cleanup() takes it down and a test can open a second one
    // beside the first. Zone and clock are set here to match the dates that at() makes.
    MacEditTaskSheet* open(const FreelanceTask& t)
    {
        auto* sheet = new MacEditTaskSheet(t, f->store<ClientStore>(), f->store<ProjectStore>(),
                                           dialogs, f->clock(), host);
        sheet->setTimeZone(london());
        sheet->open();
        return sheet;
    }

    template <typename W>
    W* find(QWidget* root, const QString& name)
    {
        return findWidget<W>(root, name);
    }

private slots:
    void init()
    {
        f = std::make_unique<SectionFixture>();
        dialogs.clear();
        host = new QWidget;
        host->resize(600, 500);
        host->show();
        // A fresh id for each test, stored before any sheet opens, so a sheet can find the
        // client's current name from the id on the task.
        acme.id = QUuid::createUuid();
        acme.name = u"Acme"_s;
        QVERIFY(f->store<ClientStore>().addClient(acme));
    }
    void cleanup()
    {
        // Host goes first: its sheets were handed the fixture's stores and clock, which have to
        // outlive them.
        delete host;
        f.reset();
    }

    // Every control of the sheet has a name and a keyboard path; its notes scroll under the
    // app's own bar.
    void accessible()
    {
        FreelanceTask t = task(u"Send proofs"_s, at(1));
        t.clientId = acme.id;
        t.clientName = acme.name;
        MacEditTaskSheet* sheet = open(t);
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        // Joining the problems into one string makes a failure print them all; an empty string
        // means none were found.
        QCOMPARE(accessProblems(sheet).join(u"; "_s), QString());
        auto* notes = find<QPlainTextEdit>(sheet, u"notesTextEdit"_s);
        QVERIFY(notes);
        // Thirty lines are meant to overflow the field. The last check confirms that the bar
        // really has a range, as the scroll bar check would prove little on notes that fit.
        notes->setPlainText(QString(u"line\n"_s).repeated(30));
        // Delivers the events the new text has posted, so the scroll bars are up to date before
        // they are inspected.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(platformScrollBars(sheet).join(u"; "_s), QString());
        QVERIFY(notes->verticalScrollBar()->maximum() > 0);
    }

    // Each row gives the typed title, whether Save is enabled for it, and the title that is handed
    // back.
    void trimming_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("canSave");
        QTest::addColumn<QString>("saved");
        QTest::newRow("blanks around") << u"  Draft brief\t"_s << true << u"Draft brief"_s;
        // A no-break space counts as blank as well, so space, tab and no-break space together
        // leave no title to save.
        QTest::newRow("only blanks") << u" \t\u00A0 "_s << false << QString();
        // Only the leading space goes here. The line break is not treated as a blank, unlike in
        // the notes field, where a trailing one is dropped.
        QTest::newRow("line break stays") << u" a\n"_s << true << u"a\n"_s;
        QTest::newRow("empty") << QString() << false << QString();
    }

    void trimming()
    {
        QFETCH(QString, typed);
        QFETCH(bool, canSave);
        QFETCH(QString, saved);
        MacEditTaskSheet* sheet = open(task(u"Old"_s));
        QSignalSpy saves(sheet, &MacEditTaskSheet::saveRequested);
        auto* title = find<QLineEdit>(sheet, u"titleLineEdit"_s);
        title->setText(typed);
        auto* save = find<QPushButton>(sheet, u"saveButton"_s);
        QCOMPARE(save->isEnabled(), canSave);
        // The same click serves both outcomes: a disabled button ignores it, so the spy stays at 0
        // when the title is blank.
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(saves.size(), canSave ? 1 : 0);
        // With no signal recorded there is no first entry to read, so the title is compared only
        // when a save is expected.
        if (canSave)
            QCOMPARE(saves.at(0).at(0).value<FreelanceTask>().title, saved);
    }

    void notesAndDueDate()
    {
        // 12 March is still on winter time, while the day chosen below is on summer time, so the
        // two have different UTC offsets.
        FreelanceTask t = task(u"Call"_s, at(2, QTime(15, 45)));
        t.dueTime = at(2, QTime(15, 45));
        t.description = u"old"_s;
        MacEditTaskSheet* sheet = open(t);
        QSignalSpy saves(sheet, &MacEditTaskSheet::saveRequested);
        auto* notes = find<QPlainTextEdit>(sheet, u"notesTextEdit"_s);
        QCOMPARE(notes->toPlainText(), u"old"_s);
        auto* toggle = find<QCheckBox>(sheet, u"dueDateCheckBox"_s);
        auto* dateEdit = find<QDateEdit>(sheet, u"dueDateEdit"_s);
        QVERIFY(toggle->isChecked());
        QVERIFY(dateEdit->isVisible());
        QCOMPARE(dateEdit->date(), fixtureToday().addDays(2));
        // A new day keeps the stored time of day.
        dateEdit->setDate(QDate(2026, 4, 2)); // after the clocks change
        // Notes made of spaces and line breaks alone are saved as no description at all, not as an
        // empty string.
        notes->setPlainText(u"  \n \n"_s);
        QTest::mouseClick(find<QPushButton>(sheet, u"saveButton"_s), Qt::LeftButton);
        QCOMPARE(saves.size(), 1);
        const FreelanceTask saved = saves.at(0).at(0).value<FreelanceTask>();
        QCOMPARE(saved.description, std::nullopt);
        QVERIFY(saved.dueDate);
        // Read back in London time: 15:45 on 2 April is 14:45 UTC. Adding 21 times 24 hours to the
        // old instant would give 16:45 instead.
        const QDateTime due = saved.dueDate->toDateTime().toTimeZone(london());
        QCOMPARE(due.date(), QDate(2026, 4, 2));
        QCOMPARE(due.time(), QTime(15, 45));
        // dueTime is left as it was, still on 12 March, even though dueDate has moved to April.
        QCOMPARE(saved.dueTime, t.dueTime);

        // The toggle off clears the due date on save but keeps dueTime.
        MacEditTaskSheet* second = open(t);
        QSignalSpy secondSaves(second, &MacEditTaskSheet::saveRequested);
        find<QCheckBox>(second, u"dueDateCheckBox"_s)->setChecked(false);
        QVERIFY(!find<QDateEdit>(second, u"dueDateEdit"_s)->isVisible());
        // The trailing line break is trimmed from the notes, so "note" is what gets saved.
        find<QPlainTextEdit>(second, u"notesTextEdit"_s)->setPlainText(u"note\n"_s);
        QTest::mouseClick(find<QPushButton>(second, u"saveButton"_s), Qt::LeftButton);
        const FreelanceTask cleared = secondSaves.at(0).at(0).value<FreelanceTask>();
        QCOMPARE(cleared.dueDate, std::nullopt);
        QCOMPARE(cleared.dueTime, t.dueTime);
        QCOMPARE(cleared.description, std::optional(u"note"_s));
    }

    void undatedTaskOffersToday()
    {
        MacEditTaskSheet* sheet = open(task(u"No date"_s));
        auto* toggle = find<QCheckBox>(sheet, u"dueDateCheckBox"_s);
        QVERIFY(!toggle->isChecked());
        QVERIFY(!find<QDateEdit>(sheet, u"dueDateEdit"_s)->isVisible());
        toggle->setChecked(true);
        QVERIFY(find<QDateEdit>(sheet, u"dueDateEdit"_s)->isVisible());
        QCOMPARE(find<QDateEdit>(sheet, u"dueDateEdit"_s)->date(), fixtureToday());
        // The whole instant is compared, so switching the date on takes the time of day from the
        // clock too, not midnight or a fixed hour.
        QCOMPARE(sheet->editedTask().dueDate, std::optional(f->clock().now()));
    }

    // The task carries an outdated client name beside a valid id, which shows whether the sheet
    // goes by the id or by the stored text.
    void clientChoice()
    {
        FreelanceTask t = task(u"Pitch"_s);
        t.clientId = acme.id;
        t.clientName = u"Old name"_s;
        t.isCompleted = true;
        t.completedAt = at(-1);
        MacEditTaskSheet* sheet = open(t);
        QVERIFY(find<QLabel>(sheet, u"completedLabel"_s));
        auto* link = find<QPushButton>(sheet, u"clientLinkButton"_s);
        QVERIFY(link->isVisible());
        QCOMPARE(link->text(), u"View Acme"_s);
        QSignalSpy saves(sheet, &MacEditTaskSheet::saveRequested);
        QTest::mouseClick(find<QPushButton>(sheet, u"saveButton"_s), Qt::LeftButton);
        const FreelanceTask saved = saves.at(0).at(0).value<FreelanceTask>();
        QCOMPARE(saved.clientName, std::optional(u"Acme"_s)); // the client's current name
        QVERIFY(saved.isCompleted);
        // The sheet shows completion but saving must not alter it: the flag and the original
        // completion time both pass through.
        QCOMPARE(saved.completedAt, t.completedAt);

        MacEditTaskSheet* second = open(t);
        auto* picker = find<MacClientPickerMenu>(second, u"clientPickerButton"_s);
        QCOMPARE(picker->labelText(), u"Acme"_s);
        QTest::mouseClick(picker, Qt::LeftButton);
        // The menu may not exist yet when the click returns, so the test waits for it before
        // reading its entries.
        QTRY_VERIFY(picker->menu());
        QCOMPARE(picker->menu()->actions().first()->text(), u"No client"_s);
        // The first entry clears the choice. The link is then hidden, as there is no client to
        // view, and the picker falls back to its prompt.
        picker->menu()->actions().first()->trigger();
        QVERIFY(!find<QPushButton>(second, u"clientLinkButton"_s)->isVisible());
        QCOMPARE(picker->labelText(), u"Select client"_s);
        QSignalSpy secondSaves(second, &MacEditTaskSheet::saveRequested);
        QTest::mouseClick(find<QPushButton>(second, u"saveButton"_s), Qt::LeftButton);
        const FreelanceTask none = secondSaves.at(0).at(0).value<FreelanceTask>();
        // Id and name are cleared together; a name left without its id would still show a client
        // on the task.
        QCOMPARE(none.clientId, std::nullopt);
        QCOMPARE(none.clientName, std::nullopt);
    }

    // The id belongs to no client in the store, so there is nothing to link to. Editing still
    // keeps the id and leaves the name unset.
    void missingClientKeepsItsId()
    {
        FreelanceTask t = task(u"Gone"_s);
        t.clientId = QUuid::createUuid();
        MacEditTaskSheet* sheet = open(t);
        QVERIFY(!find<QPushButton>(sheet, u"clientLinkButton"_s)->isVisible());
        QCOMPARE(sheet->editedTask().clientId, t.clientId);
        QCOMPARE(sheet->editedTask().clientName, std::nullopt);
    }

    void clientLinkClosesFirst()
    {
        FreelanceTask t = task(u"Pitch"_s);
        t.clientId = acme.id;
        MacEditTaskSheet* sheet = open(t);
        bool wasVisible = true;
        // Visibility is read inside the slot, at the moment of the signal, since a check after the
        // click could not tell the order. wasVisible starts as true, so a signal that never comes
        // fails as well.
        connect(sheet, &MacEditTaskSheet::openClientRequested, this, [&](const QUuid& id) {
            wasVisible = sheet->isVisible();
            QCOMPARE(id, acme.id);
        });
        QSignalSpy opens(sheet, &MacEditTaskSheet::openClientRequested);
        QTest::mouseClick(find<QPushButton>(sheet, u"clientLinkButton"_s), Qt::LeftButton);
        QCOMPARE(opens.size(), 1);
        QVERIFY(!wasVisible);
    }

    void deleteHandsBackTheOriginal()
    {
        const FreelanceTask t = task(u"Original"_s);
        MacEditTaskSheet* sheet = open(t);
        QSignalSpy deletes(sheet, &MacEditTaskSheet::deleteRequested);
        find<QLineEdit>(sheet, u"titleLineEdit"_s)->setText(u"Edited"_s);
        // The refusal is set before the click, as the dialog takes its answer from the service.
        // The sheet must then stay open and send nothing.
        dialogs.setNextConfirmation(false);
        QTest::mouseClick(find<QPushButton>(sheet, u"deleteButton"_s), Qt::LeftButton);
        QTRY_COMPARE(dialogs.shown().size(), 1);
        QCOMPARE(dialogs.last()->title, u"Delete this task?"_s);
        QVERIFY(sheet->isVisible());
        QCOMPARE(deletes.size(), 0);
        dialogs.setNextConfirmation(true);
        QTest::mouseClick(find<QPushButton>(sheet, u"deleteButton"_s), Qt::LeftButton);
        QTRY_COMPARE(deletes.size(), 1);
        // The title typed above is dropped: the signal carries the task as it was when the sheet
        // opened.
        QCOMPARE(deletes.at(0).at(0).value<FreelanceTask>().title, u"Original"_s);
        QVERIFY(!sheet->isVisible());
    }

    void cancelHandsNothingBack()
    {
        MacEditTaskSheet* sheet = open(task(u"Keep"_s));
        QSignalSpy saves(sheet, &MacEditTaskSheet::saveRequested);
        // The changed title is what makes Cancel ask for confirmation, so the dialog title checked
        // below depends on this line.
        find<QLineEdit>(sheet, u"titleLineEdit"_s)->setText(u"Changed"_s);
        // Typed work goes only once the user agrees.
        dialogs.setNextConfirmation(true);
        QTest::mouseClick(find<QPushButton>(sheet, u"cancelButton"_s), Qt::LeftButton);
        QTRY_VERIFY(!sheet->isVisible());
        QCOMPARE(dialogs.last()->title, u"Discard your changes?"_s);
        QCOMPARE(saves.size(), 0);
    }
};

// The Q_OBJECT class is defined in a source file, so its moc output is included below; without it
// the class would lack its meta-object and not link.
WORKLOOM_TEST_MAIN(TestEditTaskSheet)
#include "tst_edittasksheet.moc"
