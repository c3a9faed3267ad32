/*
 * Feeds small CSV statements to the StatementCSV reader and compares what comes back with rows
 * written out as text. Most tests are tables: a data slot lists named inputs with the expected
 * outcome, and the slot of the same name runs once for each of them. The tokenizer, date and
 * amount tables call one parsing step directly, while the others go through the full parse and
 * check rows, keys or the error. Parsed rows are flattened to one line of text each, so a wrong
 * day, description, merchant, amount or key shows up in a single string comparison. The reading
 * context is always built from a fixed year and an explicit zone, so results do not depend on the
 * machine's clock or zone.
 */
#include "TestMain.h"
#include "stores/StatementCSV.h"

#include <QLocale>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Reading days in UTC puts each plain day at 00:00 UTC. Rows parsed with this context must be
// printed with UTC too, otherwise midnight shifts and a day is printed with a time.
StatementCSV::Context utcReading()
{
    // The year decides the century of two-digit years. With 2026, the date table expects 46 to
    // read as 1946 and 45 as 2045, so changing the year here can move those expectations.
    StatementCSV::Context context = StatementCSV::Context::forYear(2026);
    context.zone = QTimeZone::utc();
    return context;
}

// A zone with summer time, for the case where a local day does not start at midnight UTC. The name
// is looked up in the time zone database that Qt uses, so that database must have it.
StatementCSV::Context londonReading()
{
    StatementCSV::Context context = StatementCSV::Context::forYear(2026);
    context.zone = QTimeZone("Europe/London");
    return context;
}

// A row as one line of text: its day, description, merchant ("-" for none), amount and key.
QString describeRow(const StatementCSV::Row& row, const QTimeZone& zone)
{
    // The moment is moved to the caller's zone before its time is looked at. Exactly midnight
    // there prints as a bare day, such as 2024-01-05, and any other time prints in full, such as
    // 2024-01-05T10:00:00. A date-time that falls on midnight therefore looks the same as a plain
    // day.
    const QDateTime at = row.date.toDateTime().toTimeZone(zone);
    const QString day = at.time() == QTime(0, 0) ? at.date().toString(Qt::ISODate)
                                                 : at.toString(u"yyyy-MM-ddTHH:mm:ss"_s);
    // The amount is formatted by asprintf, which ignores the locale and rounds the stored binary
    // value to two places. The key has bars of its own without spaces around them, so the spaced
    // bars still show where each field begins.
    return day + u" | " + row.description + u" | " + row.merchant.value_or(u"-"_s) + u" | "
           + QString::asprintf("%.2f", row.amount) + u" | " + row.key;
}

// Keeps the order of the result, so the comparisons also check that rows come out in statement
// order. A list rather than one joined string lets a failure point at the first row that differs.
QStringList describeRows(const StatementCSV::Result& result, const QTimeZone& zone)
{
    QStringList out;
    for (const StatementCSV::Row& row : result.rows)
        out << describeRow(row, zone);
    return out;
}

// Cells are joined with a broken bar instead of a comma, so a comma inside a cell cannot be
// mistaken for a cell boundary. A blank line shows as [] and no rows at all as an empty string.
QString showTokens(const QList<QStringList>& rows)
{
    QStringList lines;
    for (const QStringList& row : rows)
        lines << u'[' + row.join(u"¦") + u']';
    return lines.join(u' ');
}

} // namespace

// Qt Test finds the tests through the meta-object, so they have to be private slots. Before
// running a slot it calls the one with the same name plus _data, if there is one; a renamed slot
// needs its partner renamed as well.
class TestStatementCSV : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bankLayouts_data();
    void bankLayouts();
    void tokenizer_data();
    void tokenizer();
    void dates_data();
    void dates();
    void amounts_data();
    void amounts();
    void failures_data();
    void failures();
    void headerSearch_data();
    void headerSearch();
    void impossibleDatesStayApartFromRealOnes_data();
    void impossibleDatesStayApartFromRealOnes();
    void repeatedLinesGetNumberedKeys();
    void keysIgnoreTheLocale();
    void lineEndingsAndByteOrderMarkDoNotMatter();
    void linesKeepTheirOwnTexts();
};

// The column names and types here must match the QFETCH lines in bankLayouts. The raw strings
// start right after the opening bracket, so the first line of the text is the first line of the
// statement, with no blank row before it.
void TestStatementCSV::bankLayouts_data()
{
    QTest::addColumn<QString>("csv");
    QTest::addColumn<QStringList>("rows");

    // The Time column has no effect: the day alone is expected although the lines carry times. The
    // third line has no description, so the Name cell stands in for it and serves as merchant as
    // well. Amount agrees with Money Out and Money In on each line, with money out negative.
    QTest::newRow("money in and out columns, amount beside them")
        << uR"(Transaction ID,Date,Time,Type,Name,Emoji,Category,Amount,Currency,Local amount,Local currency,Notes and #tags,Address,Receipt,Description,Category split,Money Out,Money In
tx_0001,05/01/2024,08:12:01,Card payment,Pret A Manger,,Eating out,-4.35,GBP,-4.35,GBP,,,,PRET A MANGER LONDON,,-4.35,
tx_0002,06/01/2024,10:00:00,Faster payment,Harbour & Finch Ltd,,Income,1250.00,GBP,1250.00,GBP,,,,INV 014,,,1250.00
tx_0003,06/01/2024,11:30:00,Card payment,Adobe,,Bills,-19.97,GBP,-19.97,GBP,,,,,,-19.97,
)"_s
        << QStringList{
               u"2024-01-05 | PRET A MANGER LONDON | Pret A Manger | -4.35 | csv|2024-01-05|pret a manger london|-4.35"_s,
               u"2024-01-06 | INV 014 | Harbour & Finch Ltd | 1250.00 | csv|2024-01-06|inv 014|1250.00"_s,
               u"2024-01-06 | Adobe | Adobe | -19.97 | csv|2024-01-06|adobe|-19.97"_s};

    // Here the reference is the description and the counter party the merchant. When the reference
    // is blank, as on the third line, the counter party's name fills both places and also goes
    // into the key.
    QTest::newRow("counter party, reference, amount in GBP")
        << uR"(Date,Counter Party,Reference,Type,Amount (GBP),Balance (GBP),Spending Category,Notes
