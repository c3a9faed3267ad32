/*
 * Takes one small text file from disk to its preview and back. Each row sets an appearance,
 * imports the file, attaches it to a stored document and opens that document through the library
 * model, which brings up the file's tile. The tile is pressed from the keyboard, then the
 * preview's place, labels, colour and focus are checked. It is closed once with Escape and once
 * with its button, and both times the preview must be destroyed.
 */
#include "TestMain.h"

#include "ScriptedDialogService.h"
#include "SectionFixture.h"
#include "StudioTestData.h"
#include "backend/StudioAssetService.h"
#include "stores/ClientStore.h"
#include "stores/DocumentStore.h"
#include "stores/ProjectStore.h"
#include "studio/MacStudioFileShelf.h"
#include "studio/MacStudioScreen.h"
#include "studio/StudioLibraryModel.h"
#include "ui/SheetLayer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoroTask>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace StudioTestData;

// A document's attached file, opened from its tile in the read view, as the user meets it.
class TestStudioPreview : public QObject
{
    Q_OBJECT

    std::unique_ptr<SectionFixture> f;
    ScriptedDialogService dialogs;

    MacStudioScreen* makeScreen(StudioLibraryModel& model, QWidget* parent)
    {
        return new MacStudioScreen(
            model, StudioEditorStores{f->store<ClientStore>(), f->store<ProjectStore>()}, dialogs,
            {}, parent);
    }

private slots:
    // Qt Test runs init() and cleanup() around every data row, so light and dark each get new
    // stores.
    void init()
    {
        f = std::make_unique<SectionFixture>();
        dialogs.clear();
    }
    void cleanup()
    {
        // The appearance is shared by the whole process, so the light row must not leave its
        // setting behind.
        MacAppearance::shared().setAppearanceRaw(u"dark"_s);
        f.reset();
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
            // The inner scope closes the file, which writes out its buffer, before the import
            // reads it.
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("Week one: discovery\nWeek two: concepts\n");
        }
        // Runs the event loop until the import's task ends. The result is empty on failure, so it
        // is checked before being dereferenced.
        const auto imported = QCoro::waitFor(StudioAssetService::importLocalFile(source));
        QVERIFY(imported);
        StudioDocument document = doc(u"Plan"_s, u"The plan is attached."_s, at(2026, 3, 9));
        document.attachments = {*imported};
        f->store<DocumentStore>().addDocument(document);
        StudioLibraryModel model(f->store<DocumentStore>(), f->router(), f->preferences(),
                                 f->clock());
        // Declared after the model, so the window and its screen are destroyed while the model
        // still exists.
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
        // Each try searches again, as the tile may not be built yet; the null test must come
        // before isVisible().
        QTRY_VERIFY((tile = window.findChild<QAbstractButton*>(u"fileOpenButton"_s))
                    && tile->isVisible());

        const auto open = [&]() -> StudioFilePreview* {
            // The tile takes the focus first, so there is a known place for it to return to.
            tile->setFocus(Qt::TabFocusReason);
            QTest::keyClick(tile, Qt::Key_Space);
            StudioFilePreview* found = nullptr;
            (void)QTest::qWaitFor([&] {
                found = window.findChild<StudioFilePreview*>();
                return found && found->isVisible();
            });
            return found;
        };
        // A QPointer turns null when its object is destroyed, so the later checks tell a deleted
        // preview from a hidden one.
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
        // Two booleans are compared: dark needs a lightness under 128, light needs 128 or more.
        QCOMPARE(shot.pixelColor(body).lightness() < 128, appearance == u"dark"_s);

        QVERIFY(preview->isAncestorOf(QApplication::focusWidget()));
        // Four Tabs, then four Backtabs. The focus must stay on a child, since isAncestorOf() is
        // false for the preview itself.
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
        // The temporary folder takes only the source file with it, so the imported copy is removed
        // here.
        QFile::remove(*imported->fullURL());
    }
};

WORKLOOM_TEST_MAIN(TestStudioPreview)
#include "tst_studiopreview.moc"
