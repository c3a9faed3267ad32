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

    // An unpaid invoice on the server, then in the window's store.
    QUuid serverInvoice(int number, double amount)
    {
        const QString id = Uuid::toText(Uuid::random());
        const QString morning = QDate::currentDate().toString(u"yyyy-MM-dd"_s) + u"T09:00:00Z"_s;
        const QJsonObject row{
            {u"id"_s, id},
            {u"user_id"_s, user->userId},
            {u"invoice_number"_s, number},
            {u"client_name"_s, u"Client %1"_s.arg(number)},
            {u"line_items"_s, QJsonArray{QJsonObject{{u"id"_s, Uuid::toText(Uuid::random())},
                                                     {u"description"_s, u"Design"_s},
                                                     {u"amount"_s, amount}}}},
            {u"status"_s, u"Sent"_s},
            {u"date"_s, morning},
            {u"payment_terms"_s, u"Net 30"_s},
            {u"updated_at"_s, morning}};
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
        const QString day = QDate::currentDate().toString(u"dd/MM/yyyy"_s);
        const QString statement = out.filePath(u"statement.csv"_s);
        {
            QFile file(statement);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write((u"Date,Counter Party,Reference,Amount (GBP)\n"_s + day
                        + u",Client 2,INV 002,2400.00\n"_s + day + u",Client 3,INV 003,1680.00\n"_s
                        + day + u",,BANK INTEREST,12.50\n"_s + day + u",Tesco,GROCERIES,-30.00\n"_s)
                           .toUtf8());
        }
        f.content().findChild<QAbstractButton*>(u"reconcileTabButton"_s)->click();
        auto* inbox = f.content().findChild<MacReconcileInbox*>();
        QVERIFY(inbox);
        QVERIFY(waitUntil([&] { return inbox->model().feed().loaded(); }));
        f.dialogs.setNextFile(statement);
        f.content().findChild<QAbstractButton*>(u"emptyUploadButton"_s)->click();
        QVERIFY(waitUntil([&] { return inbox->model().feed().pendingCount() == 4; }));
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

        // The transactions CSV: each invoice once, the statement only for the other income.
        const QString csvPath = out.filePath(u"t.csv"_s);
        f.dialogs.setNextFile(csvPath);
        money->findChild<QAbstractButton*>(u"transactionsCsvButton"_s)->click();
        QVERIFY(waitUntil([&] { return QFile::exists(csvPath); }));
        const QStringList rows = QString::fromUtf8(readFile(csvPath)).split(u'\n');
        QCOMPARE(rows.size(), 4);
        double total = 0;
        int statementRows = 0;
        for (const QString& row : rows.mid(1)) {
            total += row.section(u',', -1).toDouble();
            statementRows += row.contains(u",Bank statement,"_s) ? 1 : 0;
        }
        QCOMPARE(total, 4092.5);
        QCOMPARE(statementRows, 1);

        // The quarterly CSV: the year's income once across its quarters.
        const QString quartersPath = out.filePath(u"q.csv"_s);
        f.dialogs.setNextFile(quartersPath);
        money->findChild<QAbstractButton*>(u"quarterlyCsvButton"_s)->click();
        QVERIFY(waitUntil([&] { return QFile::exists(quartersPath); }));
        const QStringList quarters = QString::fromUtf8(readFile(quartersPath)).split(u'\n');
        const int incomeColumn = int(quarters.first().split(u',').indexOf(u"income"_s));
        QVERIFY(incomeColumn >= 0);
        double quarterIncome = 0;
        for (const QString& row : quarters.mid(1))
            quarterIncome += row.section(u',', incomeColumn, incomeColumn).toDouble();
        QCOMPARE(quarterIncome, 4092.5);

        // The tax-summary PDF: the year's income as the Tax tab counts it.
        const QString pdfPath = out.filePath(u"s.pdf"_s);
        f.dialogs.setNextFile(pdfPath);
        money->findChild<QAbstractButton*>(u"summaryPdfButton"_s)->click();
        QVERIFY(waitUntil([&] { return QFile::exists(pdfPath); }));
        QPdfDocument pdf;
        pdf.load(pdfPath);
        QCOMPARE(pdf.pageCount(), 1);
        const QString text = pdf.getAllText(0).text();
        QVERIFY2(text.contains(u"4092.50"_s), qPrintable(text));
        QVERIFY(!text.contains(u"8172.50"_s));

        // Undo a match: the invoice is unpaid again and the line waits again.
        QCoro::waitFor(inbox->model().undo(line(u"INV 002"_s)));
        QCOMPARE(f.stores().invoiceStore.invoice(second)->status, Invoice::InvoiceStatus::sent);
        QCOMPARE(inbox->model().feed().pendingCount(), 1);
        QCOMPARE(money->model().yearFigures().income, 1692.5);
        QCOMPARE(figure(u"incomeFigureLabel"_s), u"£1.7k"_s);
        QCOMPARE(money->model().received(), 1680.0);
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
