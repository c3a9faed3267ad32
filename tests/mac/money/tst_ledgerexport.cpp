/*
 * Checks the CSV texts, file names, written files and tax summary PDF of the money export against
 * fixed answers. The shared invoices, expenses and statement lines are rebuilt before each test;
 * the main CSV tests pass them through LedgerEntry::ledger and compare the output with a literal
 * text. The carriage return test reads its output back with readCsv, and the last test compares
 * awkward records with a second, simpler writer. The PDF test fills its view by hand, so it checks
 * printing and not sums, then reads the bytes back through QtPdf.
 */
#include "TestMain.h"

#include "MoneyTestData.h"
#include "money/LedgerExport.h"
#include "stores/CalendarDays.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPdfDocument>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

using namespace Qt::StringLiterals;
using namespace MoneyTestData;
using C = Expense::ExpenseCategory;
using St = MoneyStatementLine::Status;

namespace {

// Reads CSV as spreadsheets and Python's csv do: outside quotes a line feed, a carriage return
// or the two together end a row; inside quotes every character is the field's own.
QList<QStringList> readCsv(const QString& text)
{
    // One pass over the text, with quoted deciding what a comma, a quote or a line end means;
    // field and row hold the unfinished cell and record. The text a,"b,c" gives the two fields a
    // and b,c, because the second comma is met while quoted is true.
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // A doubled quote inside quotes is one quote of the field, so its second half is
            // skipped. This has to be tested before the closing quote below, or the field would
            // end at its first inner quote.
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            // std::exchange hands over the finished field and leaves an empty one behind, so no
            // text carries into the next cell.
            row << std::exchange(field, QString());
        } else if (c == u'\r' || c == u'\n') {
            // The line feed of a pair is stepped over here; left in place it would end a second,
            // empty row.
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            row << std::exchange(field, QString());
            rows << std::exchange(row, QStringList());
        } else {
            field += c;
        }
    }
    // The last field has no comma or line end after it, so it is added here. Empty text thus gives
    // one row with one empty field, and a text that ends in a line end gains such a row, which
    // would show in a count of rows.
    row << field;
    rows << row;
    return rows;
}

} // namespace

// The transactions and quarterly CSV texts of one fixed fixture, byte for byte, the atomic
// write, and the tax summary PDF as QtPdf reads it back.
class TestLedgerExport : public QObject
{
    Q_OBJECT

    QList<Invoice> invoices;
    QList<Expense> expenses;
    QList<MoneyStatementLine> lines;

    // Leaves paysInvoice at its default; init() sets it on the one line that needs it.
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

    // A comma-joined run of 0.00 for a quarter with no entries. The callers ask for 13: income,
    // the ten expense boxes, total_expenses and profit.
    static QString zeros(int count)
    {
        QStringList z;
        for (int i = 0; i < count; ++i)
            z.append(u"0.00"_s);
        return z.join(u',');
    }

private slots:
    // Runs once, before the first init(), so a default QLocale made later is British English
    // whatever the machine is set to.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }

    // QtTest calls this before each test function and each data row, so a test may change the
    // lists without touching the next one.
    void init()
    {
        // The two dates lie on either side of 6 April, where the tax year turns. The expected row
        // is dated 1 May, so it is the payment that places an invoice. The comma in the client's
        // name and the quotes in the description make both fields need quoting.
        Invoice paid = invoice(1200, Invoice::InvoiceStatus::paid, at(2026, 4, 2),
                               at(2026, 5, 1, 10), u"Acme, Ltd"_s);
        paid.lineItems.first().description = u"Logo \"v2\""_s;
        invoices = {paid, invoice(999, Invoice::InvoiceStatus::sent, at(2026, 5, 1))};
        // A title that a spreadsheet would run as a formula, and notes with a line feed: the first
        // needs an apostrophe, the second needs quotes.
        Expense formula =
            expense(45.5, at(2026, 4, 20, 9), C::travel, true, u"=HYPERLINK(\"http://x\")"_s);
        formula.notes = u"train\nreturn"_s;
        // Late and Early stand half an hour apart around midnight in London, on the last day of Q1
        // and the first of Q2. Lunch is personal, so it has a row in the transactions but adds
        // nothing to a quarter, and Free tests an amount of zero.
        expenses = {
            formula,
            expense(12, at(2026, 4, 20, 13), C::other, false, u"Lunch"_s),
            expense(10, at(2026, 7, 5, 23, 30), C::software, true, u"Late"_s),
            expense(20, at(2026, 7, 6, 0, 0), C::marketing, true, u"Early"_s),
            expense(0, at(2026, 8, 1), C::office, true, u"Free"_s),
        };
        // Of these lines, the 300 and the 20 reach the exports. The others are each held back for
        // a different reason: pending, a loan, no income kind, ignored, or paying an invoice
        // already counted.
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
        // Without this flag the 1200 would be counted twice, and the Q1 income below would be
        // 2720.00 instead of 1520.00.
        lines.last().paysInvoice = true;
    }

