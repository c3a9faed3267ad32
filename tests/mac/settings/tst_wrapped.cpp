/*
 * Checks the year in review on two levels. The slide tests build WrappedStats directly from short
 * lists and compare the slide kinds and texts, with no window involved. The tests of the show, the
 * share card and the screenshots fill the fixture's stores, open the view on them and drive it by
 * clicks and calls. A fresh fixture, made in init(), supplies the stores and the clock that fixes
 * the year under review, 2026 for the dates used here, so stats() and view() depend on init()
 * having run.
 */
#include "TestMain.h"

#include "ScriptedDialogService.h"
#include "SettingsTestSupport.h"
#include "models/Date.h"
#include "settings/MacWrappedView.h"
#include "settings/SettingsText.h"
#include "ui/SturdyButton.h"

#include <QLabel>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace SettingsTest;
using WrappedSlides::Kind;

namespace {

// Noon in the system's own time zone is twelve hours from either midnight, so small shifts cannot
// move a record into the next day, month or year.
Date day(int year, int month, int dayOfMonth)
{
    return Date::fromDateTime(
        QDateTime(QDate(year, month, dayOfMonth), QTime(12, 0), QTimeZone::systemTimeZone()));
}

// One line item carries the whole amount, so the invoice total is the number passed in. A new id
// each time keeps two invoices for one client apart.
Invoice paid(const QString& client, double amount, Date date)
{
    Invoice i;
    i.id = QUuid::createUuid();
    i.clientName = client;
    InvoiceLineItem line;
    line.id = QUuid::createUuid();
    line.description = u"Work"_s;
    line.amount = amount;
    i.lineItems = {line};
    i.status = Invoice::InvoiceStatus::paid;
    // Decides the year: with a date in 2025 the invoice is left out of the 2026 figures, which
    // workWithoutMoney() relies on.
    i.date = date;
    return i;
}

FreelanceTask done(Date when)
{
    FreelanceTask t;
    t.id = QUuid::createUuid();
    t.title = u"Task"_s;
    t.isCompleted = true;
    t.completedAt = when;
    return t;
}

StudioDocument document(Date created)
{
    StudioDocument d;
    d.id = QUuid::createUuid();
    d.title = u"Notes"_s;
    // Both dates are the same, so the month a document counts for does not depend on which one is
    // read.
    d.createdAt = created;
    d.updatedAt = created;
    return d;
}

Expense expense(double amount, Date date)
{
    Expense e;
    e.id = QUuid::createUuid();
    e.title = u"Software"_s;
    e.amount = amount;
    e.date = date;
    e.isBusinessExpense = true;
    return e;
}

// Keeps the order of the elements, which the tests rely on: they take the heading at 0, the main
// figure or line at 1 and the closing line with last().
QStringList texts(const WrappedSlides::Slide& slide)
{
    QStringList out;
    for (const auto& element : slide.elements)
        out.append(element.text);
    return out;
}

} // namespace

// The year in review: which slides a year's figures give and what they say, moving through
// them, and the share card written as a 1080 by 1350 PNG where the user chooses.
class TestWrapped : public QObject
{
    Q_OBJECT

    std::unique_ptr<SectionFixture> f;
    ScriptedDialogService dialogs;
    // The longest run of days that view() reports to the window. The lambda there reads it when
    // called, so it has to be set before the figures are worked out.
    int longest = 0;
    int closed = 0;
    // Fixed, so that £1,000,002 and the month names come out the same on a machine with another
    // locale.
    const QLocale uk{QLocale::English, QLocale::UnitedKingdom};

