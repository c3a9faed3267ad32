/*
 * Drives the invoice preview sheet as a live widget and checks its footer, its signals, its
 * download and its painted page. Tests build the sheet through one helper, which wires five of its
 * signals to a shared list of names, so a click is judged by what lands in that list and in what
 * order. Settings come from a fixture rebuilt around each test, and file choices from a scripted
 * dialog service that has to be primed before the click. The page is judged by pixels: the
 * widget's grab, its own rendering and a direct run of the PDF painter must agree.
 */
#include "TestMain.h"

#include "invoices/InvoiceSheetWidgets.h"
#include "invoices/MacInvoicePDF.h"
#include "invoices/MacInvoicePreviewSheet.h"

#include "InvoiceTestData.h"
#include "ScriptedDialogService.h"
#include "stores/SettingsStore.h"

#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

// Qt Test runs the private slots in order of declaration, with init() and cleanup() around each
// one and around each data row; a slot ending in _data supplies the rows of its namesake.
class TestInvoicePreview : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SectionFixture> f;
    ScriptedDialogService dialogs;
    // Signal names in the order they were emitted. Sheets built in the same test share this list,
    // so clear it before judging the next click.
    QStringList calls;

    // Connects before open(), so that a signal sent while opening would be recorded too. The
    // caller owns the sheet, and it must go before cleanup() drops the fixture.
    std::unique_ptr<MacInvoicePreviewSheet> sheet(const Invoice& invoice)
    {
        auto s = std::make_unique<MacInvoicePreviewSheet>(invoice, f->store<SettingsStore>(),
                                                          f->preferences(), dialogs);
        // The braced list needs one common pair type, so a signal added here must have the same
        // signature as the others.
        for (auto [signal, name] :
             {std::pair{&MacInvoicePreviewSheet::deleteRequested, u"delete"_s},
              std::pair{&MacInvoicePreviewSheet::markPaidRequested, u"paid"_s},
              std::pair{&MacInvoicePreviewSheet::markSentRequested, u"sent"_s},
              std::pair{&MacInvoicePreviewSheet::editRequested, u"edit"_s},
              std::pair{&MacInvoicePreviewSheet::closeRequested, u"close"_s}}) {
            connect(s.get(), signal, this, [this, n = name] { calls << n; });
        }
        s->open();
        return s;
    }

    // findChildren() follows the object tree, not the screen, so the buttons are sorted by x to
    // read left to right. Positions count only after layout, which is why the caller waits for the
    // sheet to be visible.
    static QStringList footerButtons(QWidget* root)
    {
        QList<SheetButton*> buttons = root->findChildren<SheetButton*>();
        std::sort(buttons.begin(), buttons.end(),
                  [](SheetButton* a, SheetButton* b) { return a->x() < b->x(); });
        QStringList names;
        for (SheetButton* b : buttons)
            names << b->objectName();
        return names;
    }

