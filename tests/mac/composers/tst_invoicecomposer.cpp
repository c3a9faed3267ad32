/*
 * Drives the invoice composer with clicks, keys and direct calls, then checks what reached the
 * stores, the router and the invoice file. init() builds a new fixture holding one client, Acme,
 * before each test and each data row; stores() passes that fixture's stores, router and clock to
 * the composer that make() builds and shows. Tests of new invoices look at number, amount, due
 * date and repeat template. Tests of edits first put an invoice from stored() into the store, save
 * it through the composer and compare the result with the original. Due dates are reckoned in
 * London time, and the exact date comparisons rely on the fixture's clock standing still during a
 * test.
 */
#include "TestMain.h"
#include "composers/ComposerBlocks.h"
#include "composers/ComposersText.h"
#include "composers/MacInvoiceComposer.h"
#include "composers/MacPickers.h"

#include "ComposerTestSupport.h"
#include "SectionFixture.h"
#include "stores/ClientStore.h"
#include "stores/InvoiceStore.h"
#include "stores/ProjectStore.h"
#include "stores/RecurringInvoiceStore.h"
#include "stores/SettingsStore.h"
#include "ui/MacNavRouter.h"
#include "ui/SturdyButton.h"

#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// The invoice composer, typed into and read back from the invoice, template and settings
// stores and the invoice file.
class TestInvoiceComposer : public QObject
{
    Q_OBJECT

    std::unique_ptr<SectionFixture> f;
    // Added to the client store again by init(), so its id changes from test to test and saved
    // invoices have to be compared with this copy.
    Client acme;

    // The braces fill the struct by position, so the order here has to follow the order of its
    // fields. It is built from the current fixture on each call, and must not be kept past
    // cleanup().
    InvoiceComposerStores stores()
    {
        return {f->store<InvoiceStore>(),
                f->store<ClientStore>(),
                f->store<ProjectStore>(),
                f->store<SettingsStore>(),
                f->store<RecurringInvoiceStore>(),
                f->router(),
                f->clock()};
    }

    // Without an argument the composer starts a new invoice; with one it edits that invoice. The
    // zone is passed in rather than taken from the machine, because due dates are counted in local
    // calendar days. The composer is shown because isVisible() is false for the children of a
    // hidden window, and many checks depend on it.
    std::unique_ptr<MacInvoiceComposer> make(std::optional<Invoice> editing = std::nullopt)
    {
        auto c = std::make_unique<MacInvoiceComposer>(stores(), std::move(editing),
                                                      ComposerTest::london());
        c->resize(560, c->sizeHint().height());
        c->show();
        return c;
    }

    // Opens the menu with a real click, then triggers the entries whose text equals the name
    // exactly. A name that is not in the menu triggers nothing and reports nothing, so the mistake
    // only shows in the caller's later checks.
    static void pick(MacClientPickerMenu* picker, const QString& name)
    {
        QTest::mouseClick(picker, Qt::LeftButton);
        for (QAction* a : picker->menu()->actions()) {
            if (a->text() == name)
                a->trigger();
        }
    }

    // Builds an invoice without storing it. It has a client name but no client id, and each line
    // is worth 100.25, so stored(2) totals 200.50. stored(0) leaves the list empty for a caller
    // that fills in its own lines.
    Invoice stored(int lines)
    {
        Invoice inv;
        inv.id = QUuid::createUuid();
        inv.invoiceNumber = 7;
        inv.clientName = u"Old Name Ltd"_s;
        for (int i = 0; i < lines; ++i)
            inv.lineItems.append({QUuid::createUuid(), u"Line %1"_s.arg(i + 1), 100.25});
        inv.status = Invoice::InvoiceStatus::sent;
        // Ten days back, so that an edit which wrongly put today's date on the invoice would be
        // noticed. The due date then falls 14 days after this one, four days from now.
        inv.date = f->clock().now().addingSeconds(-86400 * 10);
        inv.dueDate = inv.date.addingSeconds(86400 * 14);
        inv.paymentTerms = Invoice::PaymentTerms::custom;
        inv.notes = u"Thanks"_s;
        return inv;
    }

private slots:
    // Qt Test calls this before each test function and again before each data row, so stores and
    // invoice numbers do not carry over from one row to the next.
    void init()
    {
        f = std::make_unique<SectionFixture>();
        acme = ComposerTest::addClient(f->store<ClientStore>(), u"Acme"_s);
        QVERIFY(!acme.id.isNull());
    }
    // Composers made by make() are locals of the tests or of blocks inside them, so they are gone
    // before the stores they refer to are destroyed here.
    void cleanup() { f.reset(); }