    WrappedStats stats(const QList<Invoice>& invoices, const QList<FreelanceTask>& tasks = {},
                       const QList<Expense>& expenses = {},
                       const QList<StudioDocument>& documents = {}, int run = 0)
    {
        return WrappedStats(invoices, tasks, expenses, documents, run, f->clock());
    }
    std::unique_ptr<MacWrappedView> view()
    {
        auto v = std::make_unique<MacWrappedView>(
            WrappedServices{f->store<InvoiceStore>(), f->store<TaskStore>(),
                            f->store<DocumentStore>(), f->store<ExpenseStore>(),
                            f->store<SettingsStore>(), [this] { return longest; }, dialogs,
                            f->clock()},
            [this] { ++closed; });
        v->resize(1100, 750);
        v->show();
        // Gives the view a turn of the event loop after showing; movingThroughTheShow() expects
        // stats() to be there right afterwards.
        QCoreApplication::processEvents();
        return v;
    }
    // Gives each of the eight slide kinds its reason to appear: invoices for money, months and
    // client, a task for output, the run of 12 for streak and an expense for costs, besides intro
    // and closer. Callers fill the stores before opening the view.
    void fillYear()
    {
        auto& invoices = f->store<InvoiceStore>();
        QVERIFY(invoices.addInvoice(paid(u"Northwind Studio"_s, 1200, day(2026, 2, 3))));
        QVERIFY(invoices.addInvoice(paid(u"Blue Heron"_s, 800, day(2026, 3, 1))));
        f->store<TaskStore>().addTask(done(day(2026, 3, 2)));
        QVERIFY(f->store<ExpenseStore>().addExpense(expense(49.5, day(2026, 1, 10))));
        longest = 12;
    }

private slots:
    void init()
    {
        f = std::make_unique<SectionFixture>();
        longest = 0;
        closed = 0;
        dialogs.clear();
    }
    void cleanup() { f.reset(); }

    void quietYearHasTwoSlides()
    {
        // A run of 1 day is too short for a streak slide, while the run of 2 in workWithoutMoney()
        // gives one.
        const WrappedStats s = stats({}, {}, {}, {}, 1);
        QCOMPARE(WrappedSlides::kinds(&s), (QList<Kind>{Kind::intro, Kind::closer}));
        QCOMPARE(texts(WrappedSlides::slide(Kind::intro, s, u"£"_s, uk)).last(),
                 u"Nothing to wrap yet. The story starts with your first paid invoice."_s);
        QVERIFY(!WrappedSlides::slide(Kind::closer, s, u"£"_s, uk).offersShareCard);
        // Before the figures exist only the intro stands.
        QCOMPARE(WrappedSlides::kinds(nullptr), QList<Kind>{Kind::intro});
    }

    void workWithoutMoney()
    {
        // A paid invoice of last year does not count.
        const WrappedStats s =
            stats({paid(u"Old"_s, 500, day(2025, 12, 30))}, {done(day(2026, 2, 1))}, {},
                  {document(day(2026, 1, 5)), document(day(2026, 2, 5))}, 2);
        QCOMPARE(WrappedSlides::kinds(&s),
                 (QList<Kind>{Kind::intro, Kind::output, Kind::streak, Kind::closer}));
        QCOMPARE(texts(WrappedSlides::slide(Kind::intro, s, u"£"_s, uk)).last(),
                 u"Here's what running your own show actually looks like."_s);
        // February holds the task and one document, January one document, so February leads by 2
        // to 1.
        QCOMPARE(texts(WrappedSlides::slide(Kind::output, s, u"£"_s, uk)),
                 (QStringList{u"The work itself"_s, u"1"_s, u"tasks done, 2 documents written"_s,
                              u"February was your busiest month"_s}));
        QCOMPARE(texts(WrappedSlides::slide(Kind::streak, s, u"£"_s, uk)).at(1), u"2 days"_s);
        // One finished task is enough for a share card; the documents alone, below, are not.
        QVERIFY(WrappedSlides::slide(Kind::closer, s, u"£"_s, uk).offersShareCard);
        // Documents alone: the figure 0 over the line, and no share card.
        const WrappedStats docs = stats({}, {}, {}, {document(day(2026, 1, 5))});
        QCOMPARE(texts(WrappedSlides::slide(Kind::output, docs, u"£"_s, uk)).mid(1, 2),
                 (QStringList{u"0"_s, u"tasks done, 1 document written"_s}));
        QVERIFY(!WrappedSlides::slide(Kind::closer, docs, u"£"_s, uk).offersShareCard);
    }

