/*
 * Drives the studio's library model, its screen and its read view against the stores of a test
 * fixture, and checks what a user would see. Typically a test puts documents in the store, builds
 * a model and, where widgets matter, a screen on top of it. Clicks, keys and router requests go in
 * there; results are read back from the model's face, the store, or widgets found by object name.
 * The fixture is rebuilt for each test, while the dialog service is one object that is cleared.
 * The last tests use no store: they render markdown directly and count steps.
 */
#include "TestMain.h"

#include "ScriptedDialogService.h"
#include "SectionFixture.h"
#include "StudioTestData.h"
#include "stores/ClientStore.h"
#include "stores/DocumentStore.h"
#include "stores/ProjectStore.h"
#include "studio/MacStudioMarkdownReadView.h"
#include "studio/MacStudioScreen.h"
#include "studio/MacStudioWorkspace.h"
#include "studio/StudioLibraryModel.h"
#include "studio/StudioText.h"
#include "studio/StudioWidgets.h"
#include "ui/FilterDropdownV2.h"
#include "ui/MacNavRouter.h"
#include "ui/SearchFieldV2.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>

#include <functional>

using namespace Qt::StringLiterals;
using namespace StudioTestData;

// A document of about the given size, built to be hard to render.
using Document = std::function<QString(qsizetype)>;

// The library's filters, counts, faces and router requests, its rows and cards driven with
// the mouse, and the read view's header, blocks and keys.
class TestStudioLibrary : public QObject
{
    Q_OBJECT

    std::unique_ptr<SectionFixture> f;
    // Answers confirmations from a script and records what was asked. It outlives the fixture, so
    // init() clears it; otherwise an answer left over from one test could be used up by the next.
    // With no answer set, the tests below find that nothing was confirmed.
    ScriptedDialogService dialogs;

    // Looked up in the current fixture on each call, so it can be used only between init() and
    // cleanup().
    DocumentStore& documents() { return f->store<DocumentStore>(); }
    // Builds a model on the fixture's store, router, preferences and clock. Two models made in one
    // test therefore share saved preferences and waiting router requests, which
    // layoutChoicePersists() and requestsWaitingWhenShown() depend on.
    std::unique_ptr<StudioLibraryModel> makeModel()
    {
        auto model = std::make_unique<StudioLibraryModel>(documents(), f->router(),
                                                          f->preferences(), f->clock());
        // The tester watches the list model's signals and row counts through every change a test
        // makes, and reports an inconsistency as a test failure. The model is its parent, so it is
        // deleted along with the model.
        new QAbstractItemModelTester(model->listModel(),
                                     QAbstractItemModelTester::FailureReportingMode::QtTest,
                                     model.get());
        return model;
    }
    // The screen works on a model the caller owns. Callers declare the model before the screen, so
    // the screen is destroyed first; keep that order in new tests.
    std::unique_ptr<MacStudioScreen> makeScreen(StudioLibraryModel& model)
    {
        auto screen = std::make_unique<MacStudioScreen>(
            model, StudioEditorStores{f->store<ClientStore>(), f->store<ProjectStore>()}, dialogs);
        // A fixed size before showing keeps row and card positions the same from run to run, which
        // the mouse tests rely on.
        screen->resize(1100, 750);
        return screen;
    }
    // Three documents that differ in what filters can catch: Rebrand has a client and a project,
    // Quote a client only, Notes neither and an empty body. The newest addition comes first in the
    // store, so Notes is at 0, Quote at 1 and Rebrand at 2; the tests pick documents by these
    // positions.
    void fill()
    {
        documents().addDocument(
            doc(u"Rebrand"_s, u"logo"_s, at(2026, 3, 1), u"Northwind"_s, u"Brand"_s));
        documents().addDocument(doc(u"Quote"_s, u"sums"_s, at(2026, 3, 2), u"Heron"_s));
        documents().addDocument(doc(u"Notes"_s, QString(), at(2026, 3, 3)));
    }

private slots:
    // A new fixture means empty stores, default preferences and no waiting requests, so the tests
    // can run in any order or alone.
    void init()
    {
        f = std::make_unique<SectionFixture>();
        dialogs.clear();
    }
    // By now the models and screens, which are locals of the test functions, are gone, so nothing
    // built on the fixture outlives it.
    void cleanup() { f.reset(); }

