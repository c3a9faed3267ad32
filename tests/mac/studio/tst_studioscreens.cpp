#include "TestMain.h"

#include "ScriptedDialogService.h"
#include "SectionFixture.h"
#include "StudioTestData.h"
#include "backend/StudioAssetService.h"
#include "stores/ClientStore.h"
#include "stores/DocumentStore.h"
#include "stores/ProjectStore.h"
#include "studio/MacRichTextEditor.h"
#include "studio/MacStudioEditWorkspace.h"
#include "studio/MacStudioFileShelf.h"
#include "studio/MacStudioScreen.h"
#include "studio/MacStudioWorkspace.h"
#include "studio/StudioLibraryModel.h"
#include "ui/MacNavRouter.h"
#include "ui/SheetLayer.h"

#include <QApplication>
#include <QCoroTask>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QVBoxLayout>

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
        proposal.clientId = northwind.id;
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
        MacAppearance::shared().setAppearanceRaw(appearance);
        fill();
        const QString suffix = u"-%1-%2"_s.arg(appearance).arg(size.width());
        StudioLibraryModel model(f->store<DocumentStore>(), f->router(), f->preferences(),
                                 f->clock());
        std::unique_ptr<MacStudioScreen> screen(makeScreen(model));
        screen->resize(size);
        screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
        QVERIFY(distinctColours(shoot(screen.get(), u"studio-list"_s + suffix)) > 20);
        // Rows stay inside the content column at the minimum size.
        QVERIFY(screen->listView()->mapTo(screen.get(), QPoint(0, 0)).x() >= 48);
        QVERIFY(screen->listView()->mapTo(screen.get(), QPoint(screen->listView()->width(), 0)).x()
                <= size.width() - 48);

        model.setListView(false);
        QVERIFY(distinctColours(shoot(screen.get(), u"studio-grid"_s + suffix)) > 20);

        const QUuid proposal = f->store<DocumentStore>().documents().at(9).id;
        model.open(proposal);
        QTRY_VERIFY(screen->readView() && screen->readView()->isVisible());
        QVERIFY(distinctColours(shoot(screen.get(), u"studio-read"_s + suffix)) > 20);

        model.edit();
        QTRY_VERIFY(screen->editor() && screen->editor()->isVisible());
        QVERIFY(distinctColours(shoot(screen.get(), u"studio-blocks"_s + suffix)) > 20);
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
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        // As the shell opens it: on the window's sheet layer.
        SheetLayer::open(sheet);
        QTRY_VERIFY(sheet->isVisible());
        QVERIFY(!sheet->isWindow());
        QVERIFY(distinctColours(shoot(&window, u"studio-sheet"_s + suffix)) > 12);
        sheet->done();
    }

    // An attached file previews on the window's sheet layer, under its name and a Close
    // button, in the window's appearance; the keyboard stays in it, Escape closes it and the
    // focus goes back to the file's tile.
    void attachmentPreviewIsASheet_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::newRow("light") << u"light"_s;
        QTest::newRow("dark") << u"dark"_s;
    }
    void attachmentPreviewIsASheet()
    {
        QFETCH(QString, appearance);
        MacAppearance::shared().setAppearanceRaw(appearance);
        QTemporaryDir sources;
        const QString source = sources.filePath(u"plan.txt"_s);
        {
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("Week one: discovery\nWeek two: concepts\n");
        }
        const auto imported = QCoro::waitFor(StudioAssetService::importLocalFile(source));
        QVERIFY(imported);
        StudioDocument document = doc(u"Plan"_s, u"The plan is attached."_s, at(2026, 3, 9));
        document.attachments = {*imported};
        f->store<DocumentStore>().addDocument(document);
        StudioLibraryModel model(f->store<DocumentStore>(), f->router(), f->preferences(),
                                 f->clock());
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(makeScreen(model, &window));
        window.resize(1100, 750);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        model.open(document.id);
        QAbstractButton* tile = nullptr;
        QTRY_VERIFY((tile = window.findChild<QAbstractButton*>(u"fileOpenButton"_s))
                    && tile->isVisible());

        const auto open = [&]() -> StudioFilePreview* {
            tile->setFocus(Qt::TabFocusReason);
            QTest::keyClick(tile, Qt::Key_Space);
            StudioFilePreview* found = nullptr;
            (void)QTest::qWaitFor([&] {
                found = window.findChild<StudioFilePreview*>();
                return found && found->isVisible();
            });
            return found;
        };
        QPointer<StudioFilePreview> preview = open();
        QVERIFY(preview);
        QVERIFY2(!preview->isWindow(), "opened as a window of its own");
        QCOMPARE(preview->window(), &window);
        QVERIFY(SheetLayer::of(preview));
        auto* title = preview->findChild<QLabel*>(u"previewTitleLabel"_s);
        QVERIFY(title && title->isVisible());
        QCOMPARE(title->text(), u"plan.txt"_s);
        auto* close = preview->findChild<QAbstractButton*>(u"closePreviewButton"_s);
        QVERIFY(close && close->isVisible());
        QCOMPARE(close->accessibleName(), u"Close"_s);
        auto* text = preview->findChild<QPlainTextEdit*>(u"textPreview"_s);
        QVERIFY(text);
        QVERIFY(text->toPlainText().startsWith(u"Week one"_s));
        QCOMPARE(text->accessibleName(), u"plan.txt"_s);
        // The body is the sheet's own colour in this appearance, not a bare white page.
        const QImage shot = shoot(&window, u"studio-file-preview-"_s + appearance);
        const QPoint body =
            preview->mapTo(&window, QPoint(preview->width() - 30, preview->height() - 30));
        QCOMPARE(shot.pixelColor(body).lightness() < 128, appearance == u"dark"_s);

        QVERIFY(preview->isAncestorOf(QApplication::focusWidget()));
        for (int i = 0; i < 8; ++i) {
            QTest::keyClick(QApplication::focusWidget(), i < 4 ? Qt::Key_Tab : Qt::Key_Backtab);
            QVERIFY(preview->isAncestorOf(QApplication::focusWidget()));
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!preview);
        QTRY_VERIFY(!window.findChild<SheetLayer*>());
        QCOMPARE(QApplication::focusWidget(), tile);

        // The Close button closes it too.
        preview = open();
        QVERIFY(preview);
        QTest::mouseClick(preview->findChild<QAbstractButton*>(u"closePreviewButton"_s),
                          Qt::LeftButton);
        QTRY_VERIFY(!preview);
        QFile::remove(*imported->fullURL());
    }
};

WORKLOOM_TEST_MAIN(TestStudioScreens)
#include "tst_studioscreens.moc"