    void emptyLedgerIsTheHeaderAlone()
    {
        QCOMPARE(LedgerExport::ledgerCSV(Ledger(), london()),
                 u"date,type,description,detail,category,hmrc_box,business,amount"_s);
    }

    void transactionsCsv()
    {
        const Ledger ledger = LedgerEntry::ledger(invoices, expenses, lines);
        // Rows run from the oldest day to the newest. On 1 May the invoice and the statement line
        // share one instant, and the invoice comes first. Expenses are written negative, so the
        // free one reads -0.00. The refund line has no merchant, so its description fills both
        // title and detail.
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
        const QString actual = LedgerExport::ledgerCSV(ledger, london());
        // Compared line by line first, so a failure names the line that differs; the whole text is
        // then compared as one.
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
        QTest::newRow("carriage return inside") << u"a\rb"_s << u"\"a\rb\""_s;
        QTest::newRow("carriage return last") << u"a\r"_s << u"\"a\r\""_s;
        // A carriage return in first place counts as the start of a formula as well as a line end,
        // so it gets both the apostrophe and the quotes. Further along in a field it gets the
        // quotes alone.
        QTest::newRow("carriage return first") << u"\rb"_s << u"\"'\rb\""_s;
        QTest::newRow("carriage return and line feed") << u"a\r\nb"_s << u"\"a\r\nb\""_s;
        QTest::newRow("formula") << u"=1+2"_s << u"'=1+2"_s;
        QTest::newRow("plus") << u"+44 20"_s << u"'+44 20"_s;
        QTest::newRow("at") << u"@SUM(A1)"_s << u"'@SUM(A1)"_s;
        // A leading tab gets the apostrophe but no quotes, as a tab neither parts fields nor ends
        // a row.
        QTest::newRow("tab") << u"\tx"_s << u"'\tx"_s;
        // The apostrophe goes inside the quotes, so that it is still the first character of the
        // cell once the quotes are read away.
        QTest::newRow("formula with comma") << u"=A1,B1"_s << u"\"'=A1,B1\""_s;
        QTest::newRow("empty") << QString() << QString();
    }

    void escaping()
    {
        QFETCH(QString, field);
        QFETCH(QString, written);
        QCOMPARE(LedgerExport::escaped(field), written);
    }