02/03/2024,Trainline,TRAINLINE.COM,CARD,-54.20,945.80,TRANSPORT,
03/03/2024,Northgate Studio,Invoice 7,FASTER PAYMENT,800.00,1745.80,INCOME,
04/03/2024,HMRC,,DIRECT DEBIT,-300.00,1445.80,TAX,
)"_s
        << QStringList{
               u"2024-03-02 | TRAINLINE.COM | Trainline | -54.20 | csv|2024-03-02|trainline.com|-54.20"_s,
               u"2024-03-03 | Invoice 7 | Northgate Studio | 800.00 | csv|2024-03-03|invoice 7|800.00"_s,
               u"2024-03-04 | HMRC | HMRC | -300.00 | csv|2024-03-04|hmrc|-300.00"_s};

    // The account holder's name and the bank's category are no counterparty: those lines have
    // no merchant, while their descriptions and keys read as they always did.
    QTest::newRow("account name and number beside the description")
        << uR"(Date, Type, Description, Value, Balance, Account Name, Account Number

05/01/2024,POS,"'4563 04JAN24 , TESCO STORES 3297 , LONDON GB",-12.50,1222.06,"'SMITH J","'601234-12345678",
08/01/2024,BAC,"'KESTREL ANALYTICS , INV 31",1250.00,2472.06,"'SMITH J","'601234-12345678",
09/01/2024,D/D,,-64.00,2408.06,"'SMITH J","'601234-12345678",
)"_s
        << QStringList{
               u"2024-01-05 | 4563 04JAN24 , TESCO STORES 3297 , LONDON GB | - | -12.50 | csv|2024-01-05|'4563 04jan24 , tesco stores 3297 , london gb|-12.50"_s,
               u"2024-01-08 | KESTREL ANALYTICS , INV 31 | - | 1250.00 | csv|2024-01-08|'kestrel analytics , inv 31|1250.00"_s,
               u"2024-01-09 | SMITH J | - | -64.00 | csv|2024-01-09|'smith j|-64.00"_s};

    // The same layout's apostrophe marks on texts that are titles: gone from the texts, kept
    // in the keys; a cell that is only an apostrophe, or one in another layout, stays.
    QTest::newRow("apostrophe marks dropped from texts, kept in keys")
        << uR"(Date, Type, Description, Value, Balance, Account Name, Account Number
10/01/2024,D/D,"'OCTOPUS ENERGY",-82.10,2325.96,"'SMITH J","'601234-12345678",
11/01/2024,D/D,"'",-1.00,2324.96,"'SMITH J","'601234-12345678",
12/01/2024,D/D,"''QUOTED",-2.00,2322.96,"'SMITH J","'601234-12345678",
)"_s
        << QStringList{
               u"2024-01-10 | OCTOPUS ENERGY | - | -82.10 | csv|2024-01-10|'octopus energy|-82.10"_s,
               u"2024-01-11 | ' | - | -1.00 | csv|2024-01-11|'|-1.00"_s,
               u"2024-01-12 | 'QUOTED | - | -2.00 | csv|2024-01-12|''quoted|-2.00"_s};
    // Nearly the same text as the case before, but without the account columns. The apostrophe now
    // stays in the description, so dropping it depends on the layout and not on the character
    // alone. The key is the same in both layouts.
    QTest::newRow("an apostrophe in another layout stays")
        << u"Date,Description,Amount\n10/01/2024,'OCTOPUS ENERGY,-82.10\n"_s
        << QStringList{
               u"2024-01-10 | 'OCTOPUS ENERGY | - | -82.10 | csv|2024-01-10|'octopus energy|-82.10"_s};

    // A space stands before each opening quote, so the quote comes in the middle of a field. It
    // must still protect the comma in the description, and the leading space must not reach the
    // description.
    QTest::newRow("account name, dates in words")
        << uR"(Date, Type, Description, Value, Balance, Account Name, Account Number
12 Feb 2024, DPC, "ONLINE TRANSFER , ORCHARD LANE DENTAL", 650.00, 3058.06, "ACME DESIGN LTD", "831909-10203040"
13 Feb 2024, C/L, "ZOOM.US 888-799-9666", -11.99, 3046.07, "ACME DESIGN LTD", "831909-10203040"
)"_s
        << QStringList{
               u"2024-02-12 | ONLINE TRANSFER , ORCHARD LANE DENTAL | - | 650.00 | csv|2024-02-12|online transfer , orchard lane dental|650.00"_s,
               u"2024-02-13 | ZOOM.US 888-799-9666 | - | -11.99 | csv|2024-02-13|zoom.us 888-799-9666|-11.99"_s};

    // Date is used and the Timestamp beside it is not, so no time appears in the rows. Both money
    // columns hold positive figures: 12.00 under Paid out becomes -12.00, and 800.00 under Paid in
    // stays positive. Neither Reference nor Category name supplies the description or a merchant.
    QTest::newRow("category name beside paid in and paid out")
        << uR"(Date,Timestamp,Transaction ID,Transaction description,Reference,Paid in,Paid out,Transaction type,Payment means,Category name
2024-03-02,2024-03-02 09:14:00,TX-1,Figma,FIGMA MONTHLY,,12.00,Card payment,Card,Software
2024-03-04,2024-03-04 16:02:11,TX-2,Northgate Studio,INV 007,800.00,,Faster payment,Transfer,Sales
)"_s
        << QStringList{
               u"2024-03-02 | Figma | - | -12.00 | csv|2024-03-02|figma|-12.00"_s,
               u"2024-03-04 | Northgate Studio | - | 800.00 | csv|2024-03-04|northgate studio|800.00"_s};

    // The header is found below three account lines and a blank one. Pound signs and thousands
    // commas are removed, so £1,250.00 reads as 1250.00. The last line has a date and a balance
    // but nothing paid in or out, so four lines give three rows.
    QTest::newRow("preamble, paid in and paid out with pound signs")
        << uR"("Account Name:","FlexAccount ****1234"
