// One money figure everywhere it shows, through the real window over the local server: a
// statement line matched to an invoice counts once, as the invoice, in the Tax tab and all
// three exports, and the goal typed in Money is the goal the toast, a sync and a restart see.
#include "ShellFixture.h"
#include "TestMain.h"
#include "bank/MacReconcileInbox.h"
#include "models/Uuid.h"
#include "money/MacMoneyV2.h"
#include "money/MoneyModel.h"
#include "shell/CommandCenterModel.h"
#include "shell/MacCommandCenterView.h"
#include "shell/MacSectionsV2.h"
#include "stores/InvoiceStore.h"

#include <QAbstractButton>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

class TestMoneyAgreement : public QObject
{
    Q_OBJECT

    ShellFixture f;
    std::optional<TestUser> user;

    QList<QPair<QByteArray, QByteArray>> headers() const
    {
        return {{"apikey", f.server.anonKey().toUtf8()},
                {"Authorization", "Bearer " + user->accessToken.toUtf8()},
                {"Content-Type", "application/json"}};
    }

    bool openSignedIn()
    {
        MacMainWindow& window = f.openWindow();
        window.resize(1100, 750);
        if (!waitUntil([&] { return f.content().screen() == ContentView::Screen::gate; }))
            return false;
        user = f.newUser();
        if (!user)
            return false;
        f.signIn(*user);
        if (!waitUntil([&] { return f.content().screen() == ContentView::Screen::shell; }))
            return false;
        CommandCenterModel& model = f.content().commandCenter()->model();
        if (!waitUntil([&] { return model.showOnboarding(); }))
            return false;
        model.finishOnboarding();
        return true;
    }

    MacMoneyV2* openMoney()
    {
        f.router->openSection(u"Money"_s);
        MacMoneyV2* money = nullptr;
        waitUntil([&] {
            MacSectionPage* page = f.content().commandCenter()->sectionPage();
            money = page ? qobject_cast<MacMoneyV2*>(page->screen()) : nullptr;
            return money != nullptr;
        });
        return money;
    }

    // An invoice on the server, unpaid or paid this morning, then in the window's store.
    QUuid serverInvoice(int number, double amount, const QString& status = u"Sent"_s,
                        const QString& client = QString())
    {
        const QString id = Uuid::toText(Uuid::random());
        const QString morning = QDate::currentDate().toString(u"yyyy-MM-dd"_s) + u"T09:00:00Z"_s;
        QJsonObject row{
            {u"id"_s, id},
            {u"user_id"_s, user->userId},
            {u"invoice_number"_s, number},
            {u"client_name"_s, client.isEmpty() ? u"Client %1"_s.arg(number) : client},
            {u"line_items"_s, QJsonArray{QJsonObject{{u"id"_s, Uuid::toText(Uuid::random())},
                                                     {u"description"_s, u"Design"_s},
                                                     {u"amount"_s, amount}}}},
            {u"status"_s, status},
            {u"date"_s, morning},
            {u"payment_terms"_s, u"Net 30"_s},
            {u"updated_at"_s, morning}};
        if (status == u"Paid"_s)
            row.insert(u"paid_at"_s, morning);
        const TestReply reply =
            testRequest("POST", f.server.url() + u"/rest/v1/invoices"_s,
                        QJsonDocument(row).toJson(QJsonDocument::Compact), headers());
        if (reply.status != 201)
            return {};
        QCoro::waitFor(f.stores().invoiceStore.syncFromSupabase());
        return QUuid::fromString(id);
    }

    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A statement of today's lines, uploaded through the inbox's empty state.
    MacReconcileInbox* uploadStatement(const QTemporaryDir& out, const QStringList& lines)
    {
        const QString day = QDate::currentDate().toString(u"dd/MM/yyyy"_s);
        const QString statement = out.filePath(u"statement.csv"_s);
        QFile file(statement);
        if (!file.open(QIODevice::WriteOnly))
            return nullptr;
        QString text = u"Date,Counter Party,Reference,Amount (GBP)\n"_s;
        for (const QString& l : lines)
            text += day + u',' + l + u'\n';
        file.write(text.toUtf8());
        file.close();
        f.content().findChild<QAbstractButton*>(u"reconcileTabButton"_s)->click();
        auto* inbox = f.content().findChild<MacReconcileInbox*>();
        if (!inbox || !waitUntil([&] { return inbox->model().feed().loaded(); }))
            return nullptr;
        f.dialogs.setNextFile(statement);
        f.content().findChild<QAbstractButton*>(u"emptyUploadButton"_s)->click();
        const qsizetype count = lines.size();
        if (!waitUntil([&] { return inbox->model().feed().pendingCount() == count; }))
            return nullptr;
        return inbox;
    }

