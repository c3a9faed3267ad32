// Generated: random invoices, payments, statement lines, ties, unties, ignores, deletes and
// statement reads that fail, from fixed seeds. An oracle keeps the records as a bookkeeper
// would and sums them itself, in pence; after every step each screen's money figure equals
// the oracle's, or the screen says that the statement lines are missing.
#include "../money/MoneyFixtureStores.h"
#include "../money/MoneyTestData.h"
#include "TestMain.h"
#include "classic/ClassicFinanceModel.h"
#include "classic/ClassicText.h"
#include "dashboard/DashboardCore.h"
#include "dashboard/DashboardModel.h"
#include "money/MoneyFormat.h"
#include "money/MoneyModel.h"
#include "stores/CalendarEventStore.h"
#include "stores/DocumentStore.h"
#include "stores/MoneyAuditLog.h"
#include "stores/MoneyFigures.h"
#include "stores/TaskStore.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <map>

using namespace Qt::StringLiterals;
using namespace MoneyTestData;

namespace {

using S = Invoice::InvoiceStatus;

qint64 pence(double pounds)
{
    // Rounding to the nearest penny matters because pounds held as a double can fall just short:
    // 0.29 * 100.0 gives 28.999999999999996, which a plain cast would cut to 28 and llround turns
    // into 29.
    return qint64(std::llround(pounds * 100.0));
}

// The records as the oracle keeps them.
struct Book
{
    // A bill has a paidDay exactly while its status is paid: a new paid invoice and a tie set both
    // together, and an untie clears both together.
    struct Bill
    {
        QUuid id;
        qint64 pence = 0;
        S status = S::sent;
        QDate date;
        std::optional<QDate> paidDay;
        QUuid client;
    };
    // The invoice and before fields mean something only while the line is tied. They are left as
    // they were when the line is put back or its invoice is deleted, so check the state before
    // reading them.
    struct Line
    {
        QUuid id;
        qint64 pence = 0;
        QDate day;
        enum class Is
        {
            waiting,
            tied,
            otherIncome,
            ignored
        } is = Is::waiting;
        QUuid invoice;
        // The invoice's status before the tie, put back by an untie.
        S before = S::sent;
    };
    std::map<QUuid, Bill> bills;
    std::map<QUuid, Line> lines;
    // While this is true the lines map still holds every line although the bank shows none, so
    // steps that would change a line on the bank or delete an invoice are held back until the read
    // succeeds.
    bool linesMissing = false;

    // The UK tax year starts on 6 April and is named here by the year it starts in: 5 April 2025
    // gives 2024, 6 April 2025 gives 2025, and 10 March 2026 gives 2025.
    static int taxYearOf(QDate d) { return d >= QDate(d.year(), 4, 6) ? d.year() : d.year() - 1; }

    // Money in: each paid invoice on the day it was paid, each line booked as other income
    // on its day. A tied line is the invoice's payment and is not counted again.
    template <typename Keep>
    qint64 income(Keep keep, bool withLines) const
    {
        // A tied line adds nothing even when its amount differs from the invoice's. An invoice of
        // 5000 pence tied to a line of 300 counts as 5000, on the day it was paid, not the day it
        // was issued.
        qint64 total = 0;
        for (const auto& [id, bill] : bills) {
            if (bill.status == S::paid && keep(bill.paidDay.value_or(bill.date)))
                total += bill.pence;
        }
        for (const auto& [id, line] : lines) {
            if (withLines && line.is == Line::Is::otherIncome && keep(line.day))
                total += line.pence;
        }
        return total;
    }
    // Sent and overdue bills are owed, and drafts only on request. With 2000 sent, 1500 in draft
    // and 900 paid, the result is 3500 and a count of 2 with drafts, or 2000 and a count of 1
    // without.
    qint64 owed(bool withDrafts, int* count) const
    {
        qint64 total = 0;
        *count = 0;
        for (const auto& [id, bill] : bills) {
            if (bill.status == S::paid || (!withDrafts && bill.status == S::draft))
                continue;
            total += bill.pence;
            ++*count;
        }
        return total;
    }
};

} // namespace