"Account Balance:","£1,234.56"
"Available Balance: ","£1,200.00"

"Date","Transaction type","Description","Paid out","Paid in","Balance"
"05 Jan 2024","Contactless Payment","TESCO STORES 3297","£12.50","","£1,222.06"
"08 Jan 2024","Bank credit","Kestrel Analytics","","£1,250.00","£2,472.06"
"12 Sept 2024","Direct debit","OCTOPUS ENERGY","£64.00","","£2,408.06"
"13 Sep 2024","Balance brought forward","","","","£2,408.06"
)"_s
        << QStringList{
               u"2024-01-05 | TESCO STORES 3297 | - | -12.50 | csv|2024-01-05|tesco stores 3297|-12.50"_s,
               u"2024-01-08 | Kestrel Analytics | - | 1250.00 | csv|2024-01-08|kestrel analytics|1250.00"_s,
               u"2024-09-12 | OCTOPUS ENERGY | - | -64.00 | csv|2024-09-12|octopus energy|-64.00"_s};

    // A debit comes out negative whichever way the bank writes it: 11.99 becomes -11.99, and -9.50
    // stays -9.50 instead of turning into money received.
    QTest::newRow("debit and credit amount columns")
        << uR"(Transaction Date,Transaction Type,Sort Code,Account Number,Transaction Description,Debit Amount,Credit Amount,Balance
31/01/2024,DEB,'30-94-57,12345678,ZOOM.US 888-799-9666,11.99,,1988.01
01/02/2024,FPI,'30-94-57,12345678,PIKE STREET BAKERY,,420.00,2408.01
02/02/2024,DD,'30-94-57,12345678,SIMPLY BUSINESS,-9.50,,2398.51
)"_s
        << QStringList{
               u"2024-01-31 | ZOOM.US 888-799-9666 | - | -11.99 | csv|2024-01-31|zoom.us 888-799-9666|-11.99"_s,
               u"2024-02-01 | PIKE STREET BAKERY | - | 420.00 | csv|2024-02-01|pike street bakery|420.00"_s,
               u"2024-02-02 | SIMPLY BUSINESS | - | -9.50 | csv|2024-02-02|simply business|-9.50"_s};

    // Without a header, cells are taken by position: date, description, amount. The description
    // keeps its outer spaces while the key is trimmed, so padding does not change a line's
    // identity. The line with a blank amount gives no row.
    QTest::newRow("no header")
        << uR"(05/01/2024, Coffee ,-3.20
06/01/2024,"AMAZON, MARKETPLACE",-15.99
07/01/2024,Balance,
07/01/2024,ORCHARD LANE DENTAL,650
)"_s
        << QStringList{
               u"2024-01-05 |  Coffee  | - | -3.20 | csv|2024-01-05|coffee|-3.20"_s,
               u"2024-01-06 | AMAZON, MARKETPLACE | - | -15.99 | csv|2024-01-06|amazon, marketplace|-15.99"_s,
               u"2024-01-07 | ORCHARD LANE DENTAL | - | 650.00 | csv|2024-01-07|orchard lane dental|650.00"_s};

    // Memo is the description here, and the Account cell is not taken for a merchant. A quoted
    // 1,500.00 stays one cell and reads as 1500. The double space before GB survives in the
    // description but shrinks to one in the key.
    QTest::newRow("quoted descriptions with commas and quotes")
        << uR"(Number,Date,Account,Amount,Subcategory,Memo
,05/01/24,20-32-06 13152170,-12.50,PAYMENT,"TESCO STORES, LONDON  GB"
,06/01/24,20-32-06 13152170,-80.00,PAYMENT,"JOE ""THE"" PLUMBER"
,07/01/24,20-32-06 13152170,"1,500.00",CREDIT,"WREN & OAK INTERIORS, INV 22"
)"_s
        << QStringList{
               u"2024-01-05 | TESCO STORES, LONDON  GB | - | -12.50 | csv|2024-01-05|tesco stores, london gb|-12.50"_s,
               u"2024-01-06 | JOE \"THE\" PLUMBER | - | -80.00 | csv|2024-01-06|joe \"the\" plumber|-80.00"_s,
               u"2024-01-07 | WREN & OAK INTERIORS, INV 22 | - | 1500.00 | csv|2024-01-07|wren & oak interiors, inv 22|1500.00"_s};

    // A lone Name column gives both description and merchant. The lines with no amount or with
    // 0.00 are skipped. The two that remain share day and name but differ in amount, so their keys
    // differ and neither needs a number at its end.
    QTest::newRow("money in and out, name column only")
        << uR"(Date,Name,Money In,Money Out
01/02/2024,ACME LTD,,45.00
01/02/2024,ACME LTD,250.00,
01/02/2024,ACME LTD,,
01/02/2024,ACME LTD,0.00,
)"_s
        << QStringList{
               u"2024-02-01 | ACME LTD | ACME LTD | -45.00 | csv|2024-02-01|acme ltd|-45.00"_s,
               u"2024-02-01 | ACME LTD | ACME LTD | 250.00 | csv|2024-02-01|acme ltd|250.00"_s};

    // A date-time keeps its time in the row, but its key holds the day only. The unquoted comma in
    // the last line splits it into Jan 5, 2024, Skipped and 1.00, so the date cell is just Jan 5,
    // which is no date, and the line is dropped.
    QTest::newRow("iso days and date-times")
        << uR"(Date,Description,Amount
2024-01-05,TESCO  STORES 1234,-12.50
2024-01-05T10:00:00Z,Card refund,4.00
Jan 5, 2024,Skipped,1.00
)"_s
        << QStringList{
               u"2024-01-05 | TESCO  STORES 1234 | - | -12.50 | csv|2024-01-05|tesco stores 1234|-12.50"_s,
               u"2024-01-05T10:00:00 | Card refund | - | 4.00 | csv|2024-01-05|card refund|4.00"_s};

    // These amounts look like ties but are stored slightly nearer to zero: 3.135 is held as about
    // 3.13499999, so two places give 3.13 and not 3.14. The same goes for 1.005 and 2.675.
    // Changing the rounding would change keys, and a line already imported would no longer match
    // itself.
    QTest::newRow("keys: letters beyond English lowered, part pennies rounded as printf does")
        << uR"(Date,Description,Amount