    // The file one of the Tax tab's export buttons writes.
    QString exported(MacMoneyV2* money, const QTemporaryDir& out, const QString& button,
                     const QString& name)
    {
        const QString path = out.filePath(name);
        QFile::remove(path);
        f.dialogs.setNextFile(path);
        money->findChild<QAbstractButton*>(button)->click();
        return waitUntil([&] { return QFile::exists(path); }) ? path : QString();
    }

    // The income each export counts: the transactions CSV's rows summed with its statement
    // rows counted, the quarterly CSV's income column summed, and the summary PDF's text.
    struct ExportedIncome
    {
        double transactions = 0;
        int statementRows = 0;
        qsizetype transactionRows = 0;
        double quarters = 0;
        QString summaryText;
    };

    ExportedIncome exportedIncome(MacMoneyV2* money, const QTemporaryDir& out)
    {
        ExportedIncome income;
        const QStringList rows =
            QString::fromUtf8(
                readFile(exported(money, out, u"transactionsCsvButton"_s, u"t.csv"_s)))
                .split(u'\n');
        income.transactionRows = rows.size() - 1;
        for (const QString& row : rows.mid(1)) {
            income.transactions += row.section(u',', -1).toDouble();
            income.statementRows += row.contains(u",Bank statement,"_s) ? 1 : 0;
        }
        const QStringList quarters =
            QString::fromUtf8(readFile(exported(money, out, u"quarterlyCsvButton"_s, u"q.csv"_s)))
                .split(u'\n');
        const int incomeColumn = int(quarters.first().split(u',').indexOf(u"income"_s));
        for (const QString& row : quarters.mid(1))
            income.quarters += row.section(u',', incomeColumn, incomeColumn).toDouble();
        QPdfDocument pdf;
        pdf.load(exported(money, out, u"summaryPdfButton"_s, u"s.pdf"_s));
        if (pdf.pageCount() == 1)
            income.summaryText = pdf.getAllText(0).text();
        return income;
    }

private slots:
    void initTestCase() { QVERIFY(f.startServer()); }
    void init() { f.reset(); }
    void cleanup() { f.window.reset(); }