    void moneySlides()
    {
        const WrappedStats s = stats({paid(u"Northwind"_s, 1000000, day(2026, 4, 2)),
                                      paid(u"Heron"_s, 2.5, day(2026, 1, 2))},
                                     {}, {expense(3.5, day(2026, 2, 2))});
        QCOMPARE(WrappedSlides::kinds(&s), (QList<Kind>{Kind::intro, Kind::money, Kind::months,
                                                        Kind::client, Kind::costs, Kind::closer}));
        // 1,000,000 + 2.5 is 1,000,002.5, and the half goes to the even neighbour, 1,000,002.
        QCOMPARE(texts(WrappedSlides::slide(Kind::money, s, u"£"_s, uk)),
                 (QStringList{u"Money in"_s, u"£1,000,002"_s, u"collected across 2 paid invoices"_s,
                              u"Biggest single invoice: £1,000,000 from Northwind"_s}));
        QCOMPARE(texts(WrappedSlides::slide(Kind::months, s, u"£"_s, uk)),
                 (QStringList{u"The shape of the year"_s, u"April was your best month"_s,
                              u"£1,000,000"_s}));
        // 1,000,000 of 1,000,002.5 is 99.99975 percent, which shows as 100.
        QCOMPARE(texts(WrappedSlides::slide(Kind::client, s, u"£"_s, uk)).mid(1),
                 (QStringList{u"Northwind"_s, u"100% of everything you collected this year"_s}));
        // Singular, and halves to even: £3.50 shows as £4.
        QCOMPARE(texts(WrappedSlides::slide(Kind::costs, s, u"£"_s, uk)).mid(1, 2),
                 (QStringList{u"£4"_s, u"spent keeping the machine running, across 1 expense"_s}));
        // The other direction of the same rule: 2.5 goes down to 2, where rounding halves up would
        // give 3.
        QCOMPARE(SettingsText::wrappedMoney(u"£"_s, 2.5, uk), u"£2"_s);
        // One month of income: that bar is the full 110 points, the others 4-point stubs.
        const QList<qreal> bars =
            WrappedSlides::barHeights(stats({paid(u"A"_s, 300, day(2026, 3, 3))}));
        QCOMPARE(bars.at(2), 110.0);
        QCOMPARE(bars.count(4.0), 11);
    }

    void movingThroughTheShow()
    {
        fillYear();
        auto v = view();
        QVERIFY(v->stats());
        const int count = int(v->slides().size());
        QCOMPARE(count, 8);
        auto* back = findWidget<SturdyButton>(v.get(), u"wrappedBackButton"_s);
        auto* next = findWidget<SturdyButton>(v.get(), u"wrappedNextButton"_s);
        QVERIFY(!back->isVisible());
        QCOMPARE(next->kbdHint(), std::optional<QString>(u"or click"_s));
        QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(v->index(), 1);
        // A click on the background moves on too.
        QTest::mouseClick(v.get(), Qt::LeftButton, {}, QPoint(30, v->height() / 2));
        QCOMPARE(v->index(), 2);
        QVERIFY(back->isVisible());
        QTest::mouseClick(back, Qt::LeftButton);
        QCOMPARE(v->index(), 1);
        // Twenty steps are more than the eight slides, so advance() has to stop at index 7.
        for (int i = 0; i < 20; ++i)
            v->advance();
        QCOMPARE(v->index(), count - 1);
        QVERIFY(!next->isVisible());
        // On the last slide a click does not close the show.
        QTest::mouseClick(v.get(), Qt::LeftButton, {}, QPoint(30, v->height() / 2));
        QCOMPARE(v->index(), count - 1);
        QCOMPARE(closed, 0);
        QTest::mouseClick(findWidget<QAbstractButton>(v.get(), u"wrappedDoneButton"_s),
                          Qt::LeftButton);
        QCOMPARE(closed, 1);
        QTest::mouseClick(findWidget<QAbstractButton>(v.get(), u"wrappedCloseButton"_s),
                          Qt::LeftButton);
        // The callback merely counts, so the view stays open after Done and the second button can
        // still be pressed.
        QCOMPARE(closed, 2);
    }