05/01/2024,CAFÉ  NÉRO  Soho,-3.135
06/01/2024,Café Nero,-1.005
07/01/2024,Kiosk,2.675
)"_s
        << QStringList{
               u"2024-01-05 | CAFÉ  NÉRO  Soho | - | -3.13 | csv|2024-01-05|café néro soho|-3.13"_s,
               u"2024-01-06 | Café Nero | - | -1.00 | csv|2024-01-06|café nero|-1.00"_s,
               u"2024-01-07 | Kiosk | - | 2.67 | csv|2024-01-07|kiosk|2.67"_s};
}

// The error is compared first, because a failed QCOMPARE leaves the function: a statement that
// could not be read is reported with its message instead of as a list of missing rows.
void TestStatementCSV::bankLayouts()
{
    QFETCH(QString, csv);
    QFETCH(QStringList, rows);
    const StatementCSV::Result result = StatementCSV::parse(csv, utcReading());
    QCOMPARE(result.error, std::nullopt);
    QCOMPARE(describeRows(result, QTimeZone::utc()), rows);
}

// Expected rows are written in the form showTokens produces: brackets around a row, a broken bar
// between cells.
void TestStatementCSV::tokenizer_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("rows");

    QTest::newRow("plain") << u"a,b\nc,d"_s << u"[a¦b] [c¦d]"_s;
    QTest::newRow("final line feed adds no row") << u"a,b\n"_s << u"[a¦b]"_s;
    // A comma always opens another cell, even with nothing after it, so the row has two cells and
    // the second is empty.
    QTest::newRow("trailing comma") << u"a,"_s << u"[a¦]"_s;
    QTest::newRow("blank line is a row of one empty cell") << u"a\n\nb"_s << u"[a] [] [b]"_s;
    QTest::newRow("crlf") << u"a,b\r\nc\r\n"_s << u"[a¦b] [c]"_s;
    // Outside quotes a carriage return is dropped wherever it stands, not only before a line feed.
    // It does not end the row, so a and b join into one cell.
    QTest::newRow("stray carriage return dropped") << u"a\rb,c"_s << u"[ab¦c]"_s;
    QTest::newRow("comma in quotes") << u"\"a,b\",c"_s << u"[a,b¦c]"_s;
    QTest::newRow("doubled quote") << u"\"say \"\"hi\"\"\",x"_s << u"[say \"hi\"¦x]"_s;
    // Inside quotes both characters of the line break are kept as they are, unlike the carriage
    // returns in the cases above.
    QTest::newRow("line break in quotes") << u"\"a\r\nb\",c"_s << u"[a\r\nb¦c]"_s;
    // A quote may open and close anywhere in a field. After ab the quoted part c,d is added with
    // its comma, then e follows unquoted, giving abc,de; only the next comma ends the cell.
    QTest::newRow("quote mid-field") << u"ab\"c,d\"e,f"_s << u"[abc,de¦f]"_s;
    QTest::newRow("text after closing quote") << u"\"a\"b,c"_s << u"[ab¦c]"_s;
    // With no closing quote, later commas and line feeds are text, so the rest of the input ends
    // up in one cell and nothing is lost or refused.
    QTest::newRow("unclosed quote runs to the end") << u"a,\"b,c\nd"_s << u"[a¦b,c\nd]"_s;
    QTest::newRow("semicolons and tabs are text") << u"a;b\tc"_s << u"[a;b\tc]"_s;
    QTest::newRow("cells not trimmed") << u" a , b "_s << u"[ a ¦ b ]"_s;
    QTest::newRow("empty text") << QString() << QString();
}

void TestStatementCSV::tokenizer()
{
    QFETCH(QString, text);
    QFETCH(QString, rows);
    QCOMPARE(showTokens(StatementCSV::tokenize(text)), rows);
}

// Each case gives the expected moment in UTC, so it checks the zone used for the day as well as
// the day itself. Slashed dates read day first.
void TestStatementCSV::dates_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<bool>("inLondon");
    QTest::addColumn<QString>("utcMoment"); // empty: no date

    QTest::newRow("dd/MM/yyyy") << u"05/01/2024"_s << false << u"2024-01-05T00:00:00Z"_s;
    QTest::newRow("d/M/yyyy") << u"5/1/2024"_s << false << u"2024-01-05T00:00:00Z"_s;
    QTest::newRow("dd/MM/yy") << u"05/01/24"_s << false << u"2024-01-05T00:00:00Z"_s;
    // The two-digit window covers a hundred years. For the context's 2026 it runs from 1946,
    // eighty years back, to 2045, nineteen years ahead; this case and the next sit on its two
    // edges.
    QTest::newRow("yy pivot start") << u"05/01/46"_s << false << u"1946-01-05T00:00:00Z"_s;
    QTest::newRow("yy pivot end") << u"05/01/45"_s << false << u"2045-01-05T00:00:00Z"_s;
    QTest::newRow("dd-MM-yyyy") << u"05-01-2024"_s << false << u"2024-01-05T00:00:00Z"_s;
    // The spaces around the date are deliberate: the tokenizer does not trim cells, so the date
    // reader has to cope with them.
    QTest::newRow("yyyy-MM-dd") << u" 2024-01-05 "_s << false << u"2024-01-05T00:00:00Z"_s;
    QTest::newRow("dd.MM.yyyy") << u"05.01.2024"_s << false << u"2024-01-05T00:00:00Z"_s;
    QTest::newRow("d MMM yyyy") << u"5 Jan 2024"_s << false << u"2024-01-05T00:00:00Z"_s;
    QTest::newRow("dd MMM yyyy, upper case")
        << u"05 JAN 2024"_s << false << u"2024-01-05T00:00:00Z"_s;
    QTest::newRow("Sep") << u"5 Sep 2024"_s << false << u"2024-09-05T00:00:00Z"_s;
    QTest::newRow("Sept") << u"5 Sept 2024"_s << false << u"2024-09-05T00:00:00Z"_s;
    QTest::newRow("internet date-time")
        << u"2024-01-05T10:00:00Z"_s << false << u"2024-01-05T10:00:00Z"_s;
    // The offset is applied, not dropped: 10:00 at one hour ahead of UTC is 09:00 UTC.
    QTest::newRow("internet date-time, offset")
        << u"2024-01-05T10:00:00+01:00"_s << false << u"2024-01-05T09:00:00Z"_s;
    // In July London is one hour ahead of UTC, so local midnight on 5 July is 23:00 UTC on the
    // 4th. A reader that took midnight in UTC would pass the winter cases and fail here.
    QTest::newRow("summer day starts at 23:00 UTC in London")
        << u"05/07/2024"_s << true << u"2024-07-04T23:00:00Z"_s;
    QTest::newRow("fraction of a second") << u"2024-01-05T10:00:00.5Z"_s << false << QString();
    QTest::newRow("month first in words") << u"Jan 5, 2024"_s << false << QString();
    // A day the month does not have is refused and not rolled over into 2 March.
    QTest::newRow("no such day") << u"31/02/2024"_s << false << QString();
    QTest::newRow("month 13") << u"05/13/2024"_s << false << QString();
    QTest::newRow("three-digit year") << u"05/01/202"_s << false << QString();
    // Two-digit years are accepted with slashes, as in 05/01/24 above, but not with dashes.
    QTest::newRow("two-digit year with dashes") << u"05-01-24"_s << false << QString();
    QTest::newRow("September in full") << u"5 September 2024"_s << false << QString();
    QTest::newRow("trailing text") << u"05/01/2024 12:00"_s << false << QString();
    QTest::newRow("empty") << u"   "_s << false << QString();
}

