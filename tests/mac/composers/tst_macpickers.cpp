/*
 * Clicks through the client and project picker menus and the quick-create sheet they open,
 * checking the entries, the label, the selection and the stores behind them. Each test builds a
 * picker on a store from a fresh fixture. openMenu() clicks it and returns its menu, entry() finds
 * an item by its text, and openSheet() joins the two to reach the sheet. The two pickers differ in
 * what they hold: a client is selected by id, a project by name alone, which is why duplicate
 * names are refused for clients and allowed for projects.
 */
#include "TestMain.h"
#include "composers/ComposersText.h"
#include "composers/MacPickers.h"

#include "ComposerTestSupport.h"
#include "SectionFixture.h"
#include "stores/ClientStore.h"
#include "stores/ProjectStore.h"
#include "ui/MacThemeV2.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// Lets a QVariant hold these optionals, which a signal spy needs in order to record signal
// arguments of such a type. The macro has to stand outside any namespace, hence its place above
// the helpers.
Q_DECLARE_METATYPE(std::optional<QUuid>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Sets only a new id and the name. It does not touch the store, so a test has to add the client
// before a picker can list it.
Client pickerTestClient(const QString& name)
{
    Client c;
    c.id = QUuid::createUuid();
    c.name = name;
    return c;
}

// The menu's entries as shown: separators as "-".
QStringList entryTexts(QMenu* menu)
{
    QStringList out;
    for (QAction* action : menu->actions())
        out << (action->isSeparator() ? u"-"_s : action->text());
    return out;
}

// Returns the first entry with exactly this text, or null. With two entries of the same name the
// second cannot be reached this way, so the test of same-named projects goes by position.
QAction* entry(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

// Each test keeps its pickers as locals or as children of a local window, so they are destroyed
// before cleanup() takes away the stores they refer to.
class TestMacPickers : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SectionFixture> f;

    // The menu is asked for after the click, and callers ask again for each opening rather than
    // hold on to an earlier pointer.
    static QMenu* openMenu(PickerMenuButton& picker)
    {
        QTest::mouseClick(&picker, Qt::LeftButton);
        QMenu* menu = picker.menu();
        return menu;
    }

    // Gives back null if the menu or the entry is missing, or if no sheet was made, so callers
    // check the result before using it.
    static MacQuickCreateSheet* openSheet(PickerMenuButton& picker, const QString& createText)
    {
        QMenu* menu = openMenu(picker);
        if (!menu)
            return nullptr;
        QAction* create = entry(menu, createText);
        if (!create)
            return nullptr;
        create->trigger();
        // The sheet opens inside the window once its layer is laid out.
        MacQuickCreateSheet* sheet = picker.quickCreateSheet();
        // The wait ends early once the sheet has a size, and a timeout is ignored: the sheet is
        // returned even if it did not appear. Tests that depend on it being visible check that
        // themselves.
        if (sheet)
            (void)QTest::qWaitFor([sheet] { return sheet->isVisible() && sheet->width() > 0; });
        return sheet;
    }

private slots:
    void init() { f = std::make_unique<SectionFixture>(); }
    void cleanup() { f.reset(); }

    void clientMenuOrder_data()
    {
        QTest::addColumn<bool>("allowNone");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("expected");
        const QString none = ComposersText::noClient();
        const QString create = ComposersText::createNewClient();
        // The menu is the "none" entry with a separator, then the names, then a separator with the
        // create entry. With no names the two separators stand next to each other, and this row
        // expects both.
        QTest::newRow("empty with none")
            << true << QStringList{} << QStringList{none, u"-"_s, u"-"_s, create};
        QTest::newRow("empty without none")
            << false << QStringList{} << QStringList{u"-"_s, create};
        // Names are ordered by character code and not as in a dictionary: A is 65, Z is 90 and a
        // is 97, so Zed comes before apple.
        QTest::newRow("upper before lower")
            << false << QStringList{u"beta"_s, u"Zed"_s, u"Alpha"_s, u"apple"_s}
            << QStringList{u"Alpha"_s, u"Zed"_s, u"apple"_s, u"beta"_s, u"-"_s, create};
        // The letter ë is given once as a single character and once as e plus a combining mark.
        // Treated as equal, Zoë is the beginning of Zoëx and comes first; by raw codes the plain e
        // would put Zoëx first. The ampersand is doubled because a single one in an action's text
        // marks a shortcut key.
        QTest::newRow("composed equals decomposed, ampersand verbatim")
            << true << QStringList{u"Zo\u00EB"_s, u"A&B"_s, u"Zoe\u0308x"_s}
            << QStringList{none, u"-"_s, u"A&&B"_s, u"Zo\u00EB"_s, u"Zoe\u0308x"_s, u"-"_s, create};
    }

    void clientMenuOrder()
    {
        QFETCH(bool, allowNone);
        QFETCH(QStringList, names);
        QFETCH(QStringList, expected);
        auto& clients = f->store<ClientStore>();
        for (const QString& name : names)
            QVERIFY(clients.addClient(pickerTestClient(name)));
        // Taken before the picker exists. The menu sorts the names for display, and the comparison
        // at the end makes sure that this did not reorder the store itself.
        const QList<Client> storeOrder = clients.clients();
        MacClientPickerMenu picker(clients, f->clock(), allowNone);
        picker.resize(200, 34);
        picker.show();
        QMenu* menu = openMenu(picker);
        QVERIFY(menu);
        QCOMPARE(entryTexts(menu), expected);
        QCOMPARE(clients.clients().size(), storeOrder.size());
        for (qsizetype i = 0; i < storeOrder.size(); ++i)
            QCOMPARE(clients.clients().at(i).id, storeOrder.at(i).id);
    }

    void sameNamedProjectsKeepStoreOrderAndSelectTheName()
    {
        auto& projects = f->store<ProjectStore>();
        Project a{QUuid::createUuid(), u"Site"_s, std::nullopt};
        Project b{QUuid::createUuid(), u"Site"_s, std::nullopt};
        projects.addProject(a);
        projects.addProject(b);
        MacProjectPickerMenu picker(projects, f->clock(), true);
        picker.show();
        QSignalSpy chosen(&picker, &MacProjectPickerMenu::selectedProjectChanged);
        QMenu* menu = openMenu(picker);
        QVERIFY(menu);
        QCOMPARE(entryTexts(menu),
                 (QStringList{ComposersText::noProject(), u"-"_s, u"Site"_s, u"Site"_s, u"-"_s,
                              ComposersText::createNewProject()}));
        // Entries 0 and 1 are "none" and a separator, so 3 is the second Site. The selection is
        // only the name, so both entries give the same result.
        menu->actions().at(3)->trigger();
        QCOMPARE(picker.selectedProject(), std::optional<QString>(u"Site"_s));
        QCOMPARE(chosen.size(), 1);
        menu = openMenu(picker);
        // Choosing the "none" entry empties the selection, and the label goes back to its prompt.
        entry(menu, ComposersText::noProject())->trigger();
        QCOMPARE(picker.selectedProject(), std::nullopt);
        QCOMPARE(picker.labelText(), ComposersText::selectProject());
    }

    void labelFollowsTheBinding()
    {
        auto& clients = f->store<ClientStore>();
        const Client acme = pickerTestClient(u"Acme"_s);
        QVERIFY(clients.addClient(acme));
        MacClientPickerMenu picker(clients, f->clock(), true, u"person.2"_s);
        // With nothing selected the prompt is drawn in the fainter text colour. A held value gets
        // the stronger one, which is how the two states are told apart below.
        QCOMPARE(picker.labelText(), ComposersText::selectClient());
        QCOMPARE(picker.labelTextColor(), ThemeV2::text3().resolved(&picker));
        // The label is looked up in the store through the id, so it can lose its name when the
        // client is deleted later, while the selection itself stays.
        picker.setSelectedClientId(acme.id);
        QCOMPARE(picker.labelText(), u"Acme"_s);
        QCOMPARE(picker.labelTextColor(), ThemeV2::text1().resolved(&picker));
        // A client deleted elsewhere: no name, yet drawn as a held value.
        clients.deleteClient(acme);
        QCOMPARE(picker.labelText(), ComposersText::selectClient());
        QCOMPARE(picker.labelTextColor(), ThemeV2::text1().resolved(&picker));
        QCOMPARE(picker.iconColor(), ThemeV2::accent().resolved(&picker));

        MacProjectPickerMenu projects(f->store<ProjectStore>(), f->clock(), false);
        // A project selection is the name itself and needs no record in the store, so the label
        // shows it although no such project exists.
        projects.setSelectedProject(u"Gone"_s);
        QCOMPARE(projects.labelText(), u"Gone"_s);
        QCOMPARE(projects.labelTextColor(), ThemeV2::text1().resolved(&projects));
    }

    void quickCreateClientTrimsAndSelects()
    {
        auto& clients = f->store<ClientStore>();
        MacClientPickerMenu picker(clients, f->clock(), true);
        picker.show();
        // The test checks keyboard focus further down, and a widget can only have it in the active
        // window.
        QVERIFY(QTest::qWaitForWindowActive(&picker));
        QSignalSpy chosen(&picker, &MacClientPickerMenu::selectedClientIdChanged);
        MacQuickCreateSheet* sheet = openSheet(picker, ComposersText::createNewClient());
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->isVisible());
        // A sheet in the picker's window, not a window of its own.
        QVERIFY(!sheet->isWindow());
        QCOMPARE(sheet->window(), picker.window());
        auto* name = findWidget<QLineEdit>(sheet, u"nameLineEdit"_s);
        auto* contact = findWidget<QLineEdit>(sheet, u"secondaryLineEdit"_s);
        QVERIFY(name && contact);
        // The sheet puts the cursor in the name field by itself, though perhaps not at once, so
        // the check is repeated until it holds.
        QTRY_VERIFY(name->hasFocus());
        // A tab and a no-break space are among the characters around the name. All of them must be
        // trimmed, while the space inside "North Star" stays.
        QTest::keyClicks(name, u" \tNorth Star\u00A0 "_s);
        // A contact of blanks alone must be stored as an empty string, not as spaces.
        QTest::keyClicks(contact, u"   "_s);
        // Return in the contact field never creates.
        QTest::keyClick(contact, Qt::Key_Return);
        QVERIFY(clients.clients().isEmpty());
        QTest::mouseClick(findWidget<QAbstractButton>(sheet, u"createButton"_s), Qt::LeftButton);

        QCOMPARE(clients.clients().size(), 1);
        const Client made = clients.clients().first();
        QCOMPARE(made.name, u"North Star"_s);
        QCOMPARE(made.contactName, QString());
        QCOMPARE(made.updatedAt, std::optional<Date>(f->clock().now()));
        // Creating the client also selects it. The spy count of 1 shows that this was announced
        // once, not once for the new record and again for the selection.
        QCOMPARE(picker.selectedClientId(), std::optional<QUuid>(made.id));
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(picker.labelText(), u"North Star"_s);
        // The sheet may go away later than the click, so the test waits until the picker no longer
        // holds it.
        QTRY_VERIFY(picker.quickCreateSheet() == nullptr);

        // Read back from the file by a store of its own.
        clients.flush();
        ClientStore reread(f->folder(), f->clock());
        QCOMPARE(reread.clients().size(), 1);
        QCOMPARE(reread.clients().first().id, made.id);
    }

    void duplicateClientIsReportedAndNothingBound()
    {
        auto& clients = f->store<ClientStore>();
        const Client acme = pickerTestClient(u"Acme"_s);
        QVERIFY(clients.addClient(acme));
        MacClientPickerMenu picker(clients, f->clock(), true);
        picker.show();
        QVERIFY(QTest::qWaitForWindowActive(&picker));
        QSignalSpy chosen(&picker, &MacClientPickerMenu::selectedClientIdChanged);
        MacQuickCreateSheet* sheet = openSheet(picker, ComposersText::createNewClient());
        QVERIFY(sheet);
        auto* name = findWidget<QLineEdit>(sheet, u"nameLineEdit"_s);
        // Differs from the stored Acme in case and by a trailing space, and must still count as
        // the same client.
        QTest::keyClicks(name, u"ACME "_s);
        QTest::keyClick(name, Qt::Key_Return);

        QCOMPARE(clients.clients().size(), 1);
        QCOMPARE(picker.selectedClientId(), std::nullopt);
        QCOMPARE(chosen.size(), 0);
        auto* error = findWidget<QLabel>(sheet, u"errorLabel"_s);
        QVERIFY(error && error->isVisible());
        // The message repeats the name as typed but trimmed, so it says ACME and not the stored
        // Acme.
        QCOMPARE(error->text(), ComposersText::duplicateClient(u"ACME"_s));
        // The message contains typed text. As plain text, a name such as <b>A</b> is shown
        // literally and not taken for markup.
        QCOMPARE(error->textFormat(), Qt::PlainText);
        // A refusal leaves the same sheet open, so the name can be corrected without starting
        // again.
        QVERIFY(picker.quickCreateSheet() == sheet && sheet->isVisible());

        // Another name then goes through.
        name->clear();
        // Changing the name clears the error right away, before another attempt is made.
        QVERIFY(!error->isVisible());
        QTest::keyClicks(name, u"Acme Two"_s);
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(clients.clients().size(), 2);
        QCOMPARE(picker.labelText(), u"Acme Two"_s);
    }

    void blankNameAndCloseChangeNothing()
    {
        auto& projects = f->store<ProjectStore>();
        // In a window of a real size, which the sheet opens inside.
        QWidget window;
        window.resize(800, 600);
        // Declared after its parent window, so it is destroyed first and takes itself off the
        // parent's list of children. In the other order the window would try to delete an object
        // on the stack.
        MacProjectPickerMenu picker(projects, f->clock(), true, std::nullopt, &window);
        // No project of this name is stored. It only gives the picker a value that closing the
        // sheet must leave untouched.
        picker.setSelectedProject(u"Kept"_s);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QSignalSpy chosen(&picker, &MacProjectPickerMenu::selectedProjectChanged);
        MacQuickCreateSheet* sheet = openSheet(picker, ComposersText::createNewProject());
        QVERIFY(sheet);
        // The second field belongs to the client sheet; a project is created from its name alone.
        QVERIFY(!findWidget<QLineEdit>(sheet, u"secondaryLineEdit"_s));
        auto* name = findWidget<QLineEdit>(sheet, u"nameLineEdit"_s);
        auto* create = findWidget<QAbstractButton>(sheet, u"createButton"_s);
        QTest::keyClicks(name, u" \t "_s);
        // Blanks do not count as a name, so the button stays disabled. Return is tried as well,
        // because the key could otherwise get past a disabled button.
        QVERIFY(!create->isEnabled());
        QTest::keyClick(name, Qt::Key_Return);
        QVERIFY(sheet->isVisible());
        QTest::mouseClick(findWidget<QAbstractButton>(sheet, u"closeButton"_s), Qt::LeftButton);
        QTRY_VERIFY(picker.quickCreateSheet() == nullptr);
        QVERIFY(projects.projects().isEmpty());
        QCOMPARE(picker.selectedProject(), std::optional<QString>(u"Kept"_s));
        QCOMPARE(chosen.size(), 0);
    }

    void quickCreateProjectAllowsSameName()
    {
        auto& projects = f->store<ProjectStore>();
        projects.addProject(Project{QUuid::createUuid(), u"Brand"_s, std::nullopt});
        QWidget window;
        window.resize(800, 600);
        MacProjectPickerMenu picker(projects, f->clock(), false, std::nullopt, &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        MacQuickCreateSheet* sheet = openSheet(picker, ComposersText::createNewProject());
        QVERIFY(sheet);
        // Trimmed, this equals the stored Brand. A client of the same name would be refused, but
        // here a second project is added after the first, and the selection is the trimmed name.
        QTest::keyClicks(findWidget<QLineEdit>(sheet, u"nameLineEdit"_s), u"\tBrand "_s);
        QTest::mouseClick(findWidget<QAbstractButton>(sheet, u"createButton"_s), Qt::LeftButton);
        QCOMPARE(projects.projects().size(), 2);
        QCOMPARE(projects.projects().first().name, u"Brand"_s);
        QCOMPARE(picker.selectedProject(), std::optional<QString>(u"Brand"_s));
    }

    void screenshots_data() { ComposerTest::addAppearanceRows(); }

    void screenshots()
    {
        QFETCH(bool, dark);
        const ColorScheme scheme = dark ? ColorScheme::dark : ColorScheme::light;
        auto& clients = f->store<ClientStore>();
        const Client acme = pickerTestClient(u"Acme Studio"_s);
        QVERIFY(clients.addClient(acme));
        QWidget host;
        paintAsWindow(host, scheme);
        host.resize(440, 60);
        // Both pickers are created on the heap with the host as parent, which deletes them when it
        // goes out of scope at the end of the test.
        auto* client = new MacClientPickerMenu(clients, f->clock(), true, u"person.2"_s, &host);
        client->setGeometry(10, 12, 200, client->sizeHint().height());
        client->setSelectedClientId(acme.id);
        auto* project = new MacProjectPickerMenu(f->store<ProjectStore>(), f->clock(), true,
                                                 std::nullopt, &host);
        // The first picker ends at 10 + 200 = 210, so starting at 220 leaves a gap of 10 between
        // the two. This one has no selection and shows its prompt beside the filled client picker.
        project->setGeometry(220, 12, 180, project->sizeHint().height());
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QVERIFY(
            ComposerTest::keepScreenshot(&host, u"pickers-"_s + (dark ? u"dark"_s : u"light"_s)));

        MacQuickCreateSheet* sheet = openSheet(*client, ComposersText::createNewClient());
        QVERIFY(sheet);
        // The sheet is given the row's scheme directly, before its picture is taken.
        ThemeV2::setSchemeOverride(sheet, scheme);
        QTRY_VERIFY(sheet->isVisible());
        // The same name as the stored Acme Studio apart from case, so Return is refused and the
        // picture shows the sheet with its error message.
        QTest::keyClicks(findWidget<QLineEdit>(sheet, u"nameLineEdit"_s), u"acme studio"_s);
        QTest::keyClick(findWidget<QLineEdit>(sheet, u"nameLineEdit"_s), Qt::Key_Return);
        QCOMPARE(sheet->width(), 340);
        QVERIFY(ComposerTest::keepScreenshot(sheet,
                                             u"quick-create-"_s + (dark ? u"dark"_s : u"light"_s)));
    }
};

// As Q_OBJECT is used in a source file, moc's output for the class is included below, once the
// class is complete.
WORKLOOM_TEST_MAIN(TestMacPickers)
#include "tst_macpickers.moc"
