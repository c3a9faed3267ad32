#include "TestMain.h"

#include "MoneyTestData.h"
#include "money/LedgerExport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPdfDocument>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace MoneyTestData;
using C = Expense::ExpenseCategory;
using St = MoneyStatementLine::Status;

// The transactions and quarterly CSV texts of one fixed fixture, byte for byte, the atomic
// write, and the tax summary PDF as QtPdf reads it back.
class TestLedgerExport : public QObject
{
    Q_OBJECT

    QList<Invoice> invoices;
    QList<Expense> expenses;
    QList<MoneyStatementLine> lines;

    static MoneyStatementLine line(double amount, Date date, St status, std::optional<QString> kind,
                                   std::optional<QString> merchant, const QString& description)
    {
        MoneyStatementLine l;
        l.amount = amount;
        l.date = date;
        l.status = status;
        l.incomeKind = std::move(kind);
        l.merchant = std::move(merchant);
        l.descriptionText = description;
        return l;
    }

    static QString zeros(int count)
    {
        QStringList z;
        for (int i = 0; i < count; ++i)
            z.append(u"0.00"_s);
        return z.join(u',');
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }

    void init()
    {
        Invoice paid = invoice(1200, Invoice::InvoiceStatus::paid, at(2026, 4, 2),
                               at(2026, 5, 1, 10), u"Acme, Ltd"_s);
        paid.lineItems.first().description = u"Logo \"v2\""_s;
        invoices = {paid, invoice(999, Invoice::InvoiceStatus::sent, at(2026, 5, 1))};
        Expense formula =
            expense(45.5, at(2026, 4, 20, 9), C::travel, true, u"=HYPERLINK(\"http://x\")"_s);
        formula.notes = u"train\nreturn"_s;
        expenses = {
            formula,
            expense(12, at(2026, 4, 20, 13), C::other, false, u"Lunch"_s),
            expense(10, at(2026, 7, 5, 23, 30), C::software, true, u"Late"_s),
            expense(20, at(2026, 7, 6, 0, 0), C::marketing, true, u"Early"_s),
            expense(0, at(2026, 8, 1), C::office, true, u"Free"_s),
        };
        lines = {
            line(300, at(2026, 5, 1, 10), St::reconciled, u"turnover"_s, u"Stripe"_s,
                 u"STRIPE PAYOUT"_s),
            line(20, at(2026, 6, 1), St::reconciled, u"other_business_income"_s, std::nullopt,
                 u"-refund"_s),
            line(70, at(2026, 6, 2), St::pending, u"turnover"_s, std::nullopt, u"pending"_s),
            line(80, at(2026, 6, 3), St::reconciled, u"loan"_s, std::nullopt, u"loan"_s),
            line(90, at(2026, 6, 4), St::reconciled, std::nullopt, std::nullopt, u"none"_s),
            line(-15, at(2026, 6, 5), St::ignored, std::nullopt, std::nullopt, u"fee"_s),
            // The paid invoice's own payment, booked as turnover by a backend: counted once,
            // as the invoice.
            line(1200, at(2026, 5, 1, 10), St::reconciled, u"turnover"_s, u"Acme, Ltd"_s,
                 u"INV 001"_s),
        };
        lines.last().paysInvoice = true;
    }

    void emptyLedgerIsTheHeaderAlone()
    {
        QCOMPARE(LedgerExport::ledgerCSV(Ledger(), {}, london()),
                 u"date,type,description,detail,category,hmrc_box,business,amount"_s);
    }

    void transactionsCsv()
    {
        const Ledger ledger = LedgerEntry::ledger(invoices, expenses);
        const QString expected =
            QStringList{
                u"date,type,description,detail,category,hmrc_box,business,amount"_s,
                u"2026-04-20,expense,\"'=HYPERLINK(\"\"http://x\"\")\",\"train\nreturn\",Travel,"
                u"\"Car, van and travel\",yes,-45.50"_s,
                u"2026-04-20,expense,Lunch,,Other,Other allowable expenses,no,-12.00"_s,
                u"2026-05-01,income,\"Acme, Ltd\",\"Logo \"\"v2\"\"\",Invoice,Turnover,yes,1200.00"_s,
                u"2026-05-01,income,Stripe,STRIPE PAYOUT,Bank statement,Turnover,yes,300.00"_s,
                u"2026-06-01,income,'-refund,'-refund,Bank statement,Other business income,yes,"
                u"20.00"_s,
                u"2026-07-05,expense,Late,,Software & Subscriptions,"
                u"\"Phone, stationery and other office costs\",yes,-10.00"_s,
                u"2026-07-06,expense,Early,,Marketing,Advertising and marketing,yes,-20.00"_s,
                u"2026-08-01,expense,Free,,Office Supplies,"
                u"\"Phone, stationery and other office costs\",yes,-0.00"_s,
            }
                .join(u'\n');
        const QString actual = LedgerExport::ledgerCSV(ledger, lines, london());
        QCOMPARE(actual.split(u'\n'), expected.split(u'\n'));
        QCOMPARE(actual, expected);
    }

