/*
 * Checks the client form in two layers: the static ClientForm rules for trimming, saving and
 * building a Client, then the MacClientFormSheet that applies them to typed text. The sheet tests
 * open it over a window with a fixed clock and scripted dialogs, type into fields found by object
 * name, and watch the saved signal. A save must emit one finished Client and hide the sheet, while
 * a confirmed close must emit nothing.
 */
#include "TestMain.h"

#include "ScreenAudit.h"

#include "ScriptedDialogService.h"
#include "SectionFixture.h"
#include "sections/MacClientsScreen.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

// The client form's trim rules and its save and close paths.
class TestClientForm : public QObject
{
    Q_OBJECT

private slots:
    void trim_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("canSave");
        QTest::addColumn<QString>("saved");
        QTest::newRow("empty") << QString() << false << QString();
        // A name that trims to nothing cannot be saved, so this counts as empty.
        QTest::newRow("spaces and tabs") << u" \t  "_s << false << QString();
        QTest::newRow("one visible character") << u" x\t"_s << true << u"x"_s;
        QTest::newRow("inner spaces kept") << u"  Acme  Ltd "_s << true << u"Acme  Ltd"_s;
        // Line breaks are not white space here: they stay and make the name savable.
        QTest::newRow("line break") << u"\n"_s << true << u"\n"_s;
        // Trimming stops at the first character that is neither space nor tab: the leading space
        // goes, the break after it stays, and the space and tab at the end go.
        QTest::newRow("break kept inside trim") << u" \nA \t"_s << true << u"\nA"_s;
    }

    void trim()
    {
        QFETCH(QString, name);
        QFETCH(bool, canSave);
        QFETCH(QString, saved);
        QCOMPARE(ClientForm::canSave(name), canSave);
        QCOMPARE(ClientForm::trimSpacesAndTabs(name), saved);
    }

    // The name alone is trimmed; the other fields keep their outer spaces exactly as typed. An
    // edited client keeps its id.
    void buildKeepsIdAndTexts()
    {
        Client existing;
        existing.id = QUuid::createUuid();
        existing.name = u"Old"_s;
        const Date now = SectionFixture::defaultNow();
        const ClientForm::Fields fields{u" New "_s,       u" Jo "_s,        u" jo@x.example "_s,
                                        u" x.example "_s, u" 1 High St "_s, u"line 1\nline 2 "_s};
        const Client edited = ClientForm::build(existing, fields, now);
        QCOMPARE(edited.id, existing.id);
        QCOMPARE(edited.name, u"New"_s);
        QCOMPARE(edited.contactName, u" Jo "_s);
        QCOMPARE(edited.email, u" jo@x.example "_s);
        QCOMPARE(edited.website, u" x.example "_s);
        QCOMPARE(edited.address, u" 1 High St "_s);
        QCOMPARE(edited.notes, u"line 1\nline 2 "_s);
        QCOMPARE(edited.updatedAt, now);
        // Without an existing client each build makes a new id, so two builds from the same fields
        // are two different clients.
        const Client first = ClientForm::build(std::nullopt, fields, now);
        const Client second = ClientForm::build(std::nullopt, fields, now);
        QVERIFY(!first.id.isNull());
        QVERIFY(first.id != second.id);
    }

    void sheetIsAccessible()
    {
        // Clock and dialogs are declared before the window, so they outlive the sheet, which the
        // window owns as its child.
        FixedClock clock(SectionFixture::defaultNow());
        ScriptedDialogService dialogs;
        QWidget window;
        window.resize(800, 700);
        window.show();
        auto* sheet = new MacClientFormSheet(std::nullopt, clock, dialogs, &window);
        sheet->open();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        // Joined and compared with an empty string, so a failure prints the problems found instead
        // of just a count.
        QCOMPARE(accessProblems(sheet).join(u"; "_s), QString());
        QCOMPARE(platformScrollBars(sheet).join(u"; "_s), QString());
        sheet->reject();
    }

    void sheetSavesTrimmedName()
    {
        FixedClock clock(SectionFixture::defaultNow());
        ScriptedDialogService dialogs;
        QWidget window;
        window.resize(800, 700);
        window.show();
        auto* sheet = new MacClientFormSheet(std::nullopt, clock, dialogs, &window);
        QSignalSpy saved(sheet, &MacClientFormSheet::saved);
        sheet->open();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        auto* save = findWidget<QAbstractButton>(sheet, u"saveButton"_s);
        QCOMPARE(save->text(), u"Add Client"_s);
        // A new client starts with an empty name, so there is nothing to save yet.
        QVERIFY(!save->isEnabled());
        auto* name = findWidget<QLineEdit>(sheet, u"nameLineEdit"_s);
        // Spaces alone must not enable the button.
        QTest::keyClicks(name, u"   "_s);
        QVERIFY(!save->isEnabled());
        // The field now holds "   Acme ", which is saved as "Acme".
        QTest::keyClicks(name, u"Acme "_s);
        QVERIFY(save->isEnabled());
        QTest::keyClicks(findWidget<QLineEdit>(sheet, u"emailLineEdit"_s), u" a@b.example "_s);
        QTest::keyClicks(findWidget<QPlainTextEdit>(sheet, u"notesPlainTextEdit"_s), u"one"_s);
        // Return in a field saves nothing.
        QTest::keyClick(name, Qt::Key_Return);
        // Return was pressed with a savable name, so a count of zero means the key itself is
        // ignored, not that the button was disabled.
        QCOMPARE(saved.size(), 0);
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(saved.size(), 1);
        // The signal's first argument carries the built client.
        const Client client = saved.at(0).at(0).value<Client>();
        QCOMPARE(client.name, u"Acme"_s);
        QCOMPARE(client.email, u" a@b.example "_s);
        QCOMPARE(client.notes, u"one"_s);
        QTRY_VERIFY(!sheet->isVisible());
    }

    void closeDropsWhatWasTyped()
    {
        FixedClock clock(SectionFixture::defaultNow());
        ScriptedDialogService dialogs;
        QWidget window;
        window.show();
        Client existing;
        existing.id = QUuid::createUuid();
        existing.name = u"Acme"_s;
        auto* sheet = new MacClientFormSheet(existing, clock, dialogs, &window);
        QSignalSpy saved(sheet, &MacClientFormSheet::saved);
        sheet->open();
        // With an existing client the button speaks of changes, not of adding.
        QCOMPARE(findWidget<QAbstractButton>(sheet, u"saveButton"_s)->text(), u"Save Changes"_s);
        // This edit is what makes closing ask; the scripted yes is set before the click.
        QTest::keyClicks(findWidget<QLineEdit>(sheet, u"nameLineEdit"_s), u" More"_s);
        // Typed work goes only once the user agrees.
        dialogs.setNextConfirmation(true);
        QTest::mouseClick(findWidget<QAbstractButton>(sheet, u"closeButton"_s), Qt::LeftButton);
        QTRY_VERIFY(!sheet->isVisible());
        QCOMPARE(dialogs.last()->title, u"Discard your changes?"_s);
        // Agreeing to discard must not emit the edited client.
        QCOMPARE(saved.size(), 0);
    }
};

WORKLOOM_TEST_MAIN(TestClientForm)
#include "tst_clientform.moc"
