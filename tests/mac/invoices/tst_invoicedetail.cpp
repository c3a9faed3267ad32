/*
 * Opens the Mac invoice detail sheet over a test fixture, clicks its buttons and checks the
 * signals, labels, clipboard and drawn pixels that result. init() builds the fixture and a payment
 * service for each test, and sheet() opens a sheet whose signals are logged as short words in one
 * shared list, so a test can compare both what was asked for and in which order. Tests that need
 * payment links call connectAccount() before sheet(), because it replaces the service that the
 * sheet is given. The keychain entry, access token and clipboard outlive a fixture, so init() and
 * cleanup() reset them between tests.
 */
#include "TestMain.h"

#include "invoices/InvoiceSheetWidgets.h"
#include "invoices/MacInvoiceDetailSheet.h"
#include "invoices/MacStripeConnect.h"

#include "DrawnContrast.h"
#include "InvoiceTestData.h"
#include "ScriptedDialogService.h"
#include "backend/KeychainHelper.h"
#include "backend/SupabaseManager.h"
#include "stores/SettingsStore.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

class TestInvoiceDetail : public QObject
{
    Q_OBJECT

private:
    // Declared before stripe, which is built on its preferences and so has to be destroyed first.
    std::unique_ptr<SectionFixture> f;
    std::unique_ptr<StripeConnect> stripe;
    ScriptedDialogService dialogs;
    // Signal names in the order they were emitted, from every sheet opened since the last clear.
    QStringList calls;

    // The caller owns the sheet and can destroy it early to test what happens without it.
    std::unique_ptr<MacInvoiceDetailSheet> sheet(const Invoice& invoice)
    {
        auto s = std::make_unique<MacInvoiceDetailSheet>(
            invoice, u"£"_s,
            MacInvoiceDetailSheet::Services{f->store<SettingsStore>(), f->preferences(), *stripe,
                                            dialogs});
        // Connected before open(), so a signal sent while the sheet is opening is logged too. The
        // braced list needs all its pairs to have one type, so a signal with other parameters
        // can't simply be added here.
        for (auto [signal, name] :
             {std::pair{&MacInvoiceDetailSheet::deleteRequested, u"delete"_s},
              std::pair{&MacInvoiceDetailSheet::markPaidRequested, u"paid"_s},
              std::pair{&MacInvoiceDetailSheet::markSentRequested, u"sent"_s},
              std::pair{&MacInvoiceDetailSheet::editRequested, u"edit"_s},
              std::pair{&MacInvoiceDetailSheet::openClientRequested, u"client"_s},
              std::pair{&MacInvoiceDetailSheet::closeRequested, u"close"_s}}) {
            // The name is copied into the lambda because the loop variable is gone by the time the
            // signal fires.
            connect(s.get(), signal, this, [this, n = name] { calls << n; });
        }
        s->open();
        return s;
    }

    // A failed check returns from this helper only; the calling test then runs on with the service
    // from init().
    void connectAccount()
    {
        QVERIFY(f->startBackend());
        const QString account = connectStripeAccount(*f, f->user()->accessToken);
        QVERIFY(!account.isEmpty());
        KeychainHelper::saveProtected(account, u"stripe_account_id"_s);
        // The service from init() was built while no account id was stored, so a new one is built
        // once the id is saved.
        stripe = std::make_unique<StripeConnect>(f->preferences());
    }

private slots:
    void init()
    {
        f = std::make_unique<SectionFixture>();
        // Removes an id left by a run that ended before cleanup(), and does so before the service
        // is built.
        KeychainHelper::deleteProtected(u"stripe_account_id"_s);
        stripe = std::make_unique<StripeConnect>(f->preferences());
        dialogs.clear();
        calls.clear();
        QGuiApplication::clipboard()->clear();
    }
    void cleanup()
    {
        KeychainHelper::deleteProtected(u"stripe_account_id"_s);
        SupabaseManager::setAccessToken(std::nullopt);
        stripe.reset();
        f.reset();
    }