    void shareCard()
    {
        fillYear();
        auto v = view();
        // Ten steps reach the last of the eight slides, where the save button is.
        for (int i = 0; i < 10; ++i)
            v->advance();
        QTemporaryDir out;
        const QString path = out.filePath(u"card.png"_s);
        // Cancelled: nothing is written and nothing is said.
        dialogs.setNextFile(QString());
        QTest::mouseClick(findWidget<QAbstractButton>(v.get(), u"saveShareCardButton"_s),
                          Qt::LeftButton);
        QTRY_COMPARE(dialogs.shown().size(), 1);
        QCOMPARE(dialogs.shown().first().kind, u"save"_s);
        QCOMPARE(QFileInfo(dialogs.shown().first().file.suggestedPath).fileName(),
                 u"Workloom-Wrapped-2026.png"_s);
        // Gives a late write the chance to happen before the folder is checked for being empty.
        QCoreApplication::processEvents();
        QVERIFY(QDir(out.path()).isEmpty());

        dialogs.setNextFile(path);
        QTest::mouseClick(findWidget<QAbstractButton>(v.get(), u"saveShareCardButton"_s),
                          Qt::LeftButton);
        QTRY_VERIFY(QFile::exists(path));
        const QImage image(path);
        QCOMPARE(image.size(), QSize(1080, 1350));
        // The fixed near-black background, and the accent of "Keep it green." near the foot.
        QCOMPARE(image.pixelColor(5, 5).name(), QColor::fromRgbF(0.04f, 0.045f, 0.04f).name());
        // Looks through rows 1190 to 1259 and columns 96 to 499 for one pixel with strong green
        // and little red. The near-black background has too little green and white text too much
        // red, so neither can match. The search stops at the first hit.
        bool accentSeen = false;
        for (int y = 1350 - 160; y < 1350 - 90 && !accentSeen; ++y)
            for (int x = 96; x < 500 && !accentSeen; ++x)
                accentSeen =
                    image.pixelColor(x, y).green() > 150 && image.pixelColor(x, y).red() < 100;
        QVERIFY(accentSeen);
        image.save(shotPath(u"wrapped-share-card"_s));
        // Only the rows that apply: a year of tasks alone shows no money rows.
        const QImage tasksOnly =
            WrappedShareCard::render(stats({}, {done(day(2026, 2, 1))}), u"£"_s);
        QCOMPARE(tasksOnly.size(), QSize(1080, 1350));
        tasksOnly.save(shotPath(u"wrapped-share-card-tasks"_s));
    }

    void screenshots_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        QTest::newRow("1600x1000-light") << QSize(1600, 1000) << false;
        QTest::newRow("1600x1000-dark") << QSize(1600, 1000) << true;
        QTest::newRow("1100x750-light") << QSize(1100, 750) << false;
        QTest::newRow("1100x750-dark") << QSize(1100, 750) << true;
    }
    void screenshots()
    {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        fillYear();
        auto v = view();
        ThemeV2::setSchemeOverride(v.get(), dark ? ColorScheme::dark : ColorScheme::light);
        v->resize(size);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        for (int i = 0; i < int(v->slides().size()); ++i) {
            QCoreApplication::processEvents();
            // Row and slide number make the name, for example wrapped-1100x750-dark-0, so rows do
            // not overwrite one another.
            const QImage shot = shoot(v.get(), u"wrapped-"_s + tag + u"-"_s + QString::number(i));
            // Fails if the layout forces the window above the requested size.
            QCOMPARE(shot.size(), size);
            v->advance();
        }
    }
};

WORKLOOM_TEST_MAIN(TestWrapped)
#include "tst_wrapped.moc"
