/*
 * Exercises invoice PDF export from an invoice and settings through to the finished bytes, then
 * reads those bytes back with QtPdf to check pages, text and pixels. Data-driven slots cover the
 * small text helpers for colours, amounts and file names, while the export slots go through page
 * building, saving by dialog and sharing into a folder. Settings, preferences and temporary paths
 * come from a fixture that is rebuilt around each test function, so a test sets only the fields it
 * cares about. Dialogs are scripted: a test queues the file to be chosen, runs the export and then
 * inspects what was shown.
 */
#include "TestMain.h"

#include "InvoiceTestData.h"
#include "invoices/InvoicesText.h"
#include "invoices/MacInvoicePDF.h"

#include "ScriptedDialogService.h"
#include "SectionFixture.h"
#include "stores/SettingsStore.h"
#include "ui/BriefNotice.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

// What a test can see of an exported PDF. The defaults stand for a document that could not be made
// or opened, so a check that pages equals 1 also catches a failed export.
struct ReadBack
{
    // Stays 0 unless QtPdf reports the document as ready.
    int pages = 0;
    // Page size in points, 595 by 842 for A4.
    QSizeF size;
    QString text;
    // First page rendered at one pixel per point, so pixel coordinates in the tests are also page
    // coordinates.
    QImage image;
};

// Loads the bytes from memory and takes the page count plus the size, text and image of the first
// page; later pages show up only in the count. Bytes that QtPdf cannot load give a default
// ReadBack instead of an error.
ReadBack readPdf(const QByteArray& bytes)
{
    ReadBack result;
    // Declared before the document because the document reads from this buffer while extracting
    // text and rendering. Locals are destroyed in reverse order, so the buffer outlives it.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready)
        return result;
    result.pages = document.pageCount();
    result.size = document.pagePointSize(0);
    result.text = document.getAllText(0).text();
    // 595 by 842 matches the page size in points, which keeps the scale at 1.
    result.image = document.render(0, QSize(595, 842));
    return result;
}

} // namespace

// QtTest runs the private slots as tests, with init() before and cleanup() after each one, and
// again for each row of a data-driven slot. A slot ending in _data fills the table that the slot
// of the same name reads with QFETCH, so column names and types must agree between the two.
class TestInvoicePdf : public QObject
{
    Q_OBJECT

private:
    // Exists only between init() and cleanup(); settings() and the tests dereference it without a
    // check.
    std::unique_ptr<SectionFixture> f;
    SettingsStore& settings() { return f->store<SettingsStore>(); }

    // Exports with the current settings and preferences and reads the result back. When the export
    // yields no bytes it returns a default ReadBack, so callers should check pages or content
    // before relying on an absent text: an empty result passes any "does not contain" check.
    ReadBack pdfOf(const Invoice& invoice)
    {
        const auto bytes = MacInvoicePDFExporter::pdfData(invoice, settings(), f->preferences());
        if (!bytes)
            return {};
        return readPdf(*bytes);
    }

private slots:
    // Gives the test a new fixture with a known business name and blank bank fields. Tests that
    // expect a payment row to be missing rely on this clearing, since a value stored by an earlier
    // test would otherwise be printed.
    void init()
    {
        f = std::make_unique<SectionFixture>();
        settings().setBusinessName(u"Harbour Studio"_s);
        // Bank fields live in the Keychain, which outlives a fixture.
        for (auto field : {SettingsStore::Text::bankName, SettingsStore::Text::accountName,
                           SettingsStore::Text::sortCode, SettingsStore::Text::accountNumber,
                           SettingsStore::Text::ibanNumber, SettingsStore::Text::bicSwift})
            settings().setText(field, QString());
    }
    void cleanup() { f.reset(); }