    // Each row gives the one status button that should exist and the signals its click should
    // send. Paid has no such button, so its row has an empty name and no signals.
    void statusButtons_data()
    {
        QTest::addColumn<Invoice::InvoiceStatus>("status");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("draft") << Invoice::InvoiceStatus::draft << u"markSentButton"_s
                               << QStringList{u"sent"_s, u"close"_s};
        QTest::newRow("sent") << Invoice::InvoiceStatus::sent << u"markPaidButton"_s
                              << QStringList{u"paid"_s, u"close"_s};
        QTest::newRow("overdue") << Invoice::InvoiceStatus::overdue << u"markPaidButton"_s
                                 << QStringList{u"paid"_s, u"close"_s};
        QTest::newRow("paid") << Invoice::InvoiceStatus::paid << QString() << QStringList();
    }
    void statusButtons()
    {
        QFETCH(Invoice::InvoiceStatus, status);
        QFETCH(QString, button);
        QFETCH(QStringList, expected);
        auto s = sheet(testInvoice(7, u"North"_s, {150.0}, status));
        const bool hasSent = s->findChild<SheetButton*>(u"markSentButton"_s) != nullptr;
        const bool hasPaid = s->findChild<SheetButton*>(u"markPaidButton"_s) != nullptr;
        // Checked both ways: for "sent", Mark Paid must exist and Mark Sent must not; for "paid",
        // the empty name matches neither, so both must be missing.
        QCOMPARE(hasSent, button == u"markSentButton"_s);
        QCOMPARE(hasPaid, button == u"markPaidButton"_s);
        if (!button.isEmpty())
            QTest::mouseClick(findWidget<SheetButton>(s.get(), button), Qt::LeftButton);
        QCOMPARE(calls, expected);
        // The number is padded to three digits, 7 to 007, and a whole amount is shown without
        // decimals.
        QCOMPARE(labelText(s.get(), u"titleLabel"_s), u"Invoice #007"_s);
        QCOMPARE(labelText(s.get(), u"totalLabel"_s), u"£150"_s);
    }

    void contents()
    {
        // As doubles, 0.1 + 0.2 is slightly more than 0.3, so the total shows rounding to two
        // decimals. The five-digit number must appear uncut.
        Invoice invoice = testInvoice(12345, u"North"_s, {0.1, 0.2, 0.0});
        // An empty description falls back to its place counted from one, so index 2 reads "Line
        // item 3". One made of spaces isn't empty and is kept as it is.
        invoice.lineItems[2].description = QString();
        invoice.lineItems[1].description = u"   "_s;
        auto s = sheet(invoice);
        QCOMPARE(labelText(s.get(), u"titleLabel"_s), u"Invoice #12345"_s);
        QCOMPARE(labelText(s.get(), u"lineDescription2"_s), u"Line item 3"_s);
        QCOMPARE(labelText(s.get(), u"lineDescription1"_s), u"   "_s);
        QCOMPARE(labelText(s.get(), u"totalLabel"_s), u"£0.30"_s);
        QCOMPARE(labelText(s.get(), u"issuedFieldValue"_s), u"10 Mar 2026"_s);
        QCOMPARE(labelText(s.get(), u"termsFieldValue"_s), u"Net 30"_s);
        // testInvoice() sets no due date and no notes, so those widgets must not exist at all,
        // rather than be hidden.
        QVERIFY(!s->findChild<QWidget*>(u"dueField"_s));
        QVERIFY(!s->findChild<QWidget*>(u"notesLabel"_s));
        QCOMPARE(findWidget<SheetButton>(s.get(), u"shareButton"_s)->toolTip(), u"Share PDF"_s);
        QCOMPARE(MacInvoiceDetailSheet::paymentDescription(testInvoice(42, u"North"_s, {})),
                 u"Invoice #042 \u00B7 North"_s);
        auto empty = sheet(testInvoice(1, QString(), {}));
        QCOMPARE(labelText(empty.get(), u"totalLabel"_s), u"£0"_s);
        QCOMPARE(findWidget<SheetButton>(empty.get(), u"clientButton"_s)->title(), QString());
    }

    void actionsInOrder()
    {
        auto s = sheet(testInvoice(7, u"North"_s, {10.0}, Invoice::InvoiceStatus::sent));
        QTest::mouseClick(findWidget<SheetButton>(s.get(), u"clientButton"_s), Qt::LeftButton);
        // Here close comes before the action, the reverse of the status and delete buttons. Edit
        // sends no close.
        QCOMPARE(calls, (QStringList{u"close"_s, u"client"_s}));
        calls.clear();
        QTest::mouseClick(findWidget<SheetButton>(s.get(), u"editButton"_s), Qt::LeftButton);
        QCOMPARE(calls, QStringList{u"edit"_s});

        // Delete asks first; Cancel changes nothing, Delete deletes and closes.
        calls.clear();
        // The answer is set before the click, so it is ready when the dialog asks.
        dialogs.setNextConfirmation(false);
        QTest::mouseClick(findWidget<SheetButton>(s.get(), u"deleteButton"_s), Qt::LeftButton);
        QTRY_COMPARE(dialogs.shown().size(), 1);
        QCOMPARE(dialogs.last()->confirm.title, u"Delete this invoice?"_s);
        QCOMPARE(dialogs.last()->confirm.confirmLabel, u"Delete"_s);
        QVERIFY(dialogs.last()->confirm.destructive);
        // Gives the event loop a turn, so a delete queued after Cancel would be logged before the
        // list is compared.
        QTest::qWait(0);
        QCOMPARE(calls, QStringList());
        dialogs.setNextConfirmation(true);
        QTest::mouseClick(findWidget<SheetButton>(s.get(), u"deleteButton"_s), Qt::LeftButton);
        QTRY_COMPARE(calls, (QStringList{u"delete"_s, u"close"_s}));
    }