    // A dueDays of -1 means that the saved invoice must have no due date at all.
    void createsDraftWithNumberAndDueDate_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<int>("dueDays");
        QTest::newRow("net 30") << u"net30Chip"_s << 30;
        QTest::newRow("net 60") << u"net60Chip"_s << 60;
        QTest::newRow("custom") << u"customChip"_s << -1;
    }

    // The currency symbol stays in front of the amount once one is typed, drawn in the
    // field's ink, and is not doubled when the amount is typed with it.
    void amountKeepsItsCurrencySymbol()
    {
        auto composer = make();
        composer->resize(560, composer->sizeHint().height());
        composer->show();
        // The checks below measure the laid-out field and read its pixels, so the window has to be
        // on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(composer.get()));
        auto* amount = findWidget<QLineEdit>(composer.get(), u"amountLineEdit"_s);
        QCOMPARE(amount->textMargins().left(), 0);
        QTest::keyClicks(amount, u"900"_s);
        // The symbol is not part of the text: the field makes room for it with a left margin,
        // which is 0 while the field is empty.
        const int prefix = amount->textMargins().left();
        QVERIFY(prefix > 4);
        // Ink in the strip before the digits: the symbol is drawn there.
        amount->setCursorPosition(0);
        // With the cursor at position 0, the left edge of its rectangle is where the first digit
        // starts. The check below allows it to lie up to 4 pixels inside the margin.
        const int digits = amount->inputMethodQuery(Qt::ImCursorRectangle).toRect().left();
        QVERIFY2(digits >= prefix - 4, qPrintable(u"%1 %2"_s.arg(digits).arg(prefix)));
        const QImage shot = amount->grab().toImage();
        // A sample of the background, taken near the right edge at mid height, where a short
        // amount such as 900 does not reach.
        const QColor paper = shot.pixelColor(shot.width() - 3, shot.height() / 2);
        int inked = 0;
        for (int x = 0; x < digits; ++x) {
            for (int y = 0; y < shot.height() * 3 / 4; ++y) {
                // Here x counts widget pixels and is scaled to the image, while y already counts
                // image rows. At a ratio of 2, column 5 of the widget is read from column 10 of
                // the image.
                const QColor c = shot.pixelColor(int(x * shot.devicePixelRatio()), y);
                // Lightness runs from 0 to 255. A difference of more than 12 from the background
                // counts as ink, so slight shading does not.
                inked += qAbs(c.lightness() - paper.lightness()) > 12 ? 1 : 0;
            }
        }
        QVERIFY2(inked > 10, qPrintable(QString::number(inked)));
        amount->clear();
        // Once the symbol is in the text itself the margin must go back to 0, or it would be shown
        // twice.
        QTest::keyClicks(amount, u"£900"_s);
        QCOMPARE(amount->textMargins().left(), 0);
    }

    void createsDraftWithNumberAndDueDate()
    {
        QFETCH(QString, chip);
        QFETCH(int, dueDays);
        // The invoice must take 5 and leave the setting at 6, which shows that the number was both
        // used and moved on.
        f->store<SettingsStore>().setNextInvoiceNumber(5);
        auto composer = make();
        QSignalSpy done(composer.get(), &MacInvoiceComposer::done);
        auto* amount = findWidget<QLineEdit>(composer.get(), u"amountLineEdit"_s);
        QCOMPARE(amount->placeholderText(), u"£ Amount"_s);
        // The symbol and the thousands comma are typed on purpose: the text has to be read as
        // 1250.5.
        QTest::keyClicks(amount, u"£1,250.50"_s);
        auto* footer = findWidget<ComposerFooter>(composer.get(), u"composerFooter"_s);
        QVERIFY(!footer->canCreate());
        // An amount without a client is not enough, so Return must store nothing. The same
        // composer is then completed, which shows that the refused attempt left it usable.
        QTest::keyClick(amount, Qt::Key_Return);
        QVERIFY(f->store<InvoiceStore>().invoices().isEmpty());
        pick(findWidget<MacClientPickerMenu>(composer.get(), u"clientPickerMenu"_s), u"Acme"_s);
        QVERIFY(footer->canCreate());
        QTest::mouseClick(findWidget<ComposerChip>(composer.get(), chip), Qt::LeftButton);
        // The detail is left empty, which is why the saved line is expected to read "Services
        // rendered". Return in this field creates the invoice just as it does in the amount field.
        QTest::keyClick(findWidget<QLineEdit>(composer.get(), u"detailLineEdit"_s), Qt::Key_Return);

        QCOMPARE(done.size(), 1);
        QCOMPARE(f->router().celebrationKind(), std::optional<QString>(u"Invoice"_s));
        auto& invoices = f->store<InvoiceStore>();
        QCOMPARE(invoices.invoices().size(), 1);
        const Invoice inv = invoices.invoices().first();
        QCOMPARE(inv.invoiceNumber, 5);
        QCOMPARE(f->store<SettingsStore>().nextInvoiceNumber(), 6);
        QCOMPARE(inv.clientId, std::optional<QUuid>(acme.id));
        QCOMPARE(inv.clientName, u"Acme"_s);
        QCOMPARE(inv.lineItems.size(), 1);
        QCOMPARE(inv.lineItems.first().description, u"Services rendered"_s);
        QCOMPARE(inv.lineItems.first().amount, 1250.5);
        QCOMPARE(inv.status, Invoice::InvoiceStatus::draft);
        QCOMPARE(inv.date, f->clock().now());
        // The days are added in London time, so a clock change within the 30 or 60 days keeps the
        // time of day. Adding 24 hours for each day would come out an hour off.
        if (dueDays < 0)
            QCOMPARE(inv.dueDate, std::nullopt);
        else
            QCOMPARE(
                inv.dueDate->toDateTime(),
                f->clock().now().toDateTime().toTimeZone(ComposerTest::london()).addDays(dueDays));
        QVERIFY(f->store<RecurringInvoiceStore>().templates().isEmpty());

        // The store has to write its file before a second store on the same folder can read it.
        // The new store shares no memory with the first, so it proves what is on disk.
        invoices.flush();
        InvoiceStore reread(f->folder(), f->clock());
        QCOMPARE(reread.invoices().size(), 1);
        QCOMPARE(reread.invoices().first().amount(), 1250.5);
    }

    void recurringTemplateBesideTheInvoice()
    {
        auto composer = make();
        QTest::keyClicks(findWidget<QLineEdit>(composer.get(), u"amountLineEdit"_s), u"900"_s);
        // The space around the word must be gone from the saved description, which is compared
        // with plain "Retainer" below.
        QTest::keyClicks(findWidget<QLineEdit>(composer.get(), u"detailLineEdit"_s),
                         u" Retainer\t"_s);
        pick(findWidget<MacClientPickerMenu>(composer.get(), u"clientPickerMenu"_s), u"Acme"_s);
        auto* repeat = findWidget<QAbstractButton>(composer.get(), u"repeatSwitch"_s);
        auto* frequency = findWidget<QAbstractButton>(composer.get(), u"frequencyButton"_s);
        QVERIFY(!frequency->isVisible());
        QTest::mouseClick(repeat, Qt::LeftButton);
        QVERIFY(composer->isRecurring() && frequency->isVisible());
        QCOMPARE(frequency->text(), u"Monthly"_s);
        QTest::mouseClick(frequency, Qt::LeftButton);
        // The menu is looked up by name among the button's children, after the click that opens
        // it.
        auto* menu = frequency->findChild<QMenu*>(u"frequencyMenu"_s);
        QVERIFY(menu);
        QStringList texts;
        for (QAction* a : menu->actions())
            texts << a->text();
        QCOMPARE(texts, (QStringList{u"Weekly"_s, u"Bi-Weekly"_s, u"Monthly"_s, u"Quarterly"_s,
                                     u"Yearly"_s}));
        // Entry 3, counted from 0, is Quarterly. It differs from the preset Monthly, so the
        // template can only be right if the choice was taken over.
        menu->actions().at(3)->trigger();
        composer->create();

        QCOMPARE(f->store<InvoiceStore>().invoices().size(), 1);
        const auto& templates = f->store<RecurringInvoiceStore>().templates();
        QCOMPARE(templates.size(), 1);
        const RecurringInvoice t = templates.first();
        QCOMPARE(t.frequency, RecurringInvoice::RecurringFrequency::quarterly);
        QVERIFY(t.isActive && !t.autoSend);
        QCOMPARE(t.lineItems.first().description, u"Retainer"_s);
        // The template's line is a copy with an id of its own; sharing the invoice's id would make
        // two separate records look like one line.
        QVERIFY(t.lineItems.first().id
                != f->store<InvoiceStore>().invoices().first().lineItems.first().id);
        // The invoice just created covers the present period, so the template is next due one
        // quarter later: three calendar months, not 90 days.
        QCOMPARE(t.nextGenerateDate.toDateTime(),
                 f->clock().now().toDateTime().toTimeZone(ComposerTest::london()).addMonths(3));
        QCOMPARE(t.clientId, std::optional<QUuid>(acme.id));
    }

    void absurdAmountsAreRefusedWithWords()
    {
        auto composer = make();
        pick(findWidget<MacClientPickerMenu>(composer.get(), u"clientPickerMenu"_s), u"Acme"_s);
        auto* amount = findWidget<QLineEdit>(composer.get(), u"amountLineEdit"_s);
        auto* error = findWidget<QLabel>(composer.get(), u"amountErrorLabel"_s);
        // 400 nines are beyond the range of a double, which ends near 1.8e308, so this tests a
        // number that cannot be held at all. The 2000000000 further down fits easily and must
        // still be refused.
        QTest::keyClicks(amount, QString(400, u'9'));
        QVERIFY(error->isVisible());
        QTest::keyClick(amount, Qt::Key_Return);
        amount->setText(u"2000000000"_s);
        QVERIFY(error->isVisible());
        // Calling create() directly must be refused as well, not only the Return key.
        composer->create();
        QVERIFY(f->store<InvoiceStore>().invoices().isEmpty());
        // A sensible amount takes the error away at once, and the same composer can then create
        // the invoice.
        amount->setText(u"20"_s);
        QVERIFY(!error->isVisible());
        composer->create();
        QCOMPARE(f->store<InvoiceStore>().invoices().size(), 1);
    }

    void editKeepsWhatItDoesNotShow()
    {
        auto& invoices = f->store<InvoiceStore>();
        Invoice original = stored(1);
        original.paidAt = std::nullopt;
        QVERIFY(invoices.addInvoice(original));
        // Read back from the store, so that the later comparisons are with what it holds and not
        // with what was handed in.
        original = invoices.invoices().first();
        {
            auto composer = make(original);
            // An edit offers no repeat switch, and with a single line there is nothing to say
            // about others. Both widgets must be absent, not merely hidden.
            QVERIFY(!composer->findChild<QWidget*>(u"repeatSwitch"_s));
            QVERIFY(!composer->findChild<QWidget*>(u"otherLinesLabel"_s));
            QCOMPARE(findWidget<QLineEdit>(composer.get(), u"amountLineEdit"_s)->text(),
                     u"100.25"_s);
            QCOMPARE(findWidget<QLineEdit>(composer.get(), u"detailLineEdit"_s)->text(),
                     u"Line 1"_s);
            // The invoice has a name but no client id, so the name appears in an editable field of
            // its own. Choosing a client from the picker hides that field, as the second half of
            // the test checks.
            auto* name = findWidget<QLineEdit>(composer.get(), u"clientNameLineEdit"_s);
            QVERIFY(name->isVisible());
            QCOMPARE(name->text(), u"Old Name Ltd"_s);
            QCOMPARE(findWidget<SturdyButton>(composer.get(), u"createButton"_s)->label(),
                     u"Save Changes"_s);
            QSignalSpy done(composer.get(), &MacInvoiceComposer::done);
            QTest::mouseClick(findWidget<SturdyButton>(composer.get(), u"createButton"_s),
                              Qt::LeftButton);
            QCOMPARE(done.size(), 1);
        }
        // Nothing was changed before saving, so each field compared here must come back as it was,
        // including those the form does not show, such as the notes.
        Invoice saved = invoices.invoices().first();
        QCOMPARE(saved.lineItems, original.lineItems);
        QCOMPARE(saved.dueDate, original.dueDate);
        QCOMPARE(saved.status, original.status);
        QCOMPARE(saved.invoiceNumber, original.invoiceNumber);
        QCOMPARE(saved.date, original.date);
        QCOMPARE(saved.notes, original.notes);
        // Creating an invoice sets off a celebration in the router; saving an edit must not.
        QCOMPARE(f->router().celebrationTick(), 0);

        {
            auto composer = make(saved);
            auto* amount = findWidget<QLineEdit>(composer.get(), u"amountLineEdit"_s);
            amount->setText(u"400"_s);
            // An emptied detail is saved as empty here. The words "Services rendered" are filled
            // in for a new invoice only.
            findWidget<QLineEdit>(composer.get(), u"detailLineEdit"_s)->clear();
            pick(findWidget<MacClientPickerMenu>(composer.get(), u"clientPickerMenu"_s), u"Acme"_s);
            QVERIFY(!findWidget<QLineEdit>(composer.get(), u"clientNameLineEdit"_s)->isVisible());
            QTest::mouseClick(findWidget<ComposerChip>(composer.get(), u"net60Chip"_s),
                              Qt::LeftButton);
            QTest::keyClick(amount, Qt::Key_Return);
        }
        saved = invoices.invoices().first();
        QCOMPARE(saved.lineItems.size(), 1);
        QCOMPARE(saved.lineItems.first().id, original.lineItems.first().id);
        QCOMPARE(saved.lineItems.first().description, QString());
        QCOMPARE(saved.amount(), 400.0);
        QCOMPARE(saved.clientId, std::optional<QUuid>(acme.id));
        QCOMPARE(saved.clientName, u"Acme"_s);
        // The 60 days run from the invoice's own date, not from today. That date is ten days back,
        // so the new due date lies 50 days ahead.
        QCOMPARE(saved.dueDate->toDateTime(),
                 original.date.toDateTime().toTimeZone(ComposerTest::london()).addDays(60));
        QCOMPARE(saved.status, Invoice::InvoiceStatus::sent);
        QCOMPARE(invoices.invoices().size(), 1);
    }

    // An invoice of several lines, edited in the one-line form: the form is its first line,
    // says so, and every other line is saved as it was.
    void editChangesOnlyTheFirstLine_data()
    {
        // An empty amount or detail means that the row leaves that field alone. The note column is
        // the full sentence the form must show after typing, with the total already brought up to
        // date.
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("note");
        QTest::addColumn<double>("firstAmount");
        QTest::addColumn<QString>("firstDetail");
        const QString two = u"This form changes the first of 2 lines; the other line (\u00A3350) "
                            "stays as it is. Total: "_s;
        // The total adds the typed amount to the untouched line: 1300 + 350 = 1650. Whole pounds
        // are written without pence, while 900.50 + 350 is written as 1250.50.
        QTest::newRow("the amount") << 2 << u"1300"_s << QString() << two + u"\u00A31650"_s
                                    << 1300.0 << u"Spring campaign artwork"_s;
        QTest::newRow("the words") << 2 << QString() << u"Artwork, revised"_s
                                   << two + u"\u00A31250"_s << 900.0 << u"Artwork, revised"_s;
        QTest::newRow("both, with pence") << 2 << u"900.50"_s << u"Artwork"_s
                                          << two + u"\u00A31250.50"_s << 900.5 << u"Artwork"_s;
        QTest::newRow("saved as it was") << 2 << QString() << QString() << two + u"\u00A31250"_s
                                         << 900.0 << u"Spring campaign artwork"_s;
        // With more than one other line the sentence turns plural and gives their sum: 350 +
        // 120.25 = 470.25, and with the typed 1000 the total is 1470.25.
        QTest::newRow("three lines")
            << 3 << u"1000"_s << QString()
            << u"This form changes the first of 3 lines; the other 2 (\u00A3470.25 together) "
               "stay as they are. Total: \u00A31470.25"_s
            << 1000.0 << u"Spring campaign artwork"_s;
    }
    void editChangesOnlyTheFirstLine()
    {
        QFETCH(int, lines);
        QFETCH(QString, amount);
        QFETCH(QString, detail);
        QFETCH(QString, note);
        QFETCH(double, firstAmount);
        QFETCH(QString, firstDetail);
        // Starts without lines, as the lines here need different amounts and words for the test to
        // tell them apart.
        Invoice original = stored(0);
        original.invoiceNumber = 4;
        original.lineItems = {{QUuid::createUuid(), u"Spring campaign artwork"_s, 900},
                              {QUuid::createUuid(), u"Social media templates"_s, 350}};
        if (lines == 3)
            original.lineItems.append({QUuid::createUuid(), u"Print proofs"_s, 120.25});
        auto& invoices = f->store<InvoiceStore>();
        QVERIFY(invoices.addInvoice(original));
        original = invoices.invoices().first();

        auto composer = make(original);
        auto* amountEdit = findWidget<QLineEdit>(composer.get(), u"amountLineEdit"_s);
        auto* detailEdit = findWidget<QLineEdit>(composer.get(), u"detailLineEdit"_s);
        QCOMPARE(amountEdit->text(), u"900"_s);
        QCOMPARE(detailEdit->text(), u"Spring campaign artwork"_s);
        // Each typed over the whole of what was there.
        if (!amount.isEmpty()) {
            amountEdit->selectAll();
            QTest::keyClicks(amountEdit, amount);
        }
        if (!detail.isEmpty()) {
            detailEdit->selectAll();
            QTest::keyClicks(detailEdit, detail);
        }
        auto* said = findWidget<QLabel>(composer.get(), u"otherLinesLabel"_s);
        QVERIFY(said->isVisible());
        QCOMPARE(said->text(), note);
        // The same sentence is attached to the amount field, so a screen reader user also learns
        // that other lines exist.
        QCOMPARE(amountEdit->accessibleDescription(), note);
        QTest::keyClick(amountEdit, Qt::Key_Return);

        const Invoice saved = invoices.invoices().first();
        QCOMPARE(saved.lineItems.size(), original.lineItems.size());
        // The first line is changed in place and keeps its id. The lines after it are compared
        // whole, so ids, words, amounts and order must all be unchanged.
        QCOMPARE(saved.lineItems.first().id, original.lineItems.first().id);
        QCOMPARE(saved.lineItems.first().amount, firstAmount);
        QCOMPARE(saved.lineItems.first().description, firstDetail);
        QCOMPARE(saved.lineItems.mid(1), original.lineItems.mid(1));
        QCOMPARE(saved.invoiceNumber, 4);
    }

    void screenshots_data() { ComposerTest::addAppearanceRows(); }

    void screenshots()
    {
        QFETCH(bool, dark);
        // Pass 0 shows a new invoice with repeat switched on, pass 1 the edit of an invoice of two
        // lines. Each pass has its own host, so the pictures do not affect each other.
        for (int which = 0; which < 2; ++which) {
            ComposerTest::CardHost host(dark);
            const QString suffix = host.suffix();
            auto* composer = new MacInvoiceComposer(
                stores(), which == 0 ? std::nullopt : std::optional<Invoice>(stored(2)),
                ComposerTest::london());
            if (which == 0)
                composer->setRecurring(true);
            QVERIFY(host.place(composer));
            QVERIFY(ComposerTest::keepScreenshot(
                &host, (which == 0 ? u"invoice-composer-"_s : u"invoice-edit-"_s) + suffix));
        }
    }
};

// The class is declared in a source file, so the code moc generates for it has to be included
// after the declaration, as the next line does.
WORKLOOM_TEST_MAIN(TestInvoiceComposer)
#include "tst_invoicecomposer.moc"