    void escaping_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("written");
        QTest::newRow("bare") << u"Figma"_s << u"Figma"_s;
        QTest::newRow("comma") << u"a,b"_s << u"\"a,b\""_s;
        QTest::newRow("quote") << u"say \"hi\""_s << u"\"say \"\"hi\"\"\""_s;
        QTest::newRow("line feed") << u"a\nb"_s << u"\"a\nb\""_s;
        QTest::newRow("carriage return inside") << u"a\rb"_s << u"a\rb"_s;
        QTest::newRow("formula") << u"=1+2"_s << u"'=1+2"_s;
        QTest::newRow("plus") << u"+44 20"_s << u"'+44 20"_s;
        QTest::newRow("at") << u"@SUM(A1)"_s << u"'@SUM(A1)"_s;
        QTest::newRow("tab") << u"\tx"_s << u"'\tx"_s;
        QTest::newRow("formula with comma") << u"=A1,B1"_s << u"\"'=A1,B1\""_s;
        QTest::newRow("empty") << QString() << QString();
    }

    void escaping()
    {
        QFETCH(QString, field);
        QFETCH(QString, written);
        QCOMPARE(LedgerExport::escaped(field), written);
    }

    void quartersCsv()
    {
        const Ledger ledger = LedgerEntry::ledger(invoices, expenses);
        const QString expected =
            QStringList{
                u"quarter,period,income,Cost of goods,\"Car, van and travel\",\"Rent, rates, power "
                u"and insurance\",Repairs and maintenance,\"Phone, stationery and other office "
                u"costs\",Advertising and marketing,Legal and professional,Bank and finance "
                u"charges,Equipment (capital),Other allowable expenses,total_expenses,profit"_s,
                u"Q1,6 Apr \u2013 5 "
                u"Jul,1520.00,0.00,45.50,0.00,0.00,10.00,0.00,0.00,0.00,0.00,0.00,"
                u"55.50,1464.50"_s,
                u"Q2,6 Jul \u2013 5 Oct,0.00,0.00,0.00,0.00,0.00,0.00,20.00,0.00,0.00,0.00,0.00,"
                u"20.00,-20.00"_s,
                u"Q3,6 Oct \u2013 5 Jan,"_s + zeros(13),
                u"Q4,6 Jan \u2013 5 Apr,"_s + zeros(13),
            }
                .join(u'\n');
        QCOMPARE(LedgerExport::quarterSummaryCSV(ledger, lines, 2026), expected);
        const QStringList empty = LedgerExport::quarterSummaryCSV(Ledger(), {}, 2031).split(u'\n');
        QCOMPARE(empty.size(), 5);
        QCOMPARE(empty.at(4), u"Q4,6 Jan \u2013 5 Apr,"_s + zeros(13));
    }

    void fileNames()
    {
        QCOMPARE(LedgerExport::transactionsFileName(), u"workloom-transactions.csv"_s);
        QCOMPARE(LedgerExport::quartersFileName(2025), u"workloom-quarters-2025-26.csv"_s);
        QCOMPARE(LedgerExport::taxSummaryFileName(2026), u"workloom-tax-summary-2026-27.pdf"_s);
    }

    void atomicWrite()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"out.csv"_s);
        QVERIFY(LedgerExport::writeAtomically(path, "first"));
        QVERIFY(LedgerExport::writeAtomically(path, "second"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("second"));
        QVERIFY(!LedgerExport::writeAtomically(dir.filePath(u"missing/out.csv"_s), "x"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"out.csv"_s});
    }

    void taxSummaryPdf_data()
    {
        QTest::addColumn<QString>("businessName");
        QTest::addColumn<QString>("printedName");
        QTest::newRow("named") << u"Northwind Studio"_s << u"Northwind Studio"_s;
        QTest::newRow("unnamed") << QString() << u"Workloom"_s;
    }

    void taxSummaryPdf()
    {
        QFETCH(QString, businessName);
        QFETCH(QString, printedName);
        TaxSummaryPDFView view;
        view.businessName = businessName;
        view.taxYearLabel = u"2026/27"_s;
        view.currency = u"£"_s;
        view.quarters = {{u"Q1"_s, u"6 Apr \u2013 5 Jul"_s, 1000, 1050, -50},
                         {u"Q2"_s, u"6 Jul \u2013 5 Oct"_s, 0, 0, 0}};
        view.yearIncome = 1000;
        view.yearExpenses = 1050;
        view.yearProfit = -50;
        const std::optional<QByteArray> bytes = view.pdfData(QColor(u"#2F6BFF"_s));
        QVERIFY(bytes);
        QBuffer buffer;
        buffer.setData(*bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QPdfDocument document;
        document.load(&buffer);
        QCOMPARE(document.status(), QPdfDocument::Status::Ready);
        QCOMPARE(document.pageCount(), 1);
        QCOMPARE(document.pagePointSize(0), QSizeF(595, 842));
        const QString text = document.getAllText(0).text().simplified();
        for (const QString& piece :
             {printedName, u"TAX YEAR"_s, u"2026/27"_s, u"QUARTER"_s, u"£-50.00"_s, u"£1050.00"_s,
              u"Year total"_s, u"Income tax"_s, u"Class 4 National Insurance"_s, u"£0.00"_s,
              u"not an HMRC submission"_s}) {
            QVERIFY2(text.contains(piece), qPrintable(piece));
        }
        QVERIFY(document.metaData(QPdfDocument::MetaDataField::Title).toString().isEmpty());
        QVERIFY(document.metaData(QPdfDocument::MetaDataField::Creator).toString().isEmpty());
        // The band is the accent; the page below it white.
        const QImage page = document.render(0, QSize(595, 842));
        const QString folder = QCoreApplication::applicationDirPath() + u"/screenshots"_s;
        QDir().mkpath(folder);
        page.save(folder + u"/tax-summary-"_s + QString::fromLatin1(QTest::currentDataTag())
                  + u".png"_s);
        QCOMPARE(page.pixelColor(10, 10), QColor(u"#2F6BFF"_s));
        QCOMPARE(page.pixelColor(300, 600), QColor(Qt::white));
    }
};

WORKLOOM_TEST_MAIN(TestLedgerExport)
#include "tst_ledgerexport.moc"