    void noAccountNoLinkSection()
    {
        auto s = sheet(testInvoice(7, u"North"_s, {10.0}, Invoice::InvoiceStatus::sent));
        // A child of a hidden window also counts as not visible, so the sheet must be showing for
        // the next check to mean anything.
        QVERIFY(s->isVisible());
        QVERIFY(!findWidget<QWidget>(s.get(), u"paymentLinkSection"_s)->isVisible());
    }

    // Create a link: copied at once, shown with its caption; Copy puts it there again.
    void paymentLinkCreated()
    {
        connectAccount();
        auto paid = sheet(testInvoice(7, u"North"_s, {10.0}, Invoice::InvoiceStatus::paid));
        QVERIFY(!findWidget<QWidget>(paid.get(), u"paymentLinkSection"_s)->isVisible());
        auto s = sheet(testInvoice(42, u"North"_s, {12.5}, Invoice::InvoiceStatus::sent));
        QTRY_VERIFY(findWidget<QWidget>(s.get(), u"paymentLinkSection"_s)->isVisible());
        auto* create = findWidget<SheetButton>(s.get(), u"createLinkButton"_s);
        QTest::mouseClick(create, Qt::LeftButton);
        // No event loop has run since the click, so the reply can't have arrived yet and the busy
        // state must have been set by the click itself.
        QVERIFY(!create->isEnabled());
        QCOMPARE(create->title(), u"Creating\u2026"_s);
        QTRY_VERIFY(s->payLinkURL().has_value());
        QCOMPARE(QGuiApplication::clipboard()->text(), *s->payLinkURL());
        QVERIFY(findWidget<QWidget>(s.get(), u"linkShown"_s)->isVisible());
        QVERIFY(!create->isVisible());
        // Emptied so that the next match can come only from the Copy button, not from the copy
        // made on creation.
        QGuiApplication::clipboard()->clear();
        QTest::mouseClick(findWidget<SheetButton>(s.get(), u"copyLinkButton"_s), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), *s->payLinkURL());