    // A carriage return without a line feed is quoted by the row writer as by escaped(), so
    // each record reads back as one row holding its own texts.
    void carriageReturnsStayInsideTheirRows()
    {
        // Between them the three records hold a lone carriage return in the middle, at the end and
        // at the start of a field, in both the title and the detail column.
        Expense coffee = expense(4.5, at(2026, 4, 20), C::travel, true, u"Coffee\rshop"_s);
        coffee.notes = u"paid\r"_s;
        const Expense lunch = expense(12, at(2026, 4, 21), C::other, false, u"\rLunch"_s);
        const QList<MoneyStatementLine> bank{line(300, at(2026, 4, 22), St::reconciled,
                                                  u"turnover"_s, u"Stripe\rUK"_s, u"PAYOUT\r1"_s)};
        const QString actual =
            LedgerExport::ledgerCSV(LedgerEntry::ledger({}, {coffee, lunch}, bank), london());

        using LedgerExport::escaped;
        const QString expected =
            QStringList{
                u"date,type,description,detail,category,hmrc_box,business,amount"_s,
                u"2026-04-20,expense,"_s + escaped(coffee.title) + u","_s + escaped(*coffee.notes)
                    + u",Travel,\"Car, van and travel\",yes,-4.50"_s,
                u"2026-04-21,expense,"_s + escaped(lunch.title)
                    + u",,Other,Other allowable expenses,no,-12.00"_s,
                u"2026-04-22,income,"_s + escaped(u"Stripe\rUK"_s) + u","_s
                    + escaped(u"PAYOUT\r1"_s) + u",Bank statement,Turnover,yes,300.00"_s,
            }
                .join(u'\n');
        QCOMPARE(actual.toUtf8(), expected.toUtf8());

        // readCsv ends a row at a bare carriage return outside quotes, so a field left unquoted
        // would push the count past 4, the header and three records.
        const QList<QStringList> rows = readCsv(actual);
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.at(1).mid(0, 4),
                 (QStringList{u"2026-04-20"_s, u"expense"_s, u"Coffee\rshop"_s, u"paid\r"_s}));
        // The apostrophe is part of the written cell and not CSV syntax, so it is still there
        // after reading; the quotes are gone.
        QCOMPARE(rows.at(2).mid(0, 4),
                 (QStringList{u"2026-04-21"_s, u"expense"_s, u"'\rLunch"_s, QString()}));
        QCOMPARE(rows.at(3).mid(0, 4),
                 (QStringList{u"2026-04-22"_s, u"income"_s, u"Stripe\rUK"_s, u"PAYOUT\r1"_s}));
        for (const QStringList& row : rows)
            QCOMPARE(row.size(), 8);
    }

    void quartersCsv()
    {
        const Ledger ledger = LedgerEntry::ledger(invoices, expenses, lines);
        // Q1 income is 1200 + 300 + 20 = 1520. Its expenses are 45.50 for travel and 10 for
        // software, which falls in the phone and stationery box, so 55.50 in all and a profit of
        // 1464.50. The personal 12.00 is in no column. Q2 has only the 20 for marketing and so a
        // loss.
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
        QCOMPARE(LedgerExport::quarterSummaryCSV(ledger, 2026), expected);
        // An empty ledger still gives the header and all four quarters, so a reader can count on
        // five lines.
        const QStringList empty = LedgerExport::quarterSummaryCSV(Ledger(), 2031).split(u'\n');
        QCOMPARE(empty.size(), 5);
        QCOMPARE(empty.at(4), u"Q4,6 Jan \u2013 5 Apr,"_s + zeros(13));
    }

    void fileNames()
    {
        QCOMPARE(LedgerExport::transactionsFileName(), u"workloom-transactions.csv"_s);
        // The number passed is the year the tax year starts in; the name adds the last two digits
        // of the next one.
        QCOMPARE(LedgerExport::quartersFileName(2025), u"workloom-quarters-2025-26.csv"_s);
        QCOMPARE(LedgerExport::taxSummaryFileName(2026), u"workloom-tax-summary-2026-27.pdf"_s);
    }

    void atomicWrite()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"out.csv"_s);
        // The first write makes the file and the second replaces its whole content, since the read
        // below finds no trace of "first".
        QVERIFY(LedgerExport::writeAtomically(path, "first"));
        QVERIFY(LedgerExport::writeAtomically(path, "second"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("second"));
        // The folder does not exist, so the write has to report false. The listing after it shows
        // that neither the failure nor the two writes before it left another file beside out.csv.
        QVERIFY(!LedgerExport::writeAtomically(dir.filePath(u"missing/out.csv"_s), "x"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"out.csv"_s});
    }

    void taxSummaryPdf_data()
    {
        // printedName is what the page must show for businessName: the same text, or the app's own
        // name when there is none.
        QTest::addColumn<QString>("businessName");
        QTest::addColumn<QString>("printedName");
        QTest::addColumn<bool>("linesMissing");
        QTest::newRow("named") << u"Northwind Studio"_s << u"Northwind Studio"_s << false;
        QTest::newRow("unnamed") << QString() << u"Workloom"_s << false;
        QTest::newRow("statement income missing")
            << u"Northwind Studio"_s << u"Northwind Studio"_s << true;
    }

    void taxSummaryPdf()
    {
        QFETCH(QString, businessName);
        QFETCH(QString, printedName);
        QFETCH(bool, linesMissing);
        TaxSummaryPDFView view;
        if (linesMissing)
            view.warning = LedgerExport::statementIncomeMissingNote();
        view.businessName = businessName;
        view.taxYearLabel = u"2026/27"_s;
        view.currency = u"£"_s;
        // Each quarter holds its label, period, income, expenses and profit. The year's figures
        // below are set by hand to match, 1000 - 1050 = -50, because the view prints what it is
        // given here. A loss shows where the minus sign goes: after the currency symbol, as in
        // £-50.00.
        view.quarters = {{u"Q1"_s, u"6 Apr \u2013 5 Jul"_s, 1000, 1050, -50},
                         {u"Q2"_s, u"6 Jul \u2013 5 Oct"_s, 0, 0, 0}};
        view.yearIncome = 1000;
        view.yearExpenses = 1050;
        view.yearProfit = -50;
        const std::optional<QByteArray> bytes = view.pdfData(QColor(u"#2F6BFF"_s));
        QVERIFY(bytes);
        // The data has to be set before the buffer is opened. The buffer is declared ahead of the
        // document, so it outlives the document that reads from it.
        QBuffer buffer;
        buffer.setData(*bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QPdfDocument document;
        document.load(&buffer);
        QCOMPARE(document.status(), QPdfDocument::Status::Ready);
        QCOMPARE(document.pageCount(), 1);
        QCOMPARE(document.pagePointSize(0), QSizeF(595, 842));
        // simplified() turns line breaks and runs of spaces into single spaces, so a phrase is
        // found however the page breaks it up.
        const QString text = document.getAllText(0).text().simplified();
        for (const QString& piece :
             {printedName, u"TAX YEAR"_s, u"2026/27"_s, u"QUARTER"_s, u"£-50.00"_s, u"£1050.00"_s,
              u"Year total"_s, u"Income tax"_s, u"Class 4 National Insurance"_s, u"£0.00"_s,
              u"not an HMRC submission"_s}) {
            QVERIFY2(text.contains(piece), qPrintable(piece));
        }
        // Checks both ways: the note is there when the warning is set and absent when it is not.
        QCOMPARE(text.contains(u"Bank statement income could not be read"_s), linesMissing);
        QVERIFY(document.metaData(QPdfDocument::MetaDataField::Title).toString().isEmpty());
        QVERIFY(document.metaData(QPdfDocument::MetaDataField::Creator).toString().isEmpty());
        // The band is the accent; the page below it white.
        const QImage page = document.render(0, QSize(595, 842));
        const QString folder = QCoreApplication::applicationDirPath() + u"/screenshots"_s;
        QDir().mkpath(folder);
        // The row's name goes into the file name with hyphens for spaces, as in
        // tax-summary-statement-income-missing.png, so no row overwrites another's picture. No
        // check depends on the saved file.
        page.save(folder + u"/tax-summary-"_s
                  + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-') + u".png"_s);
        // The page was rendered at one pixel to the point, so these pixel positions are also
        // positions on the 595 by 842 page.
        QCOMPARE(page.pixelColor(10, 10), QColor(u"#2F6BFF"_s));
        QCOMPARE(page.pixelColor(300, 600), QColor(Qt::white));
    }

    // The CSV of awkward records reads as each row written alone and all sorted, as the
    // export made it before it wrote rows in place: equal dates across invoices, expenses and
    // statement lines, amounts at and near half cents or past any cents, dates that are no
    // number or fall on no day, and fields to escape.
    void transactionsCsvAsRowsSortedOneByOne()
    {
        const auto oneByOne = [](const Ledger& ledger, const QList<MoneyStatementLine>& bank,
                                 const QTimeZone& zone) {
            const auto fixed = [](double value) {
                // The largest double has 309 digits before the point; with a sign, the point, two
                // decimals and the closing zero it needs 314 characters, so 400 holds any finite
                // amount.
                char buffer[400];
                const int n = std::snprintf(buffer, sizeof buffer, "%.2f", value);
                return QString::fromLatin1(buffer, std::clamp(n, 0, int(sizeof buffer) - 1));
            };
            const auto day = [&](Date date) {
                return CalendarDays::dayOf(date, zone).toString(u"yyyy-MM-dd");
            };
            QList<std::pair<Date, QString>> rows;
            for (const LedgerEntry& entry : ledger) {
                // An entry with no box is written as Turnover, and one with no category label as
                // Invoice. The amount of an expense is negated, so 0.0 comes out as -0.00 and -0.0
                // as 0.00.
                const std::optional<HMRCBox> box = entry.hmrcBox();
                const bool business = entry.expense() ? entry.expense()->isBusinessExpense : true;
                rows.append(
                    {entry.date,
                     day(entry.date) + u',' + (entry.isIncome ? u"income"_s : u"expense"_s) + u','
                         + LedgerExport::escaped(entry.title()) + u','
                         + LedgerExport::escaped(entry.subtitle().value_or(QString())) + u','
                         + LedgerExport::escaped(entry.categoryLabel().value_or(u"Invoice"_s))
                         + u',' + LedgerExport::escaped(box ? rawValue(*box) : u"Turnover"_s) + u','
                         + (business ? u"yes"_s : u"no"_s) + u','
                         + fixed(entry.isIncome ? entry.amount : -entry.amount)});
            }
            // Statement rows are appended after all the ledger's rows. With the stable sort below
            // this settles ties: at equal dates, invoices and expenses stay ahead of statement
            // lines.
            for (const MoneyStatementLine& l : LedgerExport::statementIncome(bank)) {
                const QString hmrc = l.incomeKind == u"other_business_income"_s
                                         ? u"Other business income"_s
                                         : u"Turnover"_s;
                rows.append(
                    {l.date, day(l.date) + u",income,"_s
                                 + LedgerExport::escaped(l.merchant.value_or(l.descriptionText))
                                 + u',' + LedgerExport::escaped(l.descriptionText)
                                 + u",Bank statement,"_s + hmrc + u",yes,"_s + fixed(l.amount)});
            }
            // A sort needs an order that holds for every pair, which plain numbers do not give
            // once a NaN is among them, so the keys of LedgerOrder are compared and not the dates.
            // Stability keeps rows of equal keys in the order they were appended.
            std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
                return LedgerOrder::sortKey(a.first) < LedgerOrder::sortKey(b.first);
            });
            QStringList out{u"date,type,description,detail,category,hmrc_box,business,amount"_s};
            for (const auto& row : std::as_const(rows))
                out.append(row.second);
            return out.join(u'\n');
        };

        const Date noon = at(2026, 5, 1);
        // Many of these have no exact binary form, so the digit printed depends on the stored
        // value: 2.675 is stored slightly low and prints as 2.67, while 0.005 is stored slightly
        // high and prints as 0.01. 0.125 is exact, a true tie.
        const QList<double> amounts{
            0.125,        2.675,  1.005,      0.005,     0.0,       -0.0, 999999999999.995,
            1.0e12 + 0.5, 1.0e20, 123456.785, 0.1 + 0.2, 1.0 / 3.0, 42};
        // In London 01:30 does not exist on 29 March 2026 and comes twice on 25 October. This list
        // and the amounts both have 13 values, so each amount always meets the same date; adding
        // to one list alone changes the pairs.
        const QList<Date> dates{
            noon,
            noon,
            noon.addingSeconds(1),
            Date(std::numeric_limits<double>::quiet_NaN()),
            Date(std::numeric_limits<double>::infinity()),
            Date(-std::numeric_limits<double>::infinity()),
            Date::fromUnixSeconds(1.0e17),
            at(2026, 3, 29, 1, 30),
            at(2026, 10, 25, 1, 30),
            at(500, 6, 1),
            at(9999, 12, 31, 23, 30),
            Date::fromDateTime(QDateTime(QDate(10000, 1, 1), QTime(12, 0), QTimeZone::utc())),
            Date::fromDateTime(QDateTime(QDate(-44, 3, 15), QTime(12, 0), QTimeZone::utc()))};
        const QStringList texts{u"Plain"_s,      u"=SUM(A1)"_s, u"a, b"_s, u"say \"hi\""_s,
                                u"two\nlines"_s, u"\rreturn"_s, QString(), u"-minus"_s};
        QList<Invoice> ins;
        QList<Expense> outs;
        QList<MoneyStatementLine> bank;
        // The remainders mix the cases: every fourth invoice is only sent, every third has a paid
        // date, every fifth has no line items. At i = 0 the invoice is paid and has no items, the
        // expense is business without notes set, and the statement line is other income with no
        // merchant.
        for (qsizetype i = 0; i < 60; ++i) {
            const Date date = dates.at(i % dates.size());
            const double amount = amounts.at(i % amounts.size());
            const QString text = texts.at(i % texts.size());
            Invoice in = invoice(
                amount, i % 4 == 3 ? Invoice::InvoiceStatus::sent : Invoice::InvoiceStatus::paid,
                date, i % 3 ? std::optional<Date>() : std::optional(date), text);
            if (i % 5 == 0)
                in.lineItems.clear();
            else
                in.lineItems.first().description = texts.at((i + 3) % texts.size());
            ins.append(in);
            Expense out = expense(amount, date, C(i % 9), i % 2 == 0, text);
            if (i % 2)
                out.notes = texts.at((i + 5) % texts.size());
            outs.append(out);
            bank.append(line(
                amount, date, St::reconciled, i % 3 ? u"turnover"_s : u"other_business_income"_s,
                i % 2 ? std::optional(text) : std::nullopt, texts.at((i + 1) % texts.size())));
        }
        // The reference writes the statement lines itself, from a ledger without them.
        const QString actual =
            LedgerExport::ledgerCSV(LedgerEntry::ledger(ins, outs, bank), london());
        const QString expected = oneByOne(LedgerEntry::ledger(ins, outs), bank, london());
        QCOMPARE(actual.split(u'\n'), expected.split(u'\n'));
        QCOMPARE(actual, expected);
    }
};

// Q_OBJECT in a .cpp file needs the generated .moc included at the end, after the class it
// describes.
WORKLOOM_TEST_MAIN(TestLedgerExport)
#include "tst_ledgerexport.moc"