private slots:
    void init()
    {
        f = std::make_unique<SectionFixture>();
        f->store<SettingsStore>().setBusinessName(u"Harbour Studio"_s);
        dialogs.clear();
        calls.clear();
    }
    void cleanup() { f.reset(); }

    // Names are listed left to right. Sent and overdue share a footer, while paid has four
    // buttons, not five, as no status step is left.
    void footerByStatus_data()
    {
        QTest::addColumn<Invoice::InvoiceStatus>("status");
        QTest::addColumn<QStringList>("buttons");
        const QString d = u"deleteButton"_s, dl = u"downloadButton"_s, c = u"closeButton"_s,
                      e = u"editButton"_s;
        QTest::newRow("draft") << Invoice::InvoiceStatus::draft
                               << QStringList{d, dl, c, u"markSentButton"_s, e};
        QTest::newRow("sent") << Invoice::InvoiceStatus::sent
                              << QStringList{d, dl, c, u"markPaidButton"_s, e};
        QTest::newRow("overdue") << Invoice::InvoiceStatus::overdue
                                 << QStringList{d, dl, c, u"markPaidButton"_s, e};
        QTest::newRow("paid") << Invoice::InvoiceStatus::paid << QStringList{d, dl, c, e};
    }
    void footerByStatus()
    {
        QFETCH(Invoice::InvoiceStatus, status);
        QFETCH(QStringList, buttons);
        auto s = sheet(testInvoice(5, u"North"_s, {10.0}, status));
        QTRY_VERIFY(s->isVisible());
        QCOMPARE(footerButtons(s.get()), buttons);
        QCOMPARE(findWidget<QLabel>(s.get(), u"titleLabel"_s)->text(), u"Invoice #005"_s);
        QCOMPARE(findWidget<QLabel>(s.get(), u"clientLabel"_s)->text(), u"North"_s);
        // A client name is free text; under QLabel's default format, a name that looks like markup
        // would be rendered instead of shown.
        QCOMPARE(findWidget<QLabel>(s.get(), u"clientLabel"_s)->textFormat(), Qt::PlainText);
        QCOMPARE(findWidget<SheetButton>(s.get(), u"deleteButton"_s)->toolTip(), u"Delete"_s);
        QCOMPARE(findWidget<SheetButton>(s.get(), u"downloadButton"_s)->toolTip(),
                 u"Download PDF"_s);
    }

    // Delete and edit send only their own signal and leave closing to others; the two status
    // buttons send theirs first and then close.
    void actionsSignalInOrder()
    {
        auto s = sheet(testInvoice(5, u"North"_s, {10.0}, Invoice::InvoiceStatus::sent));
        QTest::mouseClick(findWidget<SheetButton>(s.get(), u"deleteButton"_s), Qt::LeftButton);
        QCOMPARE(calls, QStringList{u"delete"_s});
        calls.clear();
        QTest::mouseClick(findWidget<SheetButton>(s.get(), u"editButton"_s), Qt::LeftButton);
        QCOMPARE(calls, QStringList{u"edit"_s});
        calls.clear();
        QTest::mouseClick(findWidget<SheetButton>(s.get(), u"markPaidButton"_s), Qt::LeftButton);
        QCOMPARE(calls, (QStringList{u"paid"_s, u"close"_s}));

        auto draft = sheet(testInvoice(6, u"North"_s, {10.0}, Invoice::InvoiceStatus::draft));
        // The first sheet is still alive and its "paid" and "close" are still in the list, so they
        // are dropped before the draft is clicked.
        calls.clear();
        QTest::mouseClick(findWidget<SheetButton>(draft.get(), u"markSentButton"_s),
                          Qt::LeftButton);
        QCOMPARE(calls, (QStringList{u"sent"_s, u"close"_s}));
        calls.clear();
        QTest::mouseClick(findWidget<SheetButton>(draft.get(), u"closeButton"_s), Qt::LeftButton);
        QCOMPARE(calls, QStringList{u"close"_s});
    }

    // The download writes the same PDF the exporter makes and leaves the sheet open.
    void downloadKeepsSheetOpen()
    {
        auto s = sheet(testInvoice(5, u"North"_s, {10.0}));
        const QString target = f->path(u"preview.pdf"_s);
        // Queued before the click, because the scripted service answers the file question with it.
        dialogs.setNextFile(target);
        QTest::mouseClick(findWidget<SheetButton>(s.get(), u"downloadButton"_s), Qt::LeftButton);
        QTRY_VERIFY(QFile::exists(target));
        QVERIFY(s->isVisible());
        QVERIFY(calls.isEmpty());
    }

    // The preview shows the page's own painting, scaled, including an empty table.
    void previewPaintsThePage()
    {
        auto s = sheet(testInvoice(5, u"North"_s, {}));
        auto* page = findWidget<InvoicePageWidget>(s.get(), u"pageWidget"_s);
        QCOMPARE(page->height(), 622);
        QCOMPARE(page->width(), 440);
        // Images compare equal only in the same format, so all of them are brought to RGB32.
        const QImage shown = page->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage own =
            page->renderPage(shown.devicePixelRatio()).convertToFormat(QImage::Format_RGB32);
        // A new QImage holds undefined pixels, so it needs the fill. It has one pixel per logical
        // unit, so the comparison with the page's own rendering presumes a device pixel ratio of
        // 1.
        QImage direct(page->size(), QImage::Format_RGB32);
        direct.fill(Qt::white);
        {
            // The block ends the painter before the image is read. The scale, about 0.739, brings
            // a page 842 units high to the widget's 622 pixels.
            QPainter p(&direct);
            p.scale(622.0 / 842.0, 622.0 / 842.0);
            MacInvoicePDFView(s->invoice(), f->store<SettingsStore>(),
                              MacInvoiceStyle::accent(f->preferences()))
                .paint(p);
        }
        // Away from the rounded corners the pixels are the painter's.
        const QRect inner = QRect(QPoint(0, 0), page->size()).adjusted(6, 6, -6, -6);
        // Trimming 6 pixels from each side of 440 by 622 leaves 428 by 610. The two comparisons
        // chain: grab equals own rendering, own rendering equals painter.
        QCOMPARE(shown.copy(inner), own.copy(inner));
        QCOMPARE(own.copy(inner), direct.copy(inner));
        // A changed setting reaches the shown page.
        f->store<SettingsStore>().setBusinessName(u"Other Name"_s);
        QVERIFY(page->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(inner)
                != shown.copy(inner));
    }

    void screenshots_data() { addAppearanceRows(); }
    void screenshots()
    {
        QFETCH(bool, dark);
        f->store<SettingsStore>().setWebsite(u"harbour.example"_s);
        Invoice invoice = testInvoice(42, u"North Coast Coffee"_s, {1200.0, 350.0, 12.5},
                                      Invoice::InvoiceStatus::sent);
        auto s = sheet(invoice);
        // Fixes the scheme on the sheet itself, so the picture doesn't follow the desktop's
        // appearance.
        ThemeV2::setSchemeOverride(s.get(), dark ? ColorScheme::dark : ColorScheme::light);
        s->adjustSize();
        QTRY_VERIFY(s->isVisible());
        const QImage image = s->grab().toImage();
        keepScreenshot(image, dark ? u"invoice-preview-dark"_s : u"invoice-preview-light"_s);
        // Nothing cut: the footer's buttons lie inside the sheet.
        auto* edit = findWidget<SheetButton>(s.get(), u"editButton"_s);
        // Edit is the rightmost button, so it would be the first one cut at the right edge.
        QVERIFY(s->rect().contains(edit->geometry()));
        QVERIFY(edit->geometry().bottom() < s->height() - 10);
        const QColor corner = image.pixelColor(3, 3);
        // Lightness runs from 0 to 255. Comparing the test with the flag fails a light sheet in
        // the dark row and a dark one in the light row.
        QCOMPARE(corner.lightness() < 60, dark);
    }
};

// The class with Q_OBJECT lives in this .cpp, so its moc output has to be included below.
WORKLOOM_TEST_MAIN(TestInvoicePreview)
#include "tst_invoicepreview.moc"