    void filtersAndCounts()
    {
        fill();
        auto model = makeModel();
        auto screen = makeScreen(*model);
        screen->show();
        auto* count = screen->findChild<QLabel*>(u"studioCountBadge"_s);
        QCOMPARE(count->text(), u"3"_s);
        QCOMPARE(screen->listView()->model()->rowCount(), 3);
        auto* search = screen->findChild<SearchFieldV2*>(u"studioSearchField"_s);
        // Matching ignores case, so "QUO" finds Quote. Typed keys are added to what the field
        // holds, which makes the next search "QUOzzz".
        QTest::keyClicks(search->lineEdit(), u"QUO"_s);
        QCOMPARE(model->listModel()->rowCount(), 1);
        QCOMPARE(count->text(), u"3"_s);
        // Nothing matching still reads as the empty library, and the badge keeps the total.
        QTest::keyClicks(search->lineEdit(), u"zzz"_s);
        QCOMPARE(model->listModel()->rowCount(), 0);
        QTRY_VERIFY(screen->findChild<QWidget*>(u"studioEmptyState"_s)->isVisible());
        QCOMPARE(screen->findChild<QLabel*>(u"studioEmptyTitle"_s)->text(), u"No documents yet"_s);
        QCOMPARE(count->text(), u"3"_s);
        // An empty search text filters nothing, and the three rows must be back before the project
        // filter is tried on its own.
        search->setText(QString());
        QCOMPARE(model->listModel()->rowCount(), 3);

        auto* projects = screen->findChild<FilterDropdownV2*>(u"studioProjectFilter"_s);
        // Rebrand alone has a project, so there is one name; documents without a project add no
        // blank entry.
        QCOMPARE(projects->options(), QStringList{u"Brand"_s});
        // The dropdown's signal is emitted in place of a click in its menu: what matters here is
        // how the screen acts on the choice.
        emit projects->selected(u"Brand"_s);
        QCOMPARE(model->listModel()->rowCount(), 1);
        QVERIFY(projects->isActive());
        // The last document of the project goes: the name leaves the menu, the filter stays.
        documents().deleteDocument(documents().documents().at(2));
        // Position 2 was Rebrand. The names come from the documents that remain, so the menu
        // empties, while the kept choice matches nothing: zero rows with two documents still in
        // the store.
        QCOMPARE(projects->options(), QStringList{});
        QCOMPARE(model->selectedProject(), std::optional<QString>(u"Brand"_s));
        QCOMPARE(model->listModel()->rowCount(), 0);
        // A new document carries the project filter, never the client filter.
        model->setSelectedClient(u"Heron"_s);
        model->createDocument();
        // The new document is at the front of the store. Carrying the project makes it match the
        // active project filter; the client must be absent, not an empty string, although Heron is
        // selected.
        QCOMPARE(documents().documents().first().project, std::optional<QString>(u"Brand"_s));
        QCOMPARE(documents().documents().first().clientName, std::nullopt);
        QCOMPARE(model->face(), StudioFace::editing);
    }

    // The first model is destroyed at the end of its inner scope, so the second can learn of the
    // grid choice only through the preferences both were given.
    void layoutChoicePersists()
    {
        {
            auto model = makeModel();
            // With fresh preferences the library starts as a list, so the switch below is a real
            // change.
            QVERIFY(model->isListView());
            model->setListView(false);
        }
        auto model = makeModel();
        QVERIFY(!model->isListView());
    }