void TestStatementCSV::dates()
{
    QFETCH(QString, cell);
    QFETCH(bool, inLondon);
    QFETCH(QString, utcMoment);
    const std::optional<Date> date =
        StatementCSV::parseDate(cell, inLondon ? londonReading() : utcReading());
    // Cases without a date end here, before the optional is used below.
    if (utcMoment.isEmpty()) {
        QCOMPARE(date, std::nullopt);
        return;
    }
    // Stops the test when no date was read, since the next line reads through the optional and
    // that is undefined when it is empty.
    QVERIFY(date);
    QCOMPARE(date->toDateTime().toUTC().toString(Qt::ISODate), utcMoment);
}

// The column type is the optional itself, so a cell that is no amount and a cell that reads as
// zero stay distinct.
void TestStatementCSV::amounts_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<std::optional<double>>("amount");

    // Test data must have exactly the column's type. A bare std::nullopt has a type of its own and
    // would not match, hence this empty optional; likewise the numbers are written as doubles,
    // because std::optional(3) would hold an int.
    const std::optional<double> none;
    // Brackets mean a negative amount in accounting style, so (12.50) is -12.5.
    QTest::newRow("brackets") << u"(12.50)"_s << std::optional(-12.5);
    QTest::newRow("pound and space") << u"£ 12.50"_s << std::optional(12.5);
    QTest::newRow("sign before pound") << u"-£5.00"_s << std::optional(-5.0);
    QTest::newRow("thousands comma") << u"1,234.56"_s << std::optional(1234.56);
    QTest::newRow("plus sign") << u"+3"_s << std::optional(3.0);
    QTest::newRow("exponent") << u"1.5e2"_s << std::optional(150.0);
    QTest::newRow("leading point") << u".5"_s << std::optional(0.5);
    QTest::newRow("zero reads, callers skip it") << u"0.00"_s << std::optional(0.0);
    QTest::newRow("credit marker") << u"12.50 CR"_s << none;
    QTest::newRow("other currency") << u"$12.50"_s << none;
    QTest::newRow("euro") << u"€12.50"_s << none;
    QTest::newRow("infinity") << u"inf"_s << none;
    QTest::newRow("infinity spelled out") << u"-Infinity"_s << none;
    QTest::newRow("not a number") << u"nan"_s << none;
    // This and the infinity and nan cells are spellings that C-style number readers commonly
    // accept, so handing a cell straight to such a reader would let them in.
    QTest::newRow("hexadecimal") << u"0x1p3"_s << none;
    // The value is beyond the largest double, about 1.8e308, and must give no amount instead of
    // infinity.
    QTest::newRow("overflow") << u"1e400"_s << none;
    QTest::newRow("absurd") << u"2000000000"_s << none;
    // The limit of one billion is itself accepted; the case above, at twice that, is refused.
    QTest::newRow("largest accepted") << u"1000000000"_s << std::optional(1.0e9);
    QTest::newRow("sign alone") << u"-"_s << none;
    QTest::newRow("point alone") << u"."_s << none;
    QTest::newRow("pound alone") << u"£"_s << none;
    QTest::newRow("empty brackets") << u"()"_s << none;
    QTest::newRow("exponent without digits") << u"1e"_s << none;
    // U+2212 is the typographic minus sign. Only the ASCII hyphen counts as a sign, so this cell
    // gives no amount.
    QTest::newRow("unicode minus") << u"\u221212.50"_s << none;
    QTest::newRow("blank") << u"  "_s << none;
    // Short decimals are read from their digits; each reads as the nearest double all the same.
    QTest::newRow("a tenth") << u"0.1"_s << std::optional(0.1);
    QTest::newRow("half a cent below a tie") << u"1.005"_s << std::optional(1.005);
    // Every fifteen-digit whole number is below 2^53, about 9.007e15, so a double holds it
    // exactly, and one division by an exact power of ten then gives the nearest double. Sixteen
    // digits can pass that bound, which is why this case and the next stand on either side of it.
    QTest::newRow("fifteen digits") << u"123456789.012345"_s << std::optional(123456789.012345);
    QTest::newRow("sixteen digits") << u"123456789.0123456"_s << std::optional(123456789.0123456);
    QTest::newRow("fifteen digits, all fraction")
        << u"0.00000000000001"_s << std::optional(0.00000000000001);
    QTest::newRow("fifteen nines") << u"999999999.999999"_s << std::optional(999999999.999999);
    // This is the double just above the one nearest to 0.3. Cutting the digits short would read it
    // as -0.3, so the late digits have to count.
    QTest::newRow("seventeen digits")
        << u"-0.30000000000000004"_s << std::optional(-0.30000000000000004);
    // Negative zero equals zero in a comparison, so this case establishes that the cell reads as a
    // number, not which sign the zero has.
    QTest::newRow("minus zero") << u"-0.00"_s << std::optional(-0.0);
}