    // The file carries no document information: no producer, creator, title or dates, in
    // an information dictionary or XMP metadata; it still opens as one page.
    void noDocumentInformation()
    {
        const Invoice invoice = testInvoice(7, u"A/B Ltd"_s, {100.0});
        const std::optional<QByteArray> bytes =
            MacInvoicePDFExporter::pdfData(invoice, settings(), f->preferences());
        QVERIFY(bytes);
        // Writes the bytes out for inspection by hand, only when DUMP_PDF is exactly 1. Failing to
        // open the file does not fail the test.
        if (qEnvironmentVariable("DUMP_PDF") == u"1"_s) {
            QFile out(u"/tmp/invoice.pdf"_s);
            if (out.open(QIODevice::WriteOnly))
                out.write(*bytes);
        }
        // Searches the raw bytes, so a key counts wherever it stands in the file. The key is
        // passed as the failure message to show which one was found.
        for (const char* key : {"/Info", "/Producer", "/Creator", "/Title", "/CreationDate",
                                "/Metadata", "xmp:CreateDate", "pdf:Producer"})
            QVERIFY2(!bytes->contains(key), key);
        // The two literals join at compile time into "Qt " followed by the version being built
        // against, the form in which Qt would name itself as producer.
        QVERIFY(!bytes->contains("Qt " QT_VERSION_STR));
        QBuffer buffer;
        buffer.setData(*bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QPdfDocument document;
        document.load(&buffer);
        QCOMPARE(document.status(), QPdfDocument::Status::Ready);
        QCOMPARE(document.pageCount(), 1);
        QVERIFY(document.getAllText(0).text().contains(u"A/B Ltd"_s));
        // Asks the PDF reader as well, which checks the parsed document and not just the byte
        // search above.
        QVERIFY(document.metaData(QPdfDocument::MetaDataField::Producer).toString().isEmpty());
    }

    // Rows for the accent parser. Text that yields no number gives black, and a parsed number
    // supplies red, green and blue from its low 24 bits.
    void accentColour_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("expected");
        const QColor blue(0x2F, 0x6B, 0xFF);
        QTest::newRow("hash upper") << u"#2F6BFF"_s << blue;
        QTest::newRow("lower, no hash") << u"2f6bff"_s << blue;
        // The trailing character is a no-break space, so trimming has to cover more than ASCII
        // blanks.
        QTest::newRow("spaces and tabs") << u" \t#2F6BFF\u00A0 "_s << blue;
        QTest::newRow("0x prefix") << u"0x2F6BFF"_s << blue;
        // Three digits are not doubled as in CSS: FFF is the number 0x000FFF, giving red 0x00,
        // green 0x0F (15) and blue 0xFF (255).
        QTest::newRow("three digits") << u"#FFF"_s << QColor(0, 15, 255);
        QTest::newRow("empty") << QString() << QColor(Qt::black);
        QTest::newRow("not hex") << u"zzz"_s << QColor(Qt::black);
        // Only one leading hash is skipped; the second is not a hex digit, so no number is read
        // and the result is black.
        QTest::newRow("two hashes") << u"##2F6BFF"_s << QColor(Qt::black);
        // FF2F6BFF has 32 bits. The top FF is dropped and not used as alpha, leaving 2F6BFF.
        QTest::newRow("higher bits ignored") << u"FF2F6BFF"_s << blue;
        // Eighteen hex digits need 72 bits, more than a 64-bit integer holds. The value saturates
        // to all ones, whose low 24 bits are white.
        QTest::newRow("overflow gives all ones")
            << u"FFFFFFFFFFFFFFFFFF"_s << QColor(255, 255, 255);
        QTest::newRow("digits stop at junk") << u"2F6BFFzz"_s << blue;
        QTest::newRow("line break after is kept, scanner stops") << u"2F6BFF\n"_s << blue;
    }
    void accentColour()
    {
        QFETCH(QString, text);
        QFETCH(QColor, expected);
        const QColor c = MacInvoiceStyle::color(text);
        // rgb() reports full opacity whatever the colour's alpha is, so alpha gets its own check
        // below.
        QCOMPARE(c.rgb(), expected.rgb());
        QCOMPARE(c.alpha(), 255);
    }