// Each seed is a data row that builds its stores and screens once and then takes 120 steps. A step
// makes the same change in the Book and in the app's stores or bank, then compares the two, so an
// operation added here has to change both sides.
class TestMoneyOracle : public QObject
{
    Q_OBJECT

private slots:
    void everyFigureIsTheRecords_data()
    {
        // The column type must be the very type QFETCH names below, or Qt Test stops the test when
        // it fetches the value.
        QTest::addColumn<quint32>("seed");
        for (const quint32 seed : {87u, 188u, 2024u, 31337u, 99991u})
            QTest::addRow("seed %u", seed) << seed;
    }

    void everyFigureIsTheRecords()
    {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        SectionFixture f;
        // The day is fixed so that "this month" and "this tax year" do not move with the day the
        // test runs; it lies in the tax year that began on 6 April 2025.
        const Date now = at(2026, 3, 10);
        const QDate today(2026, 3, 10);
        f.clock().set(now);
        MoneyAuditLog audit(f.path(u"audit"_s), f.clock());
        FixedStatementSource bank;
        bank.setLines({});
        // Money is given the bank itself, while the Dashboard and Classic finance are given the
        // shared cache, so both routes to the statement lines are held against one oracle. Locals
        // are destroyed in reverse order, so the models go before the stores, log and bank they
        // refer to.
        MoneyModel money(MoneyTestData::sectionStores(f, audit), &bank);
        money.setCalendar(ukCalendar());
        // The shell's one cache, fed from the same lines, as the window feeds it.
        MoneyFiguresCache figures(f.store<InvoiceStore>(), f.store<ExpenseStore>());
        const auto feed = [&] {
            // The loaded flag goes with the lines because an empty list alone cannot tell a
            // statement with no payments from one that could not be read.
            figures.setStatementLines(bank.statementLines(), bank.isLoaded());
        };
        QObject::connect(&bank, &MoneyStatementSource::linesChanged, &figures, feed);
        DashboardModel dashboard(f.store<TaskStore>(), f.store<InvoiceStore>(),
                                 f.store<ClientStore>(), f.store<CalendarEventStore>(),
                                 f.store<DocumentStore>(), f.store<SettingsStore>(), figures,
                                 f.clock(), [](bool) { return Dashboard::StreakCounts{}; });
        dashboard.setTimeZone(london());
        ClassicFinanceModel classic(ClassicFinanceModel::Stores{
            f.store<InvoiceStore>(), f.store<ExpenseStore>(), f.store<SettingsStore>(), f.router(),
            audit, f.preferences(), f.clock(), figures});
        classic.setCalendar(ukCalendar());
        classic.setMoneyRange(MacMoneyRange::allTime);
        InvoiceStore& invoices = f.store<InvoiceStore>();

        Book book;
        const QList<QUuid> clients{QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid()};
        // The lines a failed read leaves out, kept to come back when the read succeeds.
        QList<MoneyStatementLine> held;
        const auto dayIn = [&](int daysBack) {
            // bounded leaves out its upper end, so the day runs from today back to daysBack - 1
            // days ago and is never in the future.
            return today.addDays(-random.bounded(daysBack));
        };
        const auto noon = [](QDate d) {
            return at(d.year(), d.month(), d.day());
        };
        // The first call for an id adds the invoice. Later calls change only status and paidAt on
        // the stored copy, so the other fields stay as the store holds them.
        const auto storeBill = [&](const Book::Bill& bill) {
            Invoice in = invoice(double(bill.pence) / 100.0, bill.status, noon(bill.date),
                                 bill.paidDay ? std::optional(noon(*bill.paidDay)) : std::nullopt,
                                 u"Client"_s, bill.client);
            in.id = bill.id;
            if (invoices.invoice(bill.id)) {
                Invoice stored = *invoices.invoice(bill.id);
                stored.status = bill.status;
                stored.paidAt = in.paidAt;
                QVERIFY(invoices.updateInvoice(stored));
            } else {
                QVERIFY(invoices.addInvoice(in));
            }
        };
        // The map must not be empty. Bills are safe to pick from because an empty Book takes the
        // first branch of the step, and the branch that picks a line checks for one first.
        const auto pick = [&](auto& map) {
            auto it = map.begin();
            std::advance(it, random.bounded(int(map.size())));
            return it;
        };
        // The line is built with no status or income kind set, so the same helper serves for a new
        // line and for returning a handled one to waiting.
        const auto lineOf = [&](const Book::Line& l) {
            MoneyStatementLine line;
            line.id = l.id;
            line.date = noon(l.day);
            line.descriptionText = u"REF"_s;
            line.amount = double(l.pence) / 100.0;
            return line;
        };

        for (int step = 0; step < 120; ++step) {
            // The ranges give each operation its share, but a failed guard falls through to the
            // next branch. With no lines yet, 40 to 71 deletes an invoice; while lines are
            // missing, anything from 40 up brings them back; otherwise 92 to 99 changes nothing
            // and the figures are simply checked again.
            const int op = int(random.bounded(100));
            if (op < 22 || book.bills.empty()) {
                // An invoice of the last five years, paid or not.
                Book::Bill bill;
                bill.id = QUuid::createUuid();
                // Amounts run from 1000 to 400999 pence, £10.00 to £4,009.99.
                bill.pence = 1000 + random.bounded(400000);
                bill.date = dayIn(5 * 365);
                bill.client = clients.at(random.bounded(int(clients.size())));
                const int kind = int(random.bounded(4));
                bill.status = kind == 0   ? S::paid
                              : kind == 1 ? S::sent
                              : kind == 2 ? S::overdue
                                          : S::draft;
                // The cap keeps a payment out of the future: an invoice of 1 March 2026 with a
                // draw of 30 would be paid on 31 March, and becomes 10 March.
                if (bill.status == S::paid)
                    bill.paidDay = std::min(today, bill.date.addDays(random.bounded(60)));
                book.bills[bill.id] = bill;
                storeBill(bill);
            } else if (op < 40) {
                // A statement line: a payment of an invoice's amount, or other money in.
                Book::Line l;
                l.id = QUuid::createUuid();
                const auto bill = pick(book.bills);
                // About half the lines repeat an existing invoice's amount to the penny; the rest
                // are 100 to 50099 pence. The day is drawn on its own, so a line may be older than
                // the invoice it is later tied to.
                l.pence = random.bounded(2) ? bill->second.pence : 100 + random.bounded(50000);
                l.day = dayIn(5 * 365);
                book.lines[l.id] = l;
                // A line that arrives during a failed read waits in held, so the bank stays empty
                // and the line appears with the others when the read succeeds.
                if (book.linesMissing) {
                    held.append(lineOf(l));
                } else {
                    QList<MoneyStatementLine> lines = bank.statementLines();
                    lines.append(lineOf(l));
                    bank.setLines(lines);
                }
            } else if (op < 72 && !book.lines.empty() && !book.linesMissing) {
                // A waiting line is tied, booked as other income or ignored; a handled one
                // is put back.
                auto it = pick(book.lines);
                Book::Line& l = it->second;
                if (l.is == Book::Line::Is::waiting) {
                    // A tied invoice is never offered again.
                    QList<QUuid> free;
                    // Invoices already paid are offered too, as long as no line is tied to them;
                    // tying one leaves its own paid day alone.
                    for (const auto& [id, bill] : book.bills) {
                        if (std::none_of(book.lines.begin(), book.lines.end(), [&](const auto& o) {
                                return o.second.is == Book::Line::Is::tied
                                       && o.second.invoice == id;
                            }))
                            free.append(id);
                    }
                    int choice = int(random.bounded(3));
                    // With no free invoice the line becomes other income, which also keeps the
                    // draw below from an empty list.
                    if (choice == 0 && free.isEmpty())
                        choice = 1;
                    if (choice == 0) {
                        auto bill = book.bills.find(free.at(random.bounded(int(free.size()))));
                        l.is = Book::Line::Is::tied;
                        l.invoice = bill->first;
                        // Saved before the status changes below; taken afterwards it would read
                        // paid, and an untie would leave the invoice paid.
                        l.before = bill->second.status;
                        // The tie pays an unpaid invoice, on the line's day.
                        if (bill->second.status != S::paid) {
                            bill->second.status = S::paid;
                            bill->second.paidDay = l.day;
                            storeBill(bill->second);
                        }
                        bank.tie(l.id, l.invoice);
                    } else {
                        l.is = choice == 1 ? Book::Line::Is::otherIncome : Book::Line::Is::ignored;
                        QList<MoneyStatementLine> lines = bank.statementLines();
                        for (MoneyStatementLine& line : lines) {
                            if (line.id == l.id) {
                                line.status = choice == 1 ? MoneyStatementLine::Status::reconciled
                                                          : MoneyStatementLine::Status::ignored;
                                line.incomeKind = choice == 1
                                                      ? std::optional(u"other_business_income"_s)
                                                      : std::nullopt;
                            }
                        }
                        bank.setLines(lines);
                    }
                } else {
                    // An invoice that was paid before the tie keeps its status and day. The count
                    // check comes first because operator[] would add a blank bill for an unknown
                    // id.
                    if (l.is == Book::Line::Is::tied && book.bills.count(l.invoice)
                        && l.before != S::paid) {
                        Book::Bill& bill = book.bills[l.invoice];
                        bill.status = l.before;
                        bill.paidDay.reset();
                        storeBill(bill);
                    }
                    l.is = Book::Line::Is::waiting;
                    QList<MoneyStatementLine> lines;
                    for (MoneyStatementLine line : bank.statementLines()) {
                        if (line.id == l.id)
                            line = lineOf(l);
                        lines.append(line);
                    }
                    // Untied: the line's tie goes with its booking.
                    bank.setLines(lines);
                }
            } else if (op < 84 && !book.linesMissing) {
                // An invoice deleted from its detail sheet; a tied payment stays as other income.
                auto bill = pick(book.bills);
                // Deleting an invoice of 5000 pence tied to a line of 300 takes 5000 out of income
                // and puts 300 in, on the line's day. The lines are changed while the iterator is
                // still valid, and the bill is erased last.
                for (auto& [id, l] : book.lines) {
                    if (l.is == Book::Line::Is::tied && l.invoice == bill->first)
                        l.is = Book::Line::Is::otherIncome;
                }
                const std::optional<Invoice> stored = invoices.invoice(bill->first);
                QVERIFY(stored);
                // Waits for the coroutine to finish, so the figures below are read after the
                // deletion and not during it.
                QCoro::waitFor(money.deleteInvoiceKeepingPayment(*stored));
                book.bills.erase(bill);
            } else if (op < 92 && !book.linesMissing) {
                // The statement cannot be read: its lines are missing until it can.
                held = bank.statementLines();
                book.linesMissing = true;
                bank.setLines({});
                bank.setLoaded(false);
            } else if (book.linesMissing) {
                book.linesMissing = false;
                bank.setLines(held);
                bank.setLoaded(true);
                held.clear();
            }
            // A QVERIFY that fails inside a lambda returns from that lambda only, so the loop has
            // to ask whether the test has failed and stop itself.
            if (QTest::currentTestFailed())
                return;

            // The oracle's figures.
            const auto always = [](QDate) {
                return true;
            };
            const int year = Book::taxYearOf(today);
            const auto thisTaxYear = [&](QDate d) {
                return Book::taxYearOf(d) == year;
            };
            const auto thisMonth = [&](QDate d) {
                return d.year() == today.year() && d.month() == today.month();
            };
            const bool missing = book.linesMissing;
            const qint64 allTime = book.income(always, true);
            const qint64 yearIncome = book.income(thisTaxYear, true);
            int unpaidCount = 0;
            int awaitingCount = 0;
            const qint64 unpaid = book.owed(true, &unpaidCount);
            const qint64 awaiting = book.owed(false, &awaitingCount);
            const QString where = u"seed %1 step %2"_s.arg(seed).arg(step);
            const auto agrees = [&](double shown, qint64 expected, bool saysMissing,
                                    const char* what) {
                // With lines missing only the notice is checked, since the oracle still counts the
                // lines that the screen cannot see.
                if (missing) {
                    QVERIFY2(saysMissing, qPrintable(where + u": "_s + QString::fromLatin1(what)
                                                     + u" does not say lines are missing"_s));
                    return;
                }
                QVERIFY2(pence(shown) == expected,
                         qPrintable(where + u": "_s + QString::fromLatin1(what) + u" shows "_s
                                    + QString::number(shown, 'f', 2) + u", the records "_s
                                    + QString::number(double(expected) / 100.0, 'f', 2)));
            };

            // Money: Overview, Tax and the exports.
            money.setTaxYearStart(year);
            const bool moneySays = money.statementIncomeMissing();
            // Compared both ways, so a notice shown while the lines are present fails as well.
            QCOMPARE(moneySays, missing);
            agrees(money.received(), allTime, moneySays, "Money's received");
            agrees(money.yearFigures().income, yearIncome, moneySays, "Tax's income");
            agrees(money.taxSummary().yearIncome, yearIncome,
                   money.taxSummary().warning.has_value(), "the tax summary PDF");
            // Row 0 is skipped, rows 1 to 4 are the quarters and the third field is their income.
            // A field that is not a number reads as 0 and shows up as a shortfall.
            const QStringList csv = money.quartersCsv().split(u'\n');
            double quarters = 0;
            for (const QString& row : csv.mid(1, 4))
                quarters += row.section(u',', 2, 2).toDouble();
            agrees(quarters, yearIncome,
                   csv.constLast().contains(LedgerExport::statementIncomeMissingNote()),
                   "the quarterly CSV");
            // Dashboard: revenue this tax year, this month, what is pending and overdue.
            const DashboardFigures& d = dashboard.figures();
            QCOMPARE(d.statementIncomeMissing, missing);
            if (!missing) {
                // The Dashboard gives text, so the oracle's sum goes through the same formatter
                // and the comparison is of what is displayed.
                QCOMPARE(d.revenue, Dashboard::formatShort(double(yearIncome) / 100.0, u"£"_s));
                QCOMPARE(
                    d.moneyThisMonth,
                    Dashboard::formatShort(double(book.income(thisMonth, true)) / 100.0, u"£"_s));
            }
            // Checked even while lines are missing, because what is owed comes from the invoices
            // alone. Drafts count as pending here but not in Classic finance's outstanding total
            // below.
            QCOMPARE(d.moneyPending, Dashboard::formatAmount(double(unpaid) / 100.0, u"£"_s));
            QCOMPARE(d.pendingLabel, u"pending · %1 invoice%2"_s.arg(unpaidCount)
                                         .arg(unpaidCount == 1 ? u""_s : u"s"_s));
            // The goal's progress, as the command centre and its toast read it.
            agrees(figures.figures().totalIncome(), allTime, figures.statementIncomeMissing(),
                   "the goal's received");
            // Classic finance, over all time.
            agrees(classic.received(), allTime, classic.statementIncomeMissing(),
                   "Classic finance's received");
            QCOMPARE(pence(classic.outstandingTotal()), awaiting);
            QCOMPARE(classic.outstandingSummary(), ClassicText::outstandingSummary(awaitingCount));
            if (QTest::currentTestFailed())
                return;
        }
    }
};

WORKLOOM_TEST_MAIN(TestMoneyOracle)
#include "tst_moneyoracle.moc"