        // Reopened: the button again, and the paid check finds the payment.
        const Invoice invoice = s->invoice();
        // The invoice and link are copied out before the sheet that holds them is destroyed.
        const QString url = *s->payLinkURL();
        s.reset();
        calls.clear();
        // Posting to the link makes the payment on the fixture's backend. The reopened invoice
        // keeps its id, under which the service holds the session, so paid and close arrive
        // without a click.
        QCOMPARE(postJson(url, QString(), {}).value(u"paymentStatus"_s).toString(), u"paid"_s);
        auto again = sheet(invoice);
        QTRY_COMPARE(calls, (QStringList{u"paid"_s, u"close"_s}));
        QVERIFY(!again->payLinkURL());
    }

    void failedLinkShowsError()
    {
        connectAccount();
        // The account stays connected but the sign-in is gone, so the section is offered and the
        // request fails.
        SupabaseManager::setAccessToken(std::nullopt);
        auto s = sheet(testInvoice(7, u"North"_s, {10.0}, Invoice::InvoiceStatus::draft));
        auto* create = findWidget<SheetButton>(s.get(), u"createLinkButton"_s);
        QTest::mouseClick(create, Qt::LeftButton);
        // The button being enabled again marks the end of the attempt.
        QTRY_VERIFY(create->isEnabled());
        QVERIFY(!s->payLinkURL());
        QCOMPARE(create->title(), u"Create payment link"_s);
        QVERIFY(findWidget<QLabel>(s.get(), u"linkErrorLabel"_s)->isVisible());
        QCOMPARE(labelText(s.get(), u"linkErrorLabel"_s),
                 u"Stripe: Please sign in again to use payments."_s);
        QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
    }

    // A sheet closed while its link is made is left alone; the service keeps the payment.
    void linkTaskEndsWithSheet()
    {
        connectAccount();
        Invoice invoice = testInvoice(7, u"North"_s, {10.0}, Invoice::InvoiceStatus::sent);
        auto s = sheet(invoice);
        QTest::mouseClick(findWidget<SheetButton>(s.get(), u"createLinkButton"_s), Qt::LeftButton);
        // Destroyed before the event loop runs again, so the answer arrives with no sheet to
        // receive it.
        s.reset();
        QTRY_VERIFY(!stripe->working());
        QVERIFY(stripe->pendingSessions().contains(StripeConnect::invoiceKey(invoice.id)));
        QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
    }

    // The status badge on its tint and the total ("£150", green once paid) read at 4.5:1 as
    // drawn on the sheet, each status in both appearances.
    void textsReadAsDrawn_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<Invoice::InvoiceStatus>("status");
        // Two appearances by four statuses give eight rows, named like "dark overdue".
        for (const bool dark : {false, true}) {
            for (const auto& [name, status] :
                 {std::pair{"paid", Invoice::InvoiceStatus::paid},
                  std::pair{"sent", Invoice::InvoiceStatus::sent},
                  std::pair{"overdue", Invoice::InvoiceStatus::overdue},
                  std::pair{"draft", Invoice::InvoiceStatus::draft}}) {
                QTest::newRow(QByteArray(QByteArray(dark ? "dark " : "light ") + name).constData())
                    << dark << status;
            }
        }
    }
    void textsReadAsDrawn()
    {
        QFETCH(bool, dark);
        QFETCH(Invoice::InvoiceStatus, status);
        auto s = sheet(testInvoice(7, u"North"_s, {150.0}, status));
        ThemeV2::setSchemeOverride(s.get(), dark ? ColorScheme::dark : ColorScheme::light);
        QVERIFY(QTest::qWaitForWindowExposed(s.get()));
        const QImage image = s->grab().toImage();
        if (status == Invoice::InvoiceStatus::paid)
            keepScreenshot(image,
                           dark ? u"invoice-detail-paid-dark"_s : u"invoice-detail-paid-light"_s);
        // Collects faint texts instead of stopping at the first, so one run reports both labels.
        QStringList faint;
        const auto check = [&](const QString& name, int inset) {
            auto* widget = findWidget<QWidget>(s.get(), name);
            // Trims the inset from each side and 2 from top and bottom: with inset 6, a 60 by 20
            // badge is read as 48 by 16 starting at (6, 2).
            const QRect area(widget->mapTo(s.get(), QPoint(inset, 2)),
                             widget->size() - QSize(2 * inset, 4));
            const DrawnContrast::Reading drawn = DrawnContrast::read(image, area);
            // Equal colours mean no text was found, which gets its own message. The return leaves
            // only this lambda, so the next label is still checked.
            QVERIFY2(drawn.ink != drawn.plate, qPrintable(name + u": no text drawn"_s));
            if (drawn.ratio < 4.5)
                faint << u"%1: %2 on %3, %4:1"_s.arg(name, drawn.ink.name(), drawn.plate.name())
                             .arg(drawn.ratio, 0, 'f', 2);
        };
        // Inside the badge's rounded ends, on its tint.
        check(u"statusBadge"_s, 6);
        check(u"totalLabel"_s, 0);
        QVERIFY2(faint.isEmpty(), qPrintable(faint.join(u"; "_s)));
    }

    void screenshots_data() { addAppearanceRows(); }
    void screenshots()
    {
        QFETCH(bool, dark);
        connectAccount();
        Invoice invoice = testInvoice(42, u"North Coast Coffee"_s, {1200.0, 350.0, 12.5},
                                      Invoice::InvoiceStatus::sent);
        // Dates are added in seconds: 30 days of 86400 make 2,592,000.
        invoice.dueDate = Date(invoice.date.secondsSinceReference() + 30 * 86400.0);
        invoice.notes = u"Thanks for the quick turnaround."_s;
        invoice.lineItems[0].description = u"Brand identity: logo, palette and type system"_s;
        auto s = sheet(invoice);
        ThemeV2::setSchemeOverride(s.get(), dark ? ColorScheme::dark : ColorScheme::light);
        // Waits for the payment section, so that it is in the picture.
        QTRY_VERIFY(findWidget<QWidget>(s.get(), u"paymentLinkSection"_s)->isVisible());
        const QImage image = s->grab().toImage();
        keepScreenshot(image, dark ? u"invoice-detail-dark"_s : u"invoice-detail-light"_s);
        auto* close = findWidget<SheetButton>(s.get(), u"closeButton"_s);
        QVERIFY(s->rect().contains(close->geometry()));
        // Holds for both rows: a pixel near the corner must be below 60 of 255 in lightness when
        // dark, and 60 or above when light.
        QCOMPARE(image.pixelColor(3, 3).lightness() < 60, dark);
    }
};

WORKLOOM_TEST_MAIN(TestInvoiceDetail)
#include "tst_invoicedetail.moc"