    // With no stored preference the accent is the default blue; once one is stored, the next call
    // returns it, so the value is not cached from the first read.
    void accentDefaultsWhenAbsent()
    {
        QCOMPARE(MacInvoiceStyle::accent(f->preferences()).rgb(), QColor(0x2F, 0x6B, 0xFF).rgb());
        f->preferences().setString(u"mac_invoice_accent"_s, u"#FF0000"_s);
        QCOMPARE(MacInvoiceStyle::accent(f->preferences()).rgb(), QColor(Qt::red).rgb());
    }

    // Rows for amount text: whole values print without decimals, others with two. The sign follows
    // the currency symbol, and thousands are not grouped.
    void amounts_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole") << 1200.0 << u"£1200"_s;
        QTest::newRow("pence") << 12.5 << u"£12.50"_s;
        QTest::newRow("negative") << -20.0 << u"£-20"_s;
        QTest::newRow("zero") << 0.0 << u"£0"_s;
        // The sum is slightly more than 0.3 in binary floating point. It is not whole, so it takes
        // the two-decimal form and rounds to 0.30.
        QTest::newRow("float sum") << 0.1 + 0.2 << u"£0.30"_s;
        QTest::newRow("no grouping") << 1234567.0 << u"£1234567"_s;
        QTest::newRow("infinite") << qInf() << u"£inf"_s;
        // 1e19 is above the largest signed 64-bit integer, about 9.22e18, so formatting a whole
        // amount by way of such an integer would overflow.
        QTest::newRow("huge whole") << 1e19 << u"£10000000000000000000"_s;
    }
    void amounts()
    {
        QFETCH(double, amount);
        QFETCH(QString, expected);
        QCOMPARE(InvoicesText::formatAmount(u"£"_s, amount), expected);
    }

    // Rows for the suggested file name: the number is padded to at least three digits, then the
    // client name follows with characters unfit for a file name replaced.
    void fileNames_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("expected");
        QTest::newRow("padded") << 7 << u"North"_s << u"Invoice-007-North.pdf"_s;
        // A slash would otherwise split the name into a folder and a file, so it becomes a hyphen.
        QTest::newRow("slash") << 7 << u"A/B Ltd"_s << u"Invoice-007-A-B Ltd.pdf"_s;
        QTest::newRow("wide number") << 1234 << u"N"_s << u"Invoice-1234-N.pdf"_s;
        QTest::newRow("empty client") << 3 << QString() << u"Invoice-003-.pdf"_s;
        // A name made from record text holds no control character and no "..".
        QTest::newRow("line break")
            << 6 << u"Marlow Bakery\nCo."_s << u"Invoice-006-Marlow Bakery Co.pdf"_s;
        // CR and LF together give one space, not two.
        QTest::newRow("CR LF") << 6 << u"Marlow\r\nBakery"_s << u"Invoice-006-Marlow Bakery.pdf"_s;
        QTest::newRow("trailing line break")
            << 6 << u"Marlow Bakery Co.\r\n"_s << u"Invoice-006-Marlow Bakery Co.pdf"_s;
        QTest::newRow("tab and escape")
            << 6 << u"North\tWest\u001bLtd"_s << u"Invoice-006-North West Ltd.pdf"_s;
        // Each run of full stops shrinks to one: "A..B..." becomes "A.B.", whose last stop then
        // merges with the extension's.
        QTest::newRow("full stops in a row") << 6 << u"A..B..."_s << u"Invoice-006-A.B.pdf"_s;
    }
    void fileNames()
    {
        QFETCH(int, number);
        QFETCH(QString, client);
        QFETCH(QString, expected);
        QCOMPARE(InvoicesText::pdfFileName(testInvoice(number, client, {})), expected);
    }

    // One A4 page with the page's texts and the amounts as printed.
    void pdfPageAndTexts()
    {
        settings().setWebsite(u"harbour.example"_s);
        settings().setBankName(u"Monzo"_s);
        settings().setSortCode(u"04-00-04"_s);
        settings().setInvoiceFooter(u"Thank you for your business"_s);
        Invoice invoice = testInvoice(7, u"A/B Ltd"_s, {1200.0, 12.5, -20.0});
        const ReadBack pdf = pdfOf(invoice);
        QCOMPARE(pdf.pages, 1);
        QCOMPARE(pdf.size, QSizeF(595, 842));
        const QString text = pdf.text;
        for (const QString& expected : {u"Harbour Studio"_s,
                                        u"harbour.example"_s,
                                        u"INVOICE"_s,
                                        u"#007"_s,
                                        u"BILLED TO"_s,
                                        u"A/B Ltd"_s,
                                        u"ISSUED"_s,
                                        u"10 Mar 2026"_s,
                                        u"DUE"_s,
                                        u"On receipt"_s,
                                        u"DESCRIPTION"_s,
                                        u"AMOUNT"_s,
                                        u"£1200"_s,
                                        u"£12.50"_s,
                                        u"£-20"_s,
                                        u"TOTAL DUE"_s,
                                        u"£1192.50"_s,
                                        u"PAYMENT DETAILS"_s,
                                        u"Bank"_s,
                                        u"Monzo"_s,
                                        u"Sort Code"_s,
                                        u"04-00-04"_s,
                                        u"Thank you for your business"_s}) {
            // Puts the whole extracted text in the failure message, because QtPdf's text order and
            // spacing are hard to guess from the expected string alone.
            QVERIFY2(text.contains(expected), qPrintable(expected + u" missing from: "_s + text));
        }
        // What the page never prints.
        QVERIFY(!text.contains(u"IBAN"_s));
        QVERIFY(!text.contains(u"Account No."_s));
    }

    // Covers the fallbacks: no business name uses the display name, no lines still prints a page,
    // and a due date replaces "On receipt".
    void pdfEdgeCases()
    {
        // No lines: the heading band and a total of the bare symbol and 0.
        settings().setBusinessName(QString());
        settings().setDisplayName(u"Sam Carter"_s);
        settings().setIbanNumber(u"GB00"_s);
        settings().setBicSwift(u"MONZ"_s);
        Invoice invoice = testInvoice(1234, QString(), {});
        // Dates count in seconds, so 30 * 86400 adds thirty days: 10 Mar 2026 becomes 9 Apr 2026.
        invoice.dueDate = Date(SectionFixture::defaultNow().secondsSinceReference() + 30 * 86400.0);
        const ReadBack pdf = pdfOf(invoice);
        QCOMPARE(pdf.pages, 1);
        QVERIFY(pdf.text.contains(u"Sam Carter"_s));
        QVERIFY(pdf.text.contains(u"#1234"_s));
        QVERIFY(pdf.text.contains(u"DESCRIPTION"_s));
        QVERIFY(pdf.text.contains(u"£0"_s));
        QVERIFY(pdf.text.contains(u"9 Apr 2026"_s));
        QVERIFY(!pdf.text.contains(u"On receipt"_s));
        // Only IBAN and BIC: no payment box at all.
        QVERIFY(!pdf.text.contains(u"PAYMENT DETAILS"_s));
        QVERIFY(!pdf.text.contains(u"GB00"_s));
    }

    // Two exports in one run with a preference change between them, so an accent remembered from
    // the first would show up in the second.
    void accentReadAtEachExport()
    {
        f->preferences().setString(u"mac_invoice_accent"_s, u"#FF0000"_s);
        const ReadBack red = pdfOf(testInvoice(1, u"N"_s, {10.0}));
        // The point (20, 20) lies in the accent-coloured area at the top of the page.
        QCOMPARE(red.image.pixelColor(20, 20).rgb(), QColor(Qt::red).rgb());
        f->preferences().remove(u"mac_invoice_accent"_s);
        const ReadBack blue = pdfOf(testInvoice(1, u"N"_s, {10.0}));
        QCOMPARE(blue.image.pixelColor(20, 20).rgb(), QColor(0x2F, 0x6B, 0xFF).rgb());
    }

    // Sixty lines and long descriptions stay on one page and never reach the total.
    void longInvoiceStaysAbove()
    {
        settings().setBankName(u"Monzo"_s);
        settings().setAccountNumber(u"12345678"_s);
        settings().setInvoiceFooter(QString(600, u'w'));
        QList<double> amounts;
        for (int i = 0; i < 60; ++i)
            amounts << 10.0;
        Invoice invoice = testInvoice(9, u"North"_s, amounts);
        invoice.lineItems[0].description = QString(2000, u'x');
        const ReadBack pdf = pdfOf(invoice);
        QCOMPARE(pdf.pages, 1);
        // The total still counts the lines left off the page: 60 * 10 = 600.
        QVERIFY(pdf.text.contains(u"£600"_s));
        QVERIFY(pdf.text.contains(u"more items"_s));
        QVERIFY(pdf.text.contains(u"PAYMENT DETAILS"_s));
        QVERIFY(!pdf.text.contains(u"Line 60"_s));
        // The 2000-character description must be cut or broken, so no unbroken run of 900 remains
        // in the text.
        QVERIFY(!pdf.text.contains(QString(900, u'x')));

        // The total sits above the payment box in the painted page.
        QImage page(595, 842, QImage::Format_ARGB32);
        QPainter painter(&page);
        // Paints the view directly, without the PDF step, with the accent passed in instead of
        // read from preferences.
        MacInvoicePDFView(invoice, settings(), QColor(0x2F, 0x6B, 0xFF)).paint(painter);
        painter.end();
        int lastAccentRow = -1;
        // Finds the lowest accent-coloured row in the right-hand part of the page. Starting at row
        // 200 skips the coloured area at the top, which would otherwise match.
        for (int y = 200; y < 842; ++y) {
            for (int x = 300; x < 551; ++x) {
                const QColor c = page.pixelColor(x, y);
                // The accent has red 47 and blue 255, so it passes both limits. White fails on red
                // (255) and black fails on blue (0).
                if (c.blue() > 200 && c.red() < 120)
                    lastAccentRow = y;
            }
        }
        // Must hold for the next check to mean anything: with no accent pixel found the row stays
        // -1, which is also below 842 - 36 = 806.
        QVERIFY(lastAccentRow > 0);
        QVERIFY(lastAccentRow < 842 - 36);
    }

    // Save asks with the file name, writes the bytes atomically and confirms with the file's
    // name, and says when it cannot.
    void saveThroughDialog()
    {
        ScriptedDialogService dialogs;
        QObject guard;
        QWidget window;
        window.resize(900, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const Invoice invoice = testInvoice(7, u"A/B Ltd"_s, {100.0});
        const QString target = f->path(u"out.pdf"_s);
        dialogs.setNextFile(target);
        InvoiceExportContext context{dialogs, f->preferences(), &window, &guard, {}, {}};
        MacInvoicePDFExporter::savePDF(invoice, settings(), context);
        // Keeps the event loop running until the notice appears, so the check does not depend on
        // the save finishing inside savePDF().
        QTRY_VERIFY(window.findChild<BriefNotice*>());
        QVERIFY(QFile::exists(target));
        QCOMPARE(window.findChild<BriefNotice*>()->text(), u"Saved out.pdf"_s);
        QVERIFY(window.findChild<BriefNotice*>()->isVisible());
        // Removes the notice so that the next findChild() can only find one made by the next save.
        delete window.findChild<BriefNotice*>();
        QCOMPARE(dialogs.shown().first().kind, u"save"_s);
        QVERIFY(dialogs.shown().first().file.suggestedPath.endsWith(u"/Invoice-007-A-B Ltd.pdf"_s));
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(readPdf(file.readAll()).pages, 1);

        // A name typed without ".pdf" is saved, and named, with it.
        dialogs.clear();
        dialogs.setNextFile(f->path(u"for Acme"_s));
        MacInvoicePDFExporter::savePDF(invoice, settings(), context);
        QTRY_VERIFY(window.findChild<BriefNotice*>());
        QCOMPARE(window.findChild<BriefNotice*>()->text(), u"Saved for Acme.pdf"_s);
        QVERIFY(QFile::exists(f->path(u"for Acme.pdf"_s)));
        QVERIFY(!QFile::exists(f->path(u"for Acme"_s)));
        delete window.findChild<BriefNotice*>();

        // Cancelled: nothing written, nothing said.
        dialogs.clear();
        // After clear() no file is queued, which the scripted dialog answers as a cancel.
        MacInvoicePDFExporter::savePDF(invoice, settings(), context);
        QTRY_COMPARE(dialogs.shown().size(), 1);
        // Exactly out.pdf and "for Acme.pdf" from the saves above; a third would mean the
        // cancelled save wrote something.
        QCOMPARE(QDir(f->folder()).entryList({u"*.pdf"_s}, QDir::Files).size(), 2);

        // A place that cannot be written: said, and no half file left.
        dialogs.clear();
        const QString bad = f->path(u"missing/folder/out.pdf"_s);
        dialogs.setNextFile(bad);
        MacInvoicePDFExporter::savePDF(invoice, settings(), context);
        // The save dialog counts as the first entry and the failure message as the second.
        QTRY_COMPARE(dialogs.shown().size(), 2);
        QCOMPARE(dialogs.last()->kind, u"message"_s);
        QCOMPARE(dialogs.last()->text, InvoicesText::writeFailedText(bad));
        QVERIFY(!QFile::exists(bad));
        QVERIFY(!window.findChild<BriefNotice*>());
    }

    // The share folder sits in the app's data folder once, not under the organisation and
    // the application both named Workloom.
    void shareFolderIsNamedOnce()
    {
        const QString organisation = QCoreApplication::organizationName();
        const QString application = QCoreApplication::applicationName();
        QCoreApplication::setOrganizationName(u"Workloom"_s);
        QCoreApplication::setApplicationName(u"Workloom"_s);
        const QString folder = MacInvoicePDFExporter::defaultShareFolder();
        // Restores the names before the checks, since a failing QCOMPARE returns at once and would
        // leave them changed for later tests.
        QCoreApplication::setOrganizationName(organisation);
        QCoreApplication::setApplicationName(application);
        QCOMPARE(folder, QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                             + u"/Workloom/Shared invoices"_s);
        QVERIFY(!folder.contains(u"Workloom/Workloom"_s));
    }

    // Share writes into a private folder under the invoice's name, replacing an older copy.
    // The first page as QtPdf renders it, kept for a look by eye. The page ignores the
    // appearance, so light and dark give the same pixels.
    void pdfScreenshot()
    {
        settings().setWebsite(u"harbour.example"_s);
        settings().setBankName(u"Monzo"_s);
        settings().setAccountName(u"Harbour Studio Ltd"_s);
        settings().setSortCode(u"04-00-04"_s);
        settings().setAccountNumber(u"12345678"_s);
        settings().setInvoiceFooter(u"Thank you for your business"_s);
        Invoice invoice = testInvoice(42, u"North Coast Coffee"_s, {1200.0, 350.0, 12.5, 80.0});
        invoice.lineItems[0].description = u"Brand identity: logo, palette and type system"_s;
        const ReadBack pdf = pdfOf(invoice);
        QCOMPARE(pdf.image.size(), QSize(595, 842));
        // A point near the left edge, well below the coloured area, must be plain white paper.
        QCOMPARE(pdf.image.pixelColor(10, 600).rgb(), QColor(Qt::white).rgb());
        const QString folder = qEnvironmentVariable("WORKLOOM_SCREENSHOT_DIR");
        // The picture is written only when the environment names a folder; the checks above run
        // either way.
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            QBuffer buffer;
            buffer.setData(*MacInvoicePDFExporter::pdfData(invoice, settings(), f->preferences()));
            buffer.open(QIODevice::ReadOnly);
            QPdfDocument document;
            document.load(&buffer);
            // Twice the page size in both directions, 2 * 595 by 2 * 842, for a sharper picture.
            document.render(0, QSize(1190, 1684))
                .save(QDir(folder).filePath(u"invoice-pdf-page.png"_s));
        }
    }

    // Shares invoice 7 twice into the same folder, then once into a folder that cannot be created.
    // Unlike saving, success shows no dialog and returns the path, while failure returns nothing
    // and shows a message.
    void shareIntoPrivateFolder()
    {
        ScriptedDialogService dialogs;
        QObject guard;
        QString revealed;
        const QString folder = f->path(u"share"_s);
        // The last two members are the folder to share into and the function that reveals the
        // written file. The lambda records the path it receives and returns true to report that
        // the folder opened.
        InvoiceExportContext context{
            dialogs, f->preferences(), nullptr, &guard, folder, [&revealed](const QString& p) {
                revealed = p;
                return true;
            }};
        const auto path =
            MacInvoicePDFExporter::sharePDF(testInvoice(7, u"North"_s, {5.0}), settings(), context);
        QVERIFY(path);
        QCOMPARE(*path, QDir(folder).filePath(u"Invoice-007-North.pdf"_s));
        QCOMPARE(revealed, *path);
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                                          | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        // No bit for group or others may be set on the folder, so only its owner can list or enter
        // it.
        QCOMPARE(QFileInfo(folder).permissions() & others, QFile::Permissions());
        // Same number and client, hence the same file name, but a different amount. Finding £6 and
        // a single file below proves that the old copy was replaced and not kept beside the new
        // one.
        const auto again =
            MacInvoicePDFExporter::sharePDF(testInvoice(7, u"North"_s, {6.0}), settings(), context);
        QVERIFY(again);
        QFile file(*again);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(readPdf(file.readAll()).text.contains(u"£6"_s));
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 1);
        QVERIFY(dialogs.shown().isEmpty());

        // A folder that cannot be made: said.
        QFile blocker(f->path(u"blocked"_s));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        InvoiceExportContext blocked{
            dialogs, f->preferences(), nullptr, &guard, f->path(u"blocked/share"_s), {}};
        QVERIFY(!MacInvoicePDFExporter::sharePDF(testInvoice(7, u"N"_s, {}), settings(), blocked));
        QCOMPARE(dialogs.last()->kind, u"message"_s);
    }

    // Written, but the folder would not open: said plainly, with where the file is.
    void shareSaysWhenTheFolderCannotBeOpened()
    {
        ScriptedDialogService dialogs;
        QObject guard;
        const QString folder = f->path(u"share"_s);
        InvoiceExportContext context{
            dialogs, f->preferences(), nullptr, &guard, folder, [](const QString&) {
                return false;
            }};
        const auto path =
            MacInvoicePDFExporter::sharePDF(testInvoice(7, u"North"_s, {5.0}), settings(), context);
        QVERIFY(path);
        QVERIFY(QFile::exists(*path));
        QCOMPARE(dialogs.shown().size(), 1);
        QCOMPARE(dialogs.last()->kind, u"message"_s);
        QCOMPARE(dialogs.last()->title, u"Couldn't open the folder"_s);
        QCOMPARE(dialogs.last()->text,
                 InvoicesText::folderNotOpenedText(u"Invoice-007-North.pdf"_s, folder));
        QVERIFY(dialogs.last()->text.contains(folder));
    }
};

// The class has Q_OBJECT and is declared in a .cpp file, so its generated moc code has to be
// included below, after the class definition.
WORKLOOM_TEST_MAIN(TestInvoicePdf)
#include "tst_invoicepdf.moc"
