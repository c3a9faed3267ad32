/*
 * Fills the stores with a mixed set of documents, then walks one screen through its views by
 * calling the library model, taking a picture at each stop. The model leads and the screen
 * follows: list, cards, read view, block editor, and back out of editing. The document still
 * selected then goes to a separate sheet editor in a window of its own. A picture passes when it
 * holds enough different colours, so a blank or flat view fails but exact pixels are not compared.
 */
#include "TestMain.h"

#include "ScriptedDialogService.h"
#include "SectionFixture.h"
#include "StudioTestData.h"
#include "stores/ClientStore.h"
#include "stores/DocumentStore.h"
#include "stores/ProjectStore.h"
#include "studio/MacRichTextEditor.h"
#include "studio/MacStudioEditWorkspace.h"
#include "studio/MacStudioScreen.h"
#include "studio/MacStudioWorkspace.h"
#include "studio/StudioLibraryModel.h"
#include "ui/MacNavRouter.h"

#include <QListView>

using namespace Qt::StringLiterals;
using namespace StudioTestData;

// Every face of the Studio renders real pixels, light and dark, at the window's full and
// minimum sizes: the library as rows and as cards, the read view, the block editor and the
// one-document sheet.
class TestStudioScreens : public QObject
{
    Q_OBJECT

    std::unique_ptr<SectionFixture> f;
    ScriptedDialogService dialogs;

    // Gives the views uneven content: an empty body, a client known only by name, a client with a
    // stored record, a table, attachments and enough notes to make a longer list.
    void fill()
    {
        auto& documents = f->store<DocumentStore>();
        auto& clients = f->store<ClientStore>();
        Client northwind;
        northwind.id = QUuid::createUuid();
        northwind.name = u"Northwind Studio"_s;
        QVERIFY(clients.addClient(northwind));
        documents.addDocument(doc(u"Internal retro"_s, QString(), at(2026, 2, 1)));
        StudioDocument quote =
            doc(u"Quote for the spring campaign"_s,
                u"# Spring campaign\n\nThree weeks of design and two rounds of changes.\n"
                u"- [x] Brief agreed\n- [ ] Moodboards\n- Launch assets"_s,
                at(2026, 3, 2), u"Blue Heron Ltd"_s, u"Campaign"_s);
        quote.type = StudioDocument::DocumentType::quote;
        documents.addDocument(quote);
        StudioDocument proposal =
            doc(u"Rebrand proposal"_s,
                u"# Rebrand proposal\n\nA fresh identity for **Northwind**, built around their "
                u"*river* heritage and a calmer palette.\n\n## Scope\n- Logo and wordmark\n"
                u"- Colour and type system\n- [x] Discovery workshop\n- [ ] Brand guidelines\n"
                u"> Good design is as little design as possible.\n---\n### Timeline\n"
                u"Kick-off on `10 March`, first concepts two weeks later. ~~Print~~ is out of "
                u"scope. See [the brief](https://example.com/brief)."_s,
                at(2026, 3, 9), northwind.name, u"Rebrand"_s);
        proposal.type = StudioDocument::DocumentType::proposal;
        // The proposal is tied to the stored client by id as well as by name, while the quote
        // above carries a client name alone.
        proposal.clientId = northwind.id;
        // The first block repeats the plain content and the table follows it. The "Concepts" row
        // has two cells for three columns, so a short row is drawn too.
        proposal.structuredData =
            blocksJson({textBlock(proposal.content),
                        tableBlock(grid({u"Phase"_s, u"Weeks"_s, u"Fee"_s},
                                        {{u"Discovery"_s, u"1"_s, u"£1,200"_s},
                                         {u"Concepts"_s, u"2"_s},
                                         {u"Guidelines"_s, u"2"_s, u"£2,400"_s}}))});
        Attachment brief;
        brief.id = QUuid::createUuid();
        brief.filename = u"northwind-brief.pdf"_s;
        brief.type = Attachment::AttachmentType::pdf;
        brief.localPath = u"Attachments/none.pdf"_s;
        brief.fileSize = 284'000;
        // Copied from the brief, so it keeps the same local path; the id must be replaced to keep
        // the two attachments distinct.
        Attachment photo = brief;
        photo.id = QUuid::createUuid();
        photo.filename = u"river-moodboard.jpg"_s;
        photo.type = Attachment::AttachmentType::image;
        photo.remotePath = u"u/d/a/river.jpg"_s;
        photo.fileSize = 1'900'000;
        proposal.attachments = {brief, photo};
        documents.addDocument(proposal);
        for (int i = 0; i < 9; ++i)
            documents.addDocument(doc(u"Session notes %1"_s.arg(i + 1),
                                      u"## Notes\n- Talked through the plan\n- Next steps"_s,
                                      at(2026, 3, 1 + i), u"Quiet Fox"_s));
    }