    // Matching +£2,400 and +£1,680 to the unpaid invoices #002 and #003 pays them; with
    // £12.50 of other income the year's income is £4,092.50 wherever it shows, and undoing a
    // match takes both the invoice's payment and the line back.
    void matchedLineCountsOnceAsTheInvoice()
    {
        QVERIFY(openSignedIn());
        const QUuid second = serverInvoice(2, 2400);
        const QUuid third = serverInvoice(3, 1680);
        QVERIFY(!second.isNull() && !third.isNull());
        MacMoneyV2* money = openMoney();
        QVERIFY(money);

        QTemporaryDir out;
        MacReconcileInbox* inbox =
            uploadStatement(out, {u"Client 2,INV 002,2400.00"_s, u"Client 3,INV 003,1680.00"_s,
                                  u",BANK INTEREST,12.50"_s, u"Tesco,GROCERIES,-30.00"_s});
        QVERIFY(inbox);
        const auto line = [&](const QString& text) {
            for (const BankTransaction& t : inbox->model().feed().transactions()) {
                if (t.descriptionText == text)
                    return t;
            }
            return BankTransaction{};
        };
        QCoro::waitFor(inbox->model().matchInvoice(line(u"INV 002"_s), second));
        QCoro::waitFor(inbox->model().matchInvoice(line(u"INV 003"_s), third));
        QCoro::waitFor(inbox->model().bookOtherIncome(line(u"BANK INTEREST"_s)));
        QCoro::waitFor(inbox->model().ignore(line(u"GROCERIES"_s)));
        QCOMPARE(inbox->model().feed().pendingCount(), 0);
        QCOMPARE(f.stores().invoiceStore.invoice(second)->status, Invoice::InvoiceStatus::paid);

        f.content().findChild<QAbstractButton*>(u"taxTabButton"_s)->click();
        QVERIFY(waitUntil([&] { return !money->model().statementIncomeMissing(); }));
        const auto figure = [&](const QString& name) {
            return money->findChild<QLabel*>(name)->text();
        };
        QCOMPARE(money->model().yearFigures().income, 4092.5);
        QCOMPARE(figure(u"incomeFigureLabel"_s), u"£4.1k"_s);
        // The Overview's received figure counts the same two payments.
        QCOMPARE(money->model().received(), 4080.0);

        // The transactions CSV: each invoice once, the statement only for the other income;
        // the quarterly CSV and the summary PDF: the year's income once.
        const ExportedIncome income = exportedIncome(money, out);
        QCOMPARE(income.transactionRows, 3);
        QCOMPARE(income.transactions, 4092.5);
        QCOMPARE(income.statementRows, 1);
        QCOMPARE(income.quarters, 4092.5);
        QVERIFY2(income.summaryText.contains(u"4092.50"_s), qPrintable(income.summaryText));
        QVERIFY(!income.summaryText.contains(u"8172.50"_s));

        // Undo a match: the invoice is unpaid again and the line waits again.
        QCoro::waitFor(inbox->model().undo(line(u"INV 002"_s)));
        QCOMPARE(f.stores().invoiceStore.invoice(second)->status, Invoice::InvoiceStatus::sent);
        QCOMPARE(inbox->model().feed().pendingCount(), 1);
        QCOMPARE(money->model().yearFigures().income, 1692.5);
        QCOMPARE(figure(u"incomeFigureLabel"_s), u"£1.7k"_s);
        QCOMPARE(money->model().received(), 1680.0);
    }