    void routerRequests()
    {
        fill();
        auto model = makeModel();
        const QUuid quote = documents().documents().at(1).id;
        // An id that matches no document is still taken from the router, so it cannot fire later,
        // and the library stays in front.
        f->router().setPendingDocumentId(QUuid::createUuid());
        QCOMPARE(f->router().pendingDocumentId(), std::nullopt);
        QCOMPARE(model->face(), StudioFace::library);
        // The model takes only quick-create requests meant for it. "Task" must stay in the router
        // for its own section, and no document may be made: the count stays at three.
        f->router().setPendingQuickCreate(u"Task"_s);
        QCOMPARE(f->router().pendingQuickCreate(), std::optional<QString>(u"Task"_s));
        QCOMPARE(documents().documents().size(), 3);
        // Nothing here consumes the "Task" request, so the test withdraws it before it asks for a
        // document.
        f->router().setPendingQuickCreate(std::nullopt);
        f->router().setPendingDocumentId(quote);
        // The id was set while the model was alive, so it is acted on at once, with no wait for
        // the event loop.
        QCOMPARE(model->selectedDocumentId(), std::optional<QUuid>(quote));
        QCOMPARE(model->face(), StudioFace::reading);
        // Deleted elsewhere: back to the library.
        documents().deleteDocument(*model->selectedDocument());
        QCOMPARE(model->face(), StudioFace::library);
    }

    // Both requests waiting when the screen appears: the document first, then a new one.
    void requestsWaitingWhenShown()
    {
        fill();
        auto model = makeModel();
        // With no model alive, the two requests set below stay in the router until the next model
        // and its screen pick them up.
        model.reset();
        const QUuid quote = documents().documents().at(1).id;
        f->router().setPendingDocumentId(quote);
        f->router().setPendingQuickCreate(u"Document"_s);
        model = makeModel();
        auto screen = makeScreen(*model);
        screen->show();
        // The requests are handled some time after show(), hence the wait. Ending in the editor
        // also proves the order: had Quote been opened last, the face would be reading.
        QTRY_COMPARE(model->face(), StudioFace::editing);
        // Three documents from fill() plus the new one, which sits at the front and is the one
        // selected.
        QCOMPARE(documents().documents().size(), 4);
        QCOMPARE(model->selectedDocumentId(), std::optional<QUuid>(documents().documents()[0].id));
        QVERIFY(screen->editor());
        // Cancel on the blank document, never saved, takes it away: the library shows again.
        const QUuid blank = documents().documents()[0].id;
        QTest::mouseClick(screen->editor()->findChild<QWidget*>(u"editCancelButton"_s),
                          Qt::LeftButton);
        QCOMPARE(model->face(), StudioFace::library);
        QCOMPARE(documents().documents().size(), 3);
        // The count alone could hide the wrong document being removed, so the blank one is looked
        // for by its id.
        QVERIFY(std::none_of(documents().documents().cbegin(), documents().documents().cend(),
                             [&](const StudioDocument& d) { return d.id == blank; }));
    }

    // A sync change that reaches the document while it is edited is not silently overwritten.
    void saveAsksWhenChangedElsewhere()
    {
        fill();
        auto model = makeModel();
        auto screen = makeScreen(*model);
        screen->show();
        // open() leads to the read view and edit() from there to the editor, which takes its copy
        // of Notes, with an empty body, at this moment.
        model->open(documents().documents().first().id);
        model->edit();
        QVERIFY(screen->editor());
        // A copy with the same id stands in for the synced version: updating the store with it
        // replaces the document behind the open editor.
        StudioDocument remote = documents().documents().first();
        remote.content = u"from another device"_s;
        documents().updateDocument(remote);
        QVERIFY(model->changedSinceEditing());
        auto* save = screen->editor()->findChild<QWidget*>(u"editSaveButton"_s);
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(dialogs.last()->confirm.title, u"This document changed elsewhere"_s);
        // Lets a dialog answer that comes through the event loop arrive first; without this the
        // checks below could pass merely because nothing had happened yet. Declining must leave
        // both the editor and the remote text as they were.
        QCoreApplication::processEvents();
        QCOMPARE(model->face(), StudioFace::editing);
        QCOMPARE(documents().documents().first().content, u"from another device"_s);
        // The answer has to be set before the click, since the dialog takes it when it is asked.
        dialogs.setNextConfirmation(true);
        QTest::mouseClick(save, Qt::LeftButton);
        QTRY_COMPARE(model->face(), StudioFace::reading);
        // The editor's own copy wins: the body it opened with.
        QCOMPARE(documents().documents().first().content, QString());
    }