    // Without a parent the caller owns the screen, which is why screens() holds it in a
    // unique_ptr.
    MacStudioScreen* makeScreen(StudioLibraryModel& model, QWidget* parent = nullptr)
    {
        return new MacStudioScreen(
            model, StudioEditorStores{f->store<ClientStore>(), f->store<ProjectStore>()}, dialogs,
            {}, parent);
    }

private slots:
    void init()
    {
        f = std::make_unique<SectionFixture>();
        dialogs.clear();
    }
    void cleanup()
    {
        // The appearance outlives the fixture and is shared by the process, so it is put back
        // after every row.
        MacAppearance::shared().setAppearanceRaw(u"dark"_s);
        f.reset();
    }

    void screens_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::addColumn<QSize>("size");
        QTest::newRow("light-1600") << u"light"_s << QSize(1600, 1000);
        QTest::newRow("dark-1600") << u"dark"_s << QSize(1600, 1000);
        QTest::newRow("light-1100") << u"light"_s << QSize(1100, 750);
        QTest::newRow("dark-1100") << u"dark"_s << QSize(1100, 750);
    }
    void screens()
    {
        QFETCH(QString, appearance);
        QFETCH(QSize, size);
        // Set before any widget exists, so each view is built in the appearance under test.
        MacAppearance::shared().setAppearanceRaw(appearance);
        fill();
        // Gives endings such as "-light-1600", so the four rows name their pictures differently.
        const QString suffix = u"-%1-%2"_s.arg(appearance).arg(size.width());
        StudioLibraryModel model(f->store<DocumentStore>(), f->router(), f->preferences(),
                                 f->clock());
        // Declared after the model, so the screen is destroyed first and never outlives the model
        // it refers to.
        std::unique_ptr<MacStudioScreen> screen(makeScreen(model));
        screen->resize(size);
        screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
        // A view that drew only its background would have very few colours. The sheet further down
        // has a lower bar, 12 instead of 20.
        QVERIFY(distinctColours(shoot(screen.get(), u"studio-list"_s + suffix)) > 20);
        // Rows stay inside the content column at the minimum size.
        QVERIFY(screen->listView()->mapTo(screen.get(), QPoint(0, 0)).x() >= 48);
        // With the check above, this leaves 48 pixels free on both sides: at a width of 1100 the
        // list must lie between 48 and 1052.
        QVERIFY(screen->listView()->mapTo(screen.get(), QPoint(screen->listView()->width(), 0)).x()
                <= size.width() - 48);

        model.setListView(false);
        QVERIFY(distinctColours(shoot(screen.get(), u"studio-grid"_s + suffix)) > 20);

        // Position 9 is the proposal if each added document goes to the front: the nine notes take
        // 0 to 8, then come the proposal, the quote and the retro. Adding documents after the
        // proposal in fill() would shift it.
        const QUuid proposal = f->store<DocumentStore>().documents().at(9).id;
        model.open(proposal);
        // The view may not exist yet when the model changes, so the pointer is tested first on
        // every try.
        QTRY_VERIFY(screen->readView() && screen->readView()->isVisible());
        QVERIFY(distinctColours(shoot(screen.get(), u"studio-read"_s + suffix)) > 20);

        model.edit();
        QTRY_VERIFY(screen->editor() && screen->editor()->isVisible());
        QVERIFY(distinctColours(shoot(screen.get(), u"studio-blocks"_s + suffix)) > 20);
        // Leaves the block editor but must keep the document selected, because selectedDocument()
        // is dereferenced below.
        model.cancelEditing();

        QWidget window;
        window.resize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* sheet = new MacRichDocumentEditor(
            *model.selectedDocument(),
            MacRichDocumentEditor::Services{f->store<ClientStore>(), f->store<ProjectStore>(),
                                            f->clock(), dialogs},
            &window);
        // Closing the sheet deletes it; if it is never closed, its parent window deletes it
        // instead.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QVERIFY(distinctColours(shoot(sheet, u"studio-sheet"_s + suffix)) > 12);
        sheet->done();
    }
};

WORKLOOM_TEST_MAIN(TestStudioScreens)
#include "tst_studioscreens.moc"