    // An invoice marked paid by hand, then its payment on the statement: the Match menu offers
    // that invoice, the match only ties the line to it, and Overview, Tax and the three exports
    // count the £296.37 once; the undo leaves the invoice paid.
    void paidInvoiceLineCountsOnce()
    {
        QVERIFY(openSignedIn());
        const QUuid paid = serverInvoice(6, 296.37, u"Paid"_s, u"Oakwood Dental"_s);
        QVERIFY(!paid.isNull());
        const std::optional<Date> paidAt = f.stores().invoiceStore.invoice(paid)->paidAt;
        QVERIFY(paidAt);
        MacMoneyV2* money = openMoney();
        QVERIFY(money);
        QTemporaryDir out;
        MacReconcileInbox* inbox = uploadStatement(out, {u"OAKWOOD DENTAL,INV 006,296.37"_s});
        QVERIFY(inbox);
        const BankTransaction line = inbox->model().feed().transactions().first();
        const QList<Invoice> offered = inbox->model().matchingInvoices(line);
        QCOMPARE(offered.size(), 1);
        QCOMPARE(offered.first().id, paid);
        // Said to be paid already, on the day it was marked paid.
        QCOMPARE(
            inbox->model().invoiceEntry(offered.first()),
            u"INV #006 · Oakwood Dental · £296 · already paid "_s
                + QLocale().toString(paidAt->toDateTime().toLocalTime().date(), u"d MMM yyyy"_s));
        QCoro::waitFor(inbox->model().matchInvoice(line, paid));
        QCOMPARE(inbox->model().feed().pendingCount(), 0);
        QCOMPARE(f.stores().invoiceStore.invoice(paid)->paidAt, paidAt);

        f.content().findChild<QAbstractButton*>(u"taxTabButton"_s)->click();
        QVERIFY(waitUntil([&] { return !money->model().statementIncomeMissing(); }));
        QCOMPARE(money->model().received(), 296.37);
        QCOMPARE(money->model().yearFigures().income, 296.37);
        const ExportedIncome income = exportedIncome(money, out);
        QCOMPARE(income.transactionRows, 1);
        QCOMPARE(income.statementRows, 0);
        QCOMPARE(income.transactions, 296.37);
        QCOMPARE(income.quarters, 296.37);
        QVERIFY2(income.summaryText.contains(u"296.37"_s), qPrintable(income.summaryText));
        QVERIFY(!income.summaryText.contains(u"592.74"_s));

        QCoro::waitFor(inbox->model().undo(inbox->model().feed().transactions().first()));
        QCOMPARE(inbox->model().feed().pendingCount(), 1);
        QCOMPARE(f.stores().invoiceStore.invoice(paid)->status, Invoice::InvoiceStatus::paid);
        QCOMPARE(f.stores().invoiceStore.invoice(paid)->paidAt, paidAt);
        QCOMPARE(money->model().received(), 296.37);
    }

    // The goal typed with a thousands separator is the goal Money, the creation toast, a sync
    // and a restart all read, even with an older goal in the profile.
    void typedGoalIsTheOneGoal()
    {
        QVERIFY(openSignedIn());
        const TestReply older = testRequest(
            "PATCH", f.server.url() + u"/rest/v1/user_settings?user_id=eq."_s + user->userId,
            R"({"income_goal":75000})", headers());
        QCOMPARE(older.status / 100, 2);
        QCoro::waitFor(f.stores().settingsStore.syncFromSupabase());
        CommandCenterModel& centre = f.content().commandCenter()->model();
        QCOMPARE(centre.goalShort(), u"£75k"_s);

        MacMoneyV2* money = openMoney();
        QVERIFY(money);
        auto* button = money->findChild<QAbstractButton*>(u"editGoalButton"_s);
        auto* edit = money->findChild<QLineEdit*>(u"goalLineEdit"_s);
        QVERIFY(button && edit);
        QCOMPARE(button->text(), u"£75000"_s);
        button->click();
        edit->selectAll();
        QTest::keyClicks(edit, u"60,000"_s);
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(button->text(), u"£60000"_s);
        QCOMPARE(centre.goalShort(), u"£60k"_s);

        // The sync loop's next pass, while the goal is still on its way and after it landed.
        QCoro::waitFor(f.stores().settingsStore.syncFromSupabase());
        QCOMPARE(button->text(), u"£60000"_s);
        QVERIFY(waitUntil([&] {
            return !f.stores().settingsStore.hasPendingPush(u"income_goal"_s)
                   && f.stores().settingsStore.remoteWork().inFlight() == 0;
        }));
        QCoro::waitFor(f.stores().settingsStore.syncFromSupabase());
        QCOMPARE(button->text(), u"£60000"_s);
        QCOMPARE(centre.goalShort(), u"£60k"_s);

        f.relaunch();
        f.signIn(*user);
        QVERIFY(waitUntil(
            [&] { return f.content().commandCenter() && f.stores().settingsStore.hasHydrated(); }));
        QCOMPARE(f.content().commandCenter()->model().goalShort(), u"£60k"_s);
        money = openMoney();
        QVERIFY(money);
        QCOMPARE(money->findChild<QAbstractButton*>(u"editGoalButton"_s)->text(), u"£60000"_s);
    }
};

WORKLOOM_TEST_MAIN(TestMoneyAgreement)
#include "tst_moneyagreement.moc"