void TestStatementCSV::amounts()
{
    QFETCH(QString, cell);
    QFETCH(std::optional<double>, amount);
    QCOMPARE(StatementCSV::parseAmount(cell), amount);
}

void TestStatementCSV::failures_data()
{
    QTest::addColumn<QString>("csv");
    QTest::addColumn<QString>("error");

    // The wording is spelled out below because users see it: changing a message in the reader has
    // to be matched here. The cases then use the constants, so they test which error is chosen,
    // not its text.
    const QString empty = StatementCSV::emptyFileError.toString();
    const QString unreadable = StatementCSV::unreadableError.toString();
    QCOMPARE(empty, u"The file is empty."_s);
    QCOMPARE(unreadable, u"Couldn't read this statement. Export a CSV with Date, Description and "
                         u"Amount columns and try again."_s);
    QTest::newRow("nothing") << QString() << empty;
    // Several rows and cells exist here, but each holds only spaces or tabs, so the file counts as
    // empty. Any other text moves a failing file to the unreadable error.
    QTest::newRow("blank cells only") << u" , \n\t,\r\n\n"_s << empty;
    QTest::newRow("byte-order mark only") << u"\uFEFF"_s << empty;
    QTest::newRow("header as the last row") << u"Date,Description,Amount\n"_s << unreadable;
    // The lines are well formed, but zero amounts are skipped, and a statement left without a
    // single row is an error, not an empty success.
    QTest::newRow("zero amounts only")
        << u"Date,Description,Amount\n05/01/2024,A,0\n06/01/2024,B,0.00\n"_s << unreadable;
    QTest::newRow("no readable dates") << u"Jan 5, 2024,Coffee,-3.20\n"_s << unreadable;
    // Reading by position needs a third cell for the amount. These lines have two, so no row can
    // be made.
    QTest::newRow("headerless rows too short") << u"05/01/2024,Coffee\n"_s << unreadable;
    // The tokenizer returns one cell holding a line feed. That is content, unlike the bare line
    // feeds in the blank case above, so the unreadable error is expected.
    QTest::newRow("a quoted line break is not blank") << u"\"\n\""_s << unreadable;
}

void TestStatementCSV::failures()
{
    QFETCH(QString, csv);
    QFETCH(QString, error);
    const StatementCSV::Result result = StatementCSV::parse(csv, utcReading());
    // A failed parse must give the message and no rows at all, so a caller cannot pick up part of
    // a statement along with an error.
    QCOMPARE(result.error, std::optional(error));
    QVERIFY(result.rows.isEmpty());
}