    void rowsAndCardsByMouse()
    {
        fill();
        auto model = makeModel();
        auto screen = makeScreen(*model);
        screen->show();
        // Row rectangles depend on the laid-out window, so they are read only once it is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
        QListView* list = screen->listView();
        // Taken once and used for two clicks. When row 1 is deleted, the third document moves up
        // into the same place, so the second click, at the centre, opens what has become
        // documents()[1].
        const QRect second = list->visualRect(list->model()->index(1, 0));
        // The delete button under the pointer deletes at once, without opening.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          QPoint(second.right() - 14 - 9, second.center().y()));
        QCOMPARE(documents().documents().size(), 2);
        QCOMPARE(model->face(), StudioFace::library);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
        QCOMPARE(model->face(), StudioFace::reading);
        QCOMPARE(model->selectedDocumentId(), std::optional<QUuid>(documents().documents()[1].id));
        model->back();

        // The same store is now shown as cards. Two documents are left at this point.
        model->setListView(false);
        QListView* grid = screen->gridView();
        QTRY_VERIFY(grid->isVisible());
        // The menu is handed back without being run, so its actions can be triggered directly; the
        // test deletes it when done.
        QMenu* menu = screen->openContextMenu(0);
        QCOMPARE(menu->actions().size(), 3);
        QCOMPARE(menu->actions().at(0)->text(), u"Open"_s);
        // The third entry deletes without asking: two documents become one, and index 0 below is
        // the one left.
        menu->actions().at(2)->trigger();
        QCOMPARE(documents().documents().size(), 1);
        delete menu;
        // A secondary click lays the card's menu in the window, not in a popup of its own.
        emit grid->customContextMenuRequested(
            grid->visualRect(grid->model()->index(0, 0)).center());
        auto* entries = screen->findChild<QListWidget*>(u"menuLayerList"_s);
        QVERIFY(entries && entries->isVisible());
        QCOMPARE(entries->window(), screen->window());
        QCOMPARE(entries->item(0)->text(), u"Open"_s);
        QTest::keyClick(entries, Qt::Key_Escape);
        // The layer may be removed a little after the key press, so wait until it is gone before
        // clicking the card.
        QTRY_VERIFY(!screen->findChild<QWidget*>(u"menuLayer"_s));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(0, 0)).center());
        QCOMPARE(model->face(), StudioFace::reading);
    }

    // A row's preview stops at a whole word with "…", for the stored cut and for the width.
    void rowPreviewEndsAtAWord_data()
    {
        QTest::addColumn<QString>("fits");
        QTest::addColumn<QString>("shown");
        QTest::newRow("room for all") << u"Three weeks of design and two rounds"_s
                                      << u"Three weeks of design and two rounds"_s;
        // "fits" is measured to get the available width and "shown" is the expected text. When the
        // room ends right after a whole word and the "…", nothing more is dropped.
        QTest::newRow("room to a word") << u"Three weeks of\u2026"_s << u"Three weeks of\u2026"_s;
        QTest::newRow("room past a word")
            << u"Three weeks of de\u2026"_s << u"Three weeks of\u2026"_s;
    }
    void rowPreviewEndsAtAWord()
    {
        QFETCH(QString, fits);
        QFETCH(QString, shown);
        // Widths are measured with the same metrics that the elision uses, so the rows hold
        // whatever font the machine has. In the last row there is room for "de", but half of
        // "design" may not show, so the cut goes back to "of".
        const QFontMetricsF metrics(ThemeV2::font(11));
        QCOMPARE(elidedAtWord(metrics, u"Three weeks of design and two rounds"_s,
                              metrics.horizontalAdvance(fits)),
                 shown);
    }

    // Forty words give 310 characters, more than the stored preview keeps, and numbering makes
    // them differ so that a cut inside one shows.
    void storedPreviewShowsCutAtAWord()
    {
        QString body;
        for (int i = 0; i < 40; ++i)
            body += u"words%1 "_s.arg(i);
        documents().addDocument(doc(u"Long"_s, body, at(2026, 3, 9)));
        auto model = makeModel();
        const QString shown =
            model->listModel()->index(0, 0).data(StudioDocumentListModel::PreviewRole).toString();
        QVERIFY(shown.endsWith(u"\u2026"_s));
        // Without the "…", the preview must be followed by a space in the body. A cut inside
        // "words12" after "words1" would be followed by "2" and fail.
        QVERIFY(body.startsWith(shown.chopped(1) + u' '));
    }

    // A card's miniature shows whole lines: nothing is drawn in the inset at its foot.
    void cardMiniatureShowsWholeLines()
    {
        QString content = u"# Spring campaign plan\n"_s;
        // Nine lines with the heading, more than the miniature has room for. Letters such as g, j,
        // p and q reach below the baseline, so a line drawn too low leaves ink in the foot.
        for (int i = 0; i < 8; ++i)
            content += u"Mwmw gjpq Mwmw gjpq Mwmw gjpq Mwmw gjpq Mwmw gjpq %1\n"_s.arg(i);
        documents().addDocument(doc(u"Plan"_s, content, at(2026, 3, 9)));
        auto model = makeModel();
        auto screen = makeScreen(*model);
        screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
        model->setListView(false);
        QListView* grid = screen->gridView();
        QTRY_VERIFY(grid->isVisible());
        const QImage shot = grid->viewport()->grab().toImage();
        // These insets repeat the card's painted geometry: 7 pixels from the cell to the card,
        // then 12 to the miniature, which is 88 high. If the delegate's layout changes, they must
        // change too.
        const QRectF card =
            QRectF(grid->visualRect(grid->model()->index(0, 0))).adjusted(7, 7, -7, -7);
        const QRect mini =
            QRectF(card.left() + 12, card.top() + 12, card.width() - 24, 88).toAlignedRect();
        // The background is sampled inside the foot, not taken from the theme, so the test holds
        // in either colour scheme.
        const QRgb fill = shot.pixel(mini.left() + 6, mini.bottom() - 6);
        int inked = 0;
        for (int y = mini.top() + 12; y < mini.bottom() - 24; ++y)
            for (int x = mini.left() + 10; x < mini.right() - 30; ++x)
                inked += shot.pixel(x, y) != fill ? 1 : 0;
        // Guards against an empty pass: a miniature with no text drawn at all would also have a
        // clean foot.
        QVERIFY(inked > 50);
        for (int y = mini.bottom() - 9; y <= mini.bottom() - 3; ++y)
            for (int x = mini.left() + 10; x < mini.right() - 30; ++x)
                QVERIFY2(shot.pixel(x, y) == fill, qPrintable(u"ink at %1,%2"_s.arg(x).arg(y)));
    }

    void rowTexts()
    {
        // Added first, so it ends up at row 1, behind the untitled document. It has a body but a
        // cleared preview, which shows that the preview text follows the stored preview and not
        // the content.
        StudioDocument spaces = doc(u"   "_s, u"body"_s, at(2026, 3, 9));
        spaces.preview.clear();
        spaces.clientName = QString();
        documents().addDocument(spaces);
        documents().addDocument(doc(QString(), QString(), at(2026, 3, 9)));
        auto model = makeModel();
        const QModelIndex blank = model->listModel()->index(0, 0);
        const QModelIndex spaced = model->listModel()->index(1, 0);
        using R = StudioDocumentListModel::Role;
        QCOMPARE(blank.data(R::TitleRole).toString(), u"Untitled"_s);
        QVERIFY(blank.data(R::ContentBlankRole).toBool());
        // The row replaces only an empty title; one made of spaces is shown as it is. The read
        // view differs: it trims first, so such a title becomes "Untitled" there.
        QCOMPARE(spaced.data(R::TitleRole).toString(), u"   "_s);
        QCOMPARE(spaced.data(R::PreviewRole).toString(), u"Empty document"_s);
        // An empty client name still makes a pill; none makes none.
        QVERIFY(spaced.data(R::ClientNameRole).isValid());
        QVERIFY(!blank.data(R::ClientNameRole).isValid());
        QCOMPARE(spaced.data(R::UpdatedTextRole).toString(), u"22 hr. ago"_s);
    }

    // Card, row and read-view dates are phrased in the user's language; English reads as
    // before.
    void relativeDatesFollowTheLocale_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("brief");
        QTest::addColumn<QString>("full");
        QTest::addColumn<QString>("ahead");
        QTest::addColumn<QString>("present");
        QTest::newRow("en_GB") << QLocale(QLocale::English, QLocale::UnitedKingdom)
                               << u"22 hr. ago"_s << u"Updated 22 hours ago"_s << u"in 3 days"_s
                               << u"now"_s;
        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates)
                               << u"22 hr. ago"_s << u"Updated 22 hours ago"_s << u"in 3 days"_s
                               << u"now"_s;
        // Only the date is phrased in German; the word "Updated" before it stays English.
        QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << u"vor 22 Std."_s
                               << u"Updated vor 22 Stunden"_s << u"in 3 Tagen"_s << u"jetzt"_s;
    }
    void relativeDatesFollowTheLocale()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, brief);
        QFETCH(QString, full);
        QFETCH(QString, ahead);
        QFETCH(QString, present);
        // A default-constructed QLocale is a copy of the current default, so it has to be made
        // before setDefault(). A failed QCOMPARE returns from the function early, and the guard
        // still restores the locale for the tests that follow.
        const QLocale before;
        QLocale::setDefault(locale);
        const auto restore = qScopeGuard([&before] { QLocale::setDefault(before); });
        documents().addDocument(doc(u"Plan"_s, u"body"_s, at(2026, 3, 9)));
        auto model = makeModel();
        using R = StudioDocumentListModel::Role;
        QCOMPARE(model->listModel()->index(0, 0).data(R::UpdatedTextRole).toString(), brief);
        StudioDocument d = doc(u"Plan"_s, u"body"_s, at(2026, 3, 9));
        MacStudioDocumentReadWorkspace view(d, f->clock(), dialogs);
        QCOMPARE(view.findChild<QLabel*>(u"readUpdatedLabel"_s)->text(), full);
        const Date now = f->clock().now();
        // Three days and a minute, 259260 seconds, still reads as three days. Half a second in the
        // past counts as now, not as "0 seconds ago".
        QCOMPARE(StudioText::relativeShort(now.addingSeconds(3 * 86400 + 60), now, locale), ahead);
        QCOMPARE(StudioText::relativeShort(now.addingSeconds(-0.5), now, locale), present);
    }

    void readView_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown");
        QTest::newRow("spaces and breaks") << u"  \n "_s << u"Untitled"_s;
        QTest::newRow("surrounding spaces") << u"  Plan  "_s << u"Plan"_s;
    }
    void readView()
    {
        QFETCH(QString, title);
        QFETCH(QString, shown);
        StudioDocument d = doc(title, u"\n\n# Heading\n"_s, at(2026, 3, 9));
        d.type = StudioDocument::DocumentType::doc;
        MacStudioDocumentReadWorkspace view(d, f->clock(), dialogs);
        view.resize(1100, 750);
        view.show();
        QCOMPARE(view.findChild<QLabel*>(u"readTitleLabel"_s)->text(), shown);
        QCOMPARE(view.findChild<QLabel*>(u"readTypeLabel"_s)->text(), u"DOC"_s);
        QCOMPARE(view.findChild<QLabel*>(u"readUpdatedLabel"_s)->text(), u"Updated 22 hours ago"_s);
        // With neither a client nor a project the whole row is left out, so no gap remains in the
        // header.
        QVERIFY(!view.findChild<QWidget*>(u"readPillsRow"_s));
        // Untrimmed: the leading blank lines are blank areas before the heading.
        auto* text = view.findChild<MacStudioMarkdownReadView*>();
        // One block per line: two blank lines, the heading, and the empty line after the last
        // break make four.
        QCOMPARE(text->document()->blockCount(), 4);
    }

    void readViewBlocksAndPills()
    {
        StudioDocument d = doc(u"T"_s, QString(), at(2026, 3, 9));
        d.clientName = QString();
        // One blank text block and a table with a single empty cell. The table counts as content
        // even so, which keeps the empty-document notice away.
        d.structuredData = blocksJson({textBlock(u"  "_s), tableBlock(grid({u""_s}, {{}}))});
        MacStudioDocumentReadWorkspace view(d, f->clock(), dialogs);
        // A client name that is set but empty still brings up the row, though no pill is put in
        // it.
        QVERIFY(view.findChild<QWidget*>(u"readPillsRow"_s));
        QVERIFY(!view.findChild<QWidget*>(u"readClientPill"_s));
        QVERIFY(view.findChild<MacDocumentGridReadView*>());
        QVERIFY(!view.findChild<QWidget*>(u"readEmptyDocument"_s));
        QVERIFY(!view.findChild<QWidget*>(u"fileShelf"_s));
        // An empty cell is shown as a dash, so that it can be told from a missing one.
        QCOMPARE(
            MacDocumentGridReadView::cellText(*d.resolvedBlocks().blocks[1].tableValue(), 0, 0),
            u"\u2014"_s);

        d.structuredData = blocksJson({textBlock(u"\n"_s)});
        d.clientName = u"Ada"_s;
        d.project = u"Site"_s;
        // The same view is given new data: the table is gone and a lone line break is no content,
        // so the notice appears, and both names now have pills.
        view.setDocument(d);
        QTRY_VERIFY(view.findChild<QWidget*>(u"readEmptyDocument"_s));
        QVERIFY(view.findChild<QWidget*>(u"readClientPill"_s));
        QVERIFY(view.findChild<QWidget*>(u"readProjectPill"_s));
    }

    void readViewKeysAndDelete()
    {
        MacStudioDocumentReadWorkspace view(doc(u"T"_s, u"x"_s, at(2026, 3, 9)), f->clock(),
                                            dialogs);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.setFocus();
        QSignalSpy back(&view, &MacStudioDocumentReadWorkspace::backRequested);
        QSignalSpy edit(&view, &MacStudioDocumentReadWorkspace::editRequested);
        QSignalSpy removed(&view, &MacStudioDocumentReadWorkspace::deleteRequested);
        QTest::keyClick(&view, Qt::Key_Escape);
        // On macOS Qt's control modifier is the Command key. Escape and Command-[ both ask to go
        // back, which makes the two signals counted below.
        QTest::keyClick(&view, Qt::Key_BracketLeft, Qt::ControlModifier);
        QTest::keyClick(&view, Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(back.size(), 2);
        QCOMPARE(edit.size(), 1);
        QTest::mouseClick(view.findChild<QWidget*>(u"readDeleteButton"_s), Qt::LeftButton);
        QCOMPARE(dialogs.last()->confirm.title, u"Delete this document?"_s);
        QCOMPARE(dialogs.last()->confirm.text, u"This cannot be undone."_s);
        QCoreApplication::processEvents();
        // The view only asks its owner to delete, and only after a yes; here none was given.
        QCOMPARE(removed.size(), 0);
        dialogs.setNextConfirmation(true);
        view.askToDelete();
        QTRY_COMPARE(removed.size(), 1);
    }

    // Links keep their anchor only for http, https and mailto; a click goes through the seam.
    void linksOpenOnlyForSafeSchemes()
    {
        MacStudioMarkdownReadView view(
            u"[a](https://example.com) [b](javascript:alert(1)) <mailto:x@y.test> [c](file:///etc)"_s);
        QStringList anchors;
        for (QTextBlock b = view.document()->begin(); b.isValid(); b = b.next())
            for (const QTextLayout::FormatRange& r : b.textFormats())
                if (r.format.isAnchor())
                    anchors.append(r.format.anchorHref());
        // The two refused links may keep their text in the document but carry no anchor, so there
        // is nothing to click.
        QCOMPARE(anchors, (QStringList{u"https://example.com"_s, u"mailto:x@y.test"_s}));
        QList<QUrl> opened;
        view.setLinkOpener([&](const QUrl& url) { opened.append(url); });
        // Emitting the signal directly skips the first check, so the file address tests that the
        // click handler checks the scheme again by itself.
        emit view.anchorClicked(QUrl(u"https://example.com"_s));
        emit view.anchorClicked(QUrl(u"file:///etc/passwd"_s));
        QCOMPARE(opened, QList<QUrl>{QUrl(u"https://example.com"_s)});
    }

    // Documents built to be hard to render, of about the given size.
    void renderingStaysLinear_data()
    {
        QTest::addColumn<Document>("build");
        const auto lines = [](const QString& line) -> Document {
            // Repeats a line until the text reaches the size, so it may run over by less than one
            // line.
            return [line](qsizetype size) -> QString {
                QString text;
                while (text.size() < size)
                    text += line + u'\n';
                return text;
            };
        };
        QTest::newRow("hard lines") << lines(u"*a **b `c [d](e ~f_ <g "_s.repeated(3) + u"- x"_s);
        QTest::newRow("every kind of line") << lines(
            u"# *a* b\n## **c**\n- [x] ~~d~~\n- [ ] `e`\n> [f](https://a.b)\n---\n\n- g"_s);
        // One line as long as the document: the parse sees all of it at once.
        QTest::newRow("one line of open brackets and links")
            << Document([](qsizetype size) -> QString {
                   // Each link is 7 characters, so 8192 gives 1170 brackets and 1170 links, 9360
                   // characters in one line.
                   return QString(size / 7, u'[') + QString(u"[a](b) "_s).repeated(size / 7);
               });
        // Openers first, then as many closers, so the first closer pairs with the last opener and
        // the pairs nest: 1365 of each for 8192.
        QTest::newRow("one line of nested emphasis") << Document([](qsizetype size) -> QString {
            return QString(u"*a "_s).repeated(size / 6) + QString(u"b* "_s).repeated(size / 6);
        });
    }

    // Rendering a hard document of 8n characters takes well under 12 times the steps of n (8
    // for linear work, 64 for quadratic) and a few times those of plain text as long, with as
    // many blocks as lines and no format made per line. Steps, not time, so that the machine
    // does not count; bench_studio times the same documents with the document's layout.
    void renderingStaysLinear()
    {
        QFETCH(Document, build);
        constexpr qsizetype size = 8 * 1024;
        struct Rendered
        {
            qsizetype steps = 0;
            int blocks = 0;
            qsizetype formats = 0;
        };
        const auto render = [](const QString& text) {
            QTextDocument document;
            Rendered r;
            // A new document for each run, so its blocks and formats come from this text alone.
            MacStudioMarkdownReadView::render(document, text, ColorScheme::light, &r.steps);
            r.blocks = document.blockCount();
            r.formats = document.allFormats().size();
            return r;
        };
        const QString small = build(size);
        const QString large = build(8 * size);
        QString plain;
        // Lines of 80 characters with the break, until the text is at least as long as the large
        // one.
        while (plain.size() < large.size())
            plain += QString(79, u'a') + u'\n';
        const Rendered smallRender = render(small);
        const Rendered largeRender = render(large);
        const Rendered plainRender = render(plain);
        // Each character must cost at least one step; a counter left at zero would meet the limits
        // below without proving anything.
        QVERIFY(smallRender.steps >= small.size());
        QVERIFY2(largeRender.steps < 12 * smallRender.steps,
                 qPrintable(u"%1 steps at %2 characters, %3 steps at %4"_s.arg(smallRender.steps)
                                .arg(small.size())
                                .arg(largeRender.steps)
                                .arg(large.size())));
        QVERIFY2(largeRender.steps < 4 * plainRender.steps,
                 qPrintable(u"%1 steps against %2 for plain text"_s.arg(largeRender.steps)
                                .arg(plainRender.steps)));
        QCOMPARE(largeRender.blocks, int(large.count(u'\n')) + 1);
        // Eight times the text must not add formats: lines of the same kind share them.
        QCOMPARE(largeRender.formats, smallRender.formats);
    }
};

WORKLOOM_TEST_MAIN(TestStudioLibrary)
#include "tst_studiolibrary.moc"