void TestStatementCSV::headerSearch_data()
{
    QTest::addColumn<QString>("csv");
    QTest::addColumn<QStringList>("rows");

    // The two amounts differ so the result shows how the line was read: -9.99 means the header was
    // found and its Amount column used, -3.20 means the third cell was taken by position. It also
    // catches Local amount being mistaken for Amount.
    const QString line = u"05/01/2024,Coffee,-3.20,-9.99,100.00\n"_s;
    // Seven lines put the header on the eighth row, the last one searched. One more pushes it to
    // the ninth, and the statement is then read by position, where the preamble and the header are
    // dropped because their first cells are no dates.
    QString sevenLines;
    for (int i = 0; i < 7; ++i)
        sevenLines += u"Statement line %1\n"_s.arg(i);
    QTest::newRow("header after seven preamble lines")
        << sevenLines + u"Date,Description,Local amount,Amount,Balance\n"_s + line
        << QStringList{u"2024-01-05 | Coffee | - | -9.99 | csv|2024-01-05|coffee|-9.99"_s};
    QTest::newRow("header after eight preamble lines is not looked for")
        << sevenLines + u"One more\nDate,Description,Local amount,Amount,Balance\n"_s + line
        << QStringList{u"2024-01-05 | Coffee | - | -3.20 | csv|2024-01-05|coffee|-3.20"_s};
    QTest::newRow("transaction date before posting date")
        << u"Transaction Date,Posting Date,Description,Amount,Balance\n"
           u"05/01/2024,07/01/2024,Coffee,-3.20,10\n"_s
        << QStringList{u"2024-01-05 | Coffee | - | -3.20 | csv|2024-01-05|coffee|-3.20"_s};
    // The order of accepted names decides, not the order of columns: Transaction Date comes second
    // here and still supplies the 5th instead of the 7th.
    QTest::newRow("synonym order decides: transaction date wins over date")
        << u"Date,Transaction Date,Description,Amount\n07/01/2024,05/01/2024,Coffee,-3.20\n"_s
        << QStringList{u"2024-01-05 | Coffee | - | -3.20 | csv|2024-01-05|coffee|-3.20"_s};
    // No column is recognised as the amount, so the header is not used. Reading by position still
    // gives the row, and the header line falls out because the word Date is no date.
    QTest::newRow("transaction amount is no amount column, read by position")
        << u"Date,Description,Transaction Amount\n05/01/2024,Coffee,-3.20\n"_s
        << QStringList{u"2024-01-05 | Coffee | - | -3.20 | csv|2024-01-05|coffee|-3.20"_s};
    QTest::newRow("balance alone is no amount column")
        << u"Date,Description,Balance\n05/01/2024,Coffee,-3.20\n"_s
        << QStringList{u"2024-01-05 | Coffee | - | -3.20 | csv|2024-01-05|coffee|-3.20"_s};
    // The blank Money In is passed over and 3.20 out becomes -3.20. The 96.80 balance must not be
    // taken for the amount.
    QTest::newRow("balance with money in and out")
        << u"Date,Description,Money In,Money Out,Balance\n05/01/2024,Coffee,,3.20,96.80\n"_s
        << QStringList{u"2024-01-05 | Coffee | - | -3.20 | csv|2024-01-05|coffee|-3.20"_s};
    QTest::newRow("value column")
        << u"Date,Memo,Value\n05/01/2024,Coffee,-3.20\n"_s
        << QStringList{u"2024-01-05 | Coffee | - | -3.20 | csv|2024-01-05|coffee|-3.20"_s};
    // One column matches both roles. It goes to the description and is not used a second time, so
    // the merchant is none.
    QTest::newRow("description and merchant in one cell")
        << u"Date,Merchant description,Amount\n05/01/2024,Coffee,-3.20\n"_s
        << QStringList{u"2024-01-05 | Coffee | - | -3.20 | csv|2024-01-05|coffee|-3.20"_s};
    // The fallback runs from description to merchant to the fixed word Transaction. The key uses
    // the text finally chosen, and a blank merchant cell counts as no merchant, not as an empty
    // name.
    QTest::newRow("blank description falls back to merchant, then Transaction")
        << u"Date,Description,Merchant,Amount\n05/01/2024,,Pret,-3.20\n06/01/2024,,,-1.00\n"_s
        << QStringList{
               u"2024-01-05 | Pret | Pret | -3.20 | csv|2024-01-05|pret|-3.20"_s,
               u"2024-01-06 | Transaction | - | -1.00 | csv|2024-01-06|transaction|-1.00"_s};
    // Account Name stands first and also contains the word Name, so this checks that the search
    // passes it over and goes on to the real Name column.
    QTest::newRow("a name after the account's name is the merchant")
        << u"Date,Description,Account Name,Name,Amount\n05/01/2024,CARD 1234,SMITH J,Pret,-3.20\n"_s
        << QStringList{u"2024-01-05 | CARD 1234 | Pret | -3.20 | csv|2024-01-05|card 1234|-3.20"_s};
    QTest::newRow("the account's name alone stands for the description, not the merchant")
        << u"Date,Account Name,Amount\n05/01/2024,SMITH J,-3.20\n"_s
        << QStringList{u"2024-01-05 | SMITH J | - | -3.20 | csv|2024-01-05|smith j|-3.20"_s};
    QTest::newRow("merchant category is no merchant")
        << u"Date,Description,Merchant Category,Amount\n05/01/2024,PRET 12,Eating out,-3.20\n"_s
        << QStringList{u"2024-01-05 | PRET 12 | - | -3.20 | csv|2024-01-05|pret 12|-3.20"_s};
    // Neither line needs a rule of its own: Date and Total are not readable dates, and a line
    // without a date is skipped.
    QTest::newRow("repeated header and footer rows skipped")
        << u"Date,Description,Amount\n05/01/2024,Coffee,-3.20\nDate,Description,Amount\n"
           u"Total,,-3.20\n"_s
        << QStringList{u"2024-01-05 | Coffee | - | -3.20 | csv|2024-01-05|coffee|-3.20"_s};
    // A line may end before the columns the header promises. Missing cells read as blank, so the
    // first two lines have no amount and are dropped, while the complete one is kept.
    QTest::newRow("short rows under a header")
        << u"Date,Description,Amount\n05/01/2024\n05/01/2024,Coffee\n05/01/2024,Coffee,-3.20\n"_s
        << QStringList{u"2024-01-05 | Coffee | - | -3.20 | csv|2024-01-05|coffee|-3.20"_s};
}

void TestStatementCSV::headerSearch()
{
    QFETCH(QString, csv);
    QFETCH(QStringList, rows);
    const StatementCSV::Result result = StatementCSV::parse(csv, utcReading());
    QCOMPARE(result.error, std::nullopt);
    QCOMPARE(describeRows(result, QTimeZone::utc()), rows);
}

// A statement remembers the days it has read: an impossible date read first must not hide
// the real day read after it, nor be taken for it when read second.
void TestStatementCSV::impossibleDatesStayApartFromRealOnes_data()
{
    QTest::addColumn<QString>("impossible");
    QTest::addColumn<QString>("real");
    QTest::addColumn<bool>("impossibleFirst");
    QTest::addColumn<QString>("row");

    const QString february = u"2024-02-01 | Real | - | -2.00 | csv|2024-02-01|real|-2.00"_s;
    const QString september = u"2024-09-12 | Real | - | -2.00 | csv|2024-09-12|real|-2.00"_s;
    // The pairs are chosen to collide if days are remembered as packed numbers. With 32 days to a
    // month, 33 January is 1*32+33 = 65, and 1 February is 2*32+1 = 65.
    QTest::newRow("day 33 first") << u"33/01/2024"_s << u"01/02/2024"_s << true << february;
    QTest::newRow("day 33 second") << u"33/01/2024"_s << u"01/02/2024"_s << false << february;
    // The same idea for months: read day first, this is month 25 of 2023. With 16 months to a
    // year, 2023*16+25 and 2024*16+9 are both 32393, so it would be taken for September 2024.
    QTest::newRow("month 25 first") << u"12/25/2023"_s << u"12/09/2024"_s << true << september;
    QTest::newRow("month 25 second") << u"12/25/2023"_s << u"12/09/2024"_s << false << september;
}

void TestStatementCSV::impossibleDatesStayApartFromRealOnes()
{
    QFETCH(QString, impossible);
    QFETCH(QString, real);
    QFETCH(bool, impossibleFirst);
    QFETCH(QString, row);
    // The impossible line has its own text and amount, so if it came through under the real day,
    // the extra row would be easy to recognise.
    const QString impossibleLine = impossible + u",Impossible,-1.00\n"_s;
    const QString realLine = real + u",Real,-2.00\n"_s;
    const QString csv = u"Date,Description,Amount\n"_s
                        + (impossibleFirst ? impossibleLine + realLine : realLine + impossibleLine);
    const StatementCSV::Result result = StatementCSV::parse(csv, utcReading());
    QCOMPARE(result.error, std::nullopt);
    QCOMPARE(describeRows(result, QTimeZone::utc()), QStringList{row});
}

// Two equal purchases on one day are both genuine, so the second and later ones get #2, #3 and so
// on. The count is made on the finished key: the first line has a double space, yet it still
// counts as the same text. The next day starts again without a number.
void TestStatementCSV::repeatedLinesGetNumberedKeys()
{
    const QString csv =
        u"Date,Description,Amount\n05/01/2024,TESCO  STORES 1234,-12.50\n"
        u"05/01/2024,TESCO STORES 1234,-12.50\n05/01/2024,TESCO STORES 1234,-12.50\n"
        u"06/01/2024,TESCO STORES 1234,-12.50\n"_s;
    const StatementCSV::Result first = StatementCSV::parse(csv, utcReading());
    QStringList keys;
    for (const StatementCSV::Row& row : first.rows)
        keys << row.key;
    QCOMPARE(keys, (QStringList{u"csv|2024-01-05|tesco stores 1234|-12.50"_s,
                                u"csv|2024-01-05|tesco stores 1234|-12.50#2"_s,
                                u"csv|2024-01-05|tesco stores 1234|-12.50#3"_s,
                                u"csv|2024-01-06|tesco stores 1234|-12.50"_s}));
    // The same file again gives the same keys, so a second import inserts nothing.
    QCOMPARE(StatementCSV::parse(csv, utcReading()).rows, first.rows);
}

void TestStatementCSV::keysIgnoreTheLocale()
{
    // The amount has thousands and a fraction, so a locale's grouping mark, decimal comma or own
    // digits would each show in the key. German formatting, for example, would give -1.234,50.
    const QString csv = u"Date,Description,Amount\n05/01/2024,Coffee,-1234.5\n"_s;
    const QString expected = u"csv|2024-01-05|coffee|-1234.50"_s;
    // A default-constructed QLocale copies the current default, so it has to be made before the
    // loop changes it. The default belongs to the whole process and is put back at the end, so the
    // tests that follow do not inherit the last one.
    const QLocale before;
    for (const char* name : {"ar_SA", "th_TH", "de_DE", "fa_IR"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        const StatementCSV::Result result = StatementCSV::parse(csv, utcReading());
        // Checked first because first() must not be called on an empty list.
        QCOMPARE(result.rows.size(), 1);
        QCOMPARE(result.rows.first().key, expected);
    }
    QLocale::setDefault(before);
}

void TestStatementCSV::lineEndingsAndByteOrderMarkDoNotMatter()
{
    const QString lf = u"Date,Description,Amount\n05/01/2024,\"Coffee,\nwith cake\",-3.20\n"
                       u"06/01/2024,Tea,-2.10\n"_s;
    QString crlf = lf;
    // This also changes the line break inside the quoted description, which is why that
    // description differs between the two parses while the second row is the same.
    crlf.replace(u"\n"_s, u"\r\n"_s);
    const StatementCSV::Result plain = StatementCSV::parse(lf, utcReading());
    QCOMPARE(plain.rows.size(), 2);
    QCOMPARE(plain.rows.at(0).description, u"Coffee,\nwith cake"_s);
    const StatementCSV::Result windows = StatementCSV::parse(crlf, utcReading());
    QCOMPARE(windows.rows.size(), 2);
    // Inside quotes the carriage return stays; everything else reads alike.
    QCOMPARE(windows.rows.at(0).description, u"Coffee,\r\nwith cake"_s);
    QCOMPARE(windows.rows.at(1), plain.rows.at(1));
    // A byte-order mark before the header would otherwise hide the date column.
    const StatementCSV::Result marked =
        StatementCSV::parse(QString(u"\uFEFF"_s + lf), utcReading());
    QCOMPARE(marked.rows, plain.rows);
}

// Each line's counterparty, description and key are its own, whether the statement repeats
// its counterparties or names a new one on every line, and whether a date is a day or a
// moment with an offset.
void TestStatementCSV::linesKeepTheirOwnTexts()
{
    // With 900 lines and changing patterns of repetition, a text reused from another line would
    // show up, whether it came from an earlier name or from the line before.
    QString csv = u"Date,Counter Party,Reference,Amount\n"_s;
    QStringList merchants;
    for (int i = 0; i < 900; ++i) {
        // Three hundred new names, then a few again and again, then new names once more.
        const int name = i < 300 ? i : i < 600 ? i % 7 : i;
        merchants << u"Shop %1"_s.arg(name);
        // Each third line carries a moment: 23:30 at two hours behind UTC is 01:30 UTC on the 6th,
        // so its key must not simply copy the day written in the cell. The other lines use days 01
        // to 28, all valid in January.
        const QString date = i % 3 == 0 ? u"2024-01-05T23:30:00-02:00"_s
                                        : u"%1/01/2024"_s.arg(1 + i % 28, 2, 10, QChar(u'0'));
        // Every line has its own reference and amount, so no two keys are equal and none gets a
        // number at its end. Quarters are exact in binary, so i + 1.25 is exactly the written
        // amount.
        csv += date + u",\"Shop "_s + QString::number(name) + u"\",REF "_s + QString::number(i)
               + u',' + QString::number(i + 1) + u".25\n"_s;
    }
    const StatementCSV::Context context = utcReading();
    const StatementCSV::Result result = StatementCSV::parse(csv, context);
    QCOMPARE(result.rows.size(), 900);
    for (int i = 0; i < 900; ++i) {
        const StatementCSV::Row& row = result.rows.at(i);
        QCOMPARE(row.merchant, std::optional(merchants.at(i)));
        QCOMPARE(row.description, u"REF "_s + QString::number(i));
        QCOMPARE(row.amount, i + 1.25);
        // The key is rebuilt from the row's own fields, in the same zone the statement was read
        // in, since the zone decides which day a moment belongs to.
        QCOMPARE(row.key,
                 StatementCSV::keyFor(row.date, row.description, row.amount, context.zone));
    }
}

// The class is declared in this source file, so the moc output is included below; without it the
// class's meta-object would be undefined at link time.
WORKLOOM_TEST_APPLESS_MAIN(TestStatementCSV)
#include "tst_statementcsv.moc"
