/*
 * Runs the Money section in a shown window over stores filled with a small fixed set of records,
 * drives it by mouse and keyboard, and checks widgets, model, stores and drawn pixels against one
 * another. init() makes new stores, bank and audit log before each case; a case then usually sets
 * the appearance if it needs one, calls fill() and last makeScreen(). Answers to dialogs are
 * queued in the scripted dialog service ahead of the click that asks. Cards are waited for with
 * QTRY, as they need not be up when the click returns. cleanup() takes the window down before the
 * objects the screen was given.
 */
#include "TestMain.h"

#include "DrawnContrast.h"
#include "MoneyFixtureStores.h"
#include "MoneyTestData.h"
#include "ScreenAudit.h"
#include "ScriptedDialogService.h"
#include "SectionFixture.h"
#include "invoices/MacStripeConnect.h"
#include "money/MacCashFlowChartCard.h"
#include "money/MacMoneyV2.h"
#include "money/MoneyRows.h"
#include "money/MoneyTabs.h"
#include "stores/ClientStore.h"
#include "stores/ExpenseStore.h"
#include "stores/InvoiceStore.h"
#include "stores/MoneyAuditLog.h"
#include "stores/ProjectStore.h"
#include "stores/RecurringInvoiceStore.h"
#include "stores/SettingsStore.h"
#include "ui/AmountField.h"
#include "ui/FilterChipV2.h"
#include "ui/FilterDropdownV2.h"
#include "ui/MacNavRouter.h"
#include "ui/MacThemeV2.h"
#include "ui/PillV2.h"
#include "ui/SearchFieldV2.h"
#include "ui/SheetLayer.h"
#include "ui/SturdyButton.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPdfDocument>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace MoneyTestData;
using S = Invoice::InvoiceStatus;
using C = Expense::ExpenseCategory;

// The Money section as a user meets it: each tab rendered light and dark at the window's
// sizes, the tabs and filters bound to the model both ways, rows opening their cards, other
// screens' invoice requests landing on the detail sheet, and the exports written to the file
// the user picks.
class TestMoneyScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<SectionFixture> f;
    // Members are destroyed in reverse order, so the fixture declared above outlives the log and
    // Stripe object built from its clock and preferences, and the window goes before them.
    std::unique_ptr<MoneyAuditLog> audit;
    std::unique_ptr<StripeConnect> stripe;
    std::unique_ptr<FixedStatementSource> bank;
    ScriptedDialogService dialogs;
    std::unique_ptr<QWidget> window;
    // Owned by the window through Qt's parent chain, so it dangles once the window is reset;
    // cleanup() clears it in the same step.
    MacMoneyV2* screen = nullptr;

    static QString shotPath(const QString& name)
    {
        // Pictures go beside the test's executable. The folder is made first because saving an
        // image does not create missing folders; mkpath is harmless when it already exists.
        const QString folder =
            QDir(QCoreApplication::applicationDirPath()).filePath(u"screenshots"_s);
        QDir().mkpath(folder);
        return QDir(folder).filePath(name + u".png"_s);
    }
    static int distinctColours(const QImage& image)
    {
        // Reads one pixel in sixteen, every fourth across and down, which is enough to tell a
        // drawn screen from a blank one and much quicker than reading them all.
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 4)
            for (int x = 0; x < image.width(); x += 4)
                colours.insert(image.pixel(x, y));
        return int(colours.size());
    }

    void makeScreen(QWidget* reconcilePage = nullptr)
    {
        window = std::make_unique<QWidget>();
        // The background is painted for the appearance in force at this moment, so a case that
        // wants light or dark has to set it before calling makeScreen().
        paintAsWindow(*window,
                      ThemeV2::isDark(window.get()) ? ColorScheme::dark : ColorScheme::light);
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        const MoneyStores stores = MoneyTestData::sectionStores(*f, *audit);
        // The screen is given references to the stores, the Stripe object and the dialogs, and a
        // plain pointer to the bank, so all of these must outlive the window.
        screen = new MacMoneyV2(MoneySectionServices{stores, f->store<ProjectStore>(), *stripe,
                                                     dialogs, f->path(u"receipts"_s), bank.get()},
                                reconcilePage, window.get());
        // The periods and tax years are cut by the UK calendar, not by the calendar of the machine
        // the test runs on.
        screen->model().setCalendar(ukCalendar());
        column->addWidget(screen);
        window->resize(1600, 1000);
        window->show();
        // If the window is not exposed this returns from makeScreen() alone; the case goes on with
        // a screen that may not be drawn, though it is already marked as failed.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void fill()
    {
        // Clients come first because the invoices below take both name and id from the list made
        // here.
        auto& clients = f->store<ClientStore>();
        const QStringList names{u"Northwind Studio"_s, u"Blue Heron Ltd"_s, u"Quiet Fox"_s};
        QList<Client> made;
        for (const QString& name : names) {
            Client c;
            c.id = QUuid::createUuid();
            c.name = name;
            QVERIFY(clients.addClient(c));
            made.append(c);
        }
        auto& invoices = f->store<InvoiceStore>();
        // client is an index into the names above. The paid date is left empty, so a paid invoice
        // counts on its own date: 4200 in January, 1850 in February and 2600 in March.
        const auto addInvoice = [&](double amount, S status, Date date, int client, int number,
                                    std::optional<Date> due = std::nullopt,
                                    std::optional<QString> project = std::nullopt) {
            Invoice in = invoice(amount, status, date, std::nullopt, made.at(client).name,
                                 made.at(client).id);
            in.invoiceNumber = number;
            in.dueDate = due;
            in.project = project;
            QVERIFY(invoices.addInvoice(in));
        };
        // The three paid invoices make 8650, and many figures below rest on that sum. Two clients
        // have paid, Northwind Studio 6800 and Blue Heron 1850; Quiet Fox has one sent invoice and
        // one draft.
        addInvoice(4200, S::paid, at(2026, 1, 14), 0, 1);
        addInvoice(1850, S::paid, at(2026, 2, 3), 1, 2, std::nullopt, u"Rebrand"_s);
        addInvoice(2600, S::paid, at(2026, 3, 2), 0, 3);
        addInvoice(1200, S::sent, at(2026, 3, 2), 2, 4, at(2026, 3, 20));
        // Overdue since last year: its due day is written with its year.
        addInvoice(640.5, S::overdue, at(2025, 11, 10), 1, 5, at(2025, 12, 10));
        addInvoice(300, S::draft, at(2026, 3, 9), 2, 6, at(2026, 4, 8), u"Website"_s);
        auto& expenses = f->store<ExpenseStore>();
        // The four expenses make 469.40. Changing an amount or a date here moves the net figure,
        // the row counts and the tax figures that later cases expect.
        QVERIFY(expenses.addExpense(expense(49, at(2026, 1, 3), C::software, true, u"Figma"_s)));
        QVERIFY(expenses.addExpense(
            expense(320, at(2026, 2, 11), C::equipment, true, u"Monitor arm"_s)));
        Expense train = expense(86.4, at(2026, 3, 4), C::travel, true, u"Train to Leeds"_s);
        train.notes = u"Client workshop"_s;
        QVERIFY(expenses.addExpense(train));
        // The one expense with the flag false: it counts in the cash flow, but not in the expenses
        // figure of the Tax tab.
        QVERIFY(expenses.addExpense(expense(14, at(2026, 3, 8), C::other, false, u"Lunch"_s)));
        RecurringInvoice monthly;
        monthly.id = QUuid::createUuid();
        monthly.clientName = names.at(0);
        monthly.nextGenerateDate = at(2026, 4, 1);
        // A single template, which is the 1 shown on the Repeating button.
        monthly.lineItems = {{QUuid::createUuid(), u"Retainer"_s, 900}};
        QVERIFY(f->store<RecurringInvoiceStore>().addTemplate(monthly));
    }

    void chooseTab(const QString& tab)
    {
        // A tab's button is found by the tab's name in small letters, so "Tax" looks for
        // "taxTabButton".
        auto* chip = findWidget<FilterChipV2>(screen, tab.toLower() + u"TabButton"_s);
        QVERIFY(chip);
        QTest::mouseClick(chip, Qt::LeftButton);
        // Goes through the model, which proves that the click reached it and not just that the
        // chip changed its look.
        QCOMPARE(screen->model().shownTab(), tab);
    }

    QByteArray readFile(const QString& path)
    {
        QFile file(path);
        // A file that cannot be opened reads as empty, so the comparison in the caller fails with
        // a readable difference.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll();
    }

private slots:
    void init()
    {
        // Set before any widget exists, so number and date texts come out in the UK form on a
        // machine with another locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        f = std::make_unique<SectionFixture>();
        f->store<SettingsStore>().setCurrency(u"GBP (£)"_s);
        f->store<SettingsStore>().setBusinessName(u"Northwind Design"_s);
        audit = std::make_unique<MoneyAuditLog>(f->path(u"audit"_s), f->clock());
        stripe = std::make_unique<StripeConnect>(f->preferences());
        bank = std::make_unique<FixedStatementSource>();
        // The dialog service is a plain member that lives through all the cases, so answers and
        // dialogs left over from the last case are dropped here.
        dialogs.clear();
    }
    void cleanup()
    {
        // The window goes first: its screen still refers to the bank, the Stripe object, the audit
        // log and the stores. The fixture goes last, as the log and the Stripe object were built
        // from its clock and preferences.
        window.reset();
        screen = nullptr;
        bank.reset();
        stripe.reset();
        audit.reset();
        f.reset();
        // The appearance is shared by the whole process, so it is put back; otherwise a case that
        // sets none would take over the last one's.
        MacAppearance::shared().setAppearanceRaw(u"dark"_s);
    }

    // The invoice sheet's delete asks about the bank payment tied to it, naming it; agreed,
    // the invoice goes and the payment is counted once, as other income.
    void deletingATiedInvoiceAsksAboutItsPayment()
    {
        // The invoice and the bank line below carry the same 2450, one as an invoice paid on 1
        // December and the other as a payment on the 15th. Tied, they are one sum of money.
        Invoice in = MoneyTestData::invoice(2450, Invoice::InvoiceStatus::paid, at(2025, 11, 20),
                                            at(2025, 12, 1), u"Harbour & Pine Ltd"_s);
        in.invoiceNumber = 1;
        QVERIFY(f->store<InvoiceStore>().addInvoice(in));
        MoneyStatementLine line;
        line.id = QUuid::createUuid();
        line.date = at(2025, 12, 15);
        line.descriptionText = u"FASTER PAYMENT"_s;
        line.amount = 2450;
        bank->setLines({line});
        bank->tie(line.id, in.id);
        makeScreen();
        screen->openInvoice(in);
        QTRY_VERIFY(screen->invoiceSheet() && screen->invoiceSheet()->isVisible());
        // The answer has to be queued before the click, as the question is put while the delete is
        // being handled.
        dialogs.setNextConfirmation(true);
        screen->invoiceSheet()->findChild<QAbstractButton*>(u"deleteButton"_s)->click();
        QTRY_COMPARE(f->store<InvoiceStore>().invoice(in.id), std::nullopt);
        // The question names the payment's date and not the invoice's paid date, and pads the
        // invoice number to three digits.
        QCOMPARE(dialogs.last()->confirm.title,
                 u"A bank payment of £2,450 on 15 Dec 2025 is tied to INV #001. Delete the invoice "
                 u"and keep the payment as other income?"_s);
        // Neither 0, which would lose the payment along with its invoice, nor 4900, which would
        // count it twice.
        QCOMPARE(screen->model().received(), 2450.0);
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("filled");
        // Six rows: both appearances with data at two sizes, and both without data at the smaller
        // size.
        for (const QString& appearance : {u"light"_s, u"dark"_s}) {
            for (const QSize& size : {QSize(1600, 1000), QSize(1100, 750)}) {
                const QByteArray name =
                    (appearance + u'-' + QString::number(size.width())).toUtf8();
                QTest::newRow(name.constData()) << appearance << size << true;
            }
            QTest::newRow((appearance + u"-empty"_s).toUtf8().constData())
                << appearance << QSize(1100, 750) << false;
        }
    }

    void screenshots()
    {
        QFETCH(QString, appearance);
        QFETCH(QSize, size);
        QFETCH(bool, filled);
        // Set before makeScreen(), which paints the window's background from it.
        MacAppearance::shared().setAppearanceRaw(appearance);
        if (filled) {
            fill();
            // A statement line booked as other income, a row of its own in Transactions.
            bank->setLines(
                {{QUuid::createUuid(), at(2026, 3, 6), u"INTEREST PAID"_s, u"Starling Bank"_s, 12.5,
                  MoneyStatementLine::Status::reconciled, u"other_business_income"_s}});
        }
        makeScreen();
        // The window was first shown at 1600 by 1000, so the small rows also test that a laid-out
        // screen can shrink.
        window->resize(size);
        for (const QString& tab : MoneyModel::tabs()) {
            chooseTab(tab);
            // Lets pending layout and repaint work run, so the grab shows the chosen tab at its
            // final size.
            QCoreApplication::processEvents();
            const QImage image = window->grab().toImage();
            const QString name = u"money-"_s + tab.toLower() + u'-' + appearance + u'-'
                                 + QString::number(size.width()) + (filled ? u""_s : u"-empty"_s);
            image.save(shotPath(name));
            // A blank or half-drawn window has a handful of colours; more than eight in the sample
            // means that something was drawn.
            QVERIFY2(distinctColours(image) > 8, qPrintable(name));
            // Nothing runs off the side at the smallest window.
            QVERIFY(screen->width() <= size.width());
        }
        // The cards below are shown for two rows only, the filled small window in light and in
        // dark, so the appearance alone is enough to keep their file names apart.
        if (!filled || size.width() != 1100)
            return;
        // A refused goal, said under its field.
        chooseTab(u"Overview"_s);
        QTest::mouseClick(findWidget<QAbstractButton>(screen, u"editGoalButton"_s), Qt::LeftButton);
        auto* goal = findWidget<QLineEdit>(screen, u"goalLineEdit"_s);
        // Typing goes over the selected text; without the selection the 0 would be added to the
        // stored goal and might be accepted.
        goal->selectAll();
        QTest::keyClicks(goal, u"0"_s);
        QTest::keyClick(goal, Qt::Key_Return);
        QVERIFY(findWidget<QLabel>(screen, u"goalErrorLabel"_s)->isVisible());
        QCoreApplication::processEvents();
        window->grab().save(shotPath(u"money-goal-refused-"_s + appearance));
        // Leaves the goal editor, so the refused text is not behind the cards in the next
        // pictures.
        QTest::keyClick(goal, Qt::Key_Escape);
        // The cards the section opens, each as the user sees it.
        screen->editExpense(f->store<ExpenseStore>().expenses().first());
        QTRY_VERIFY(screen->expenseCard() && screen->expenseCard()->isVisible());
        QCoreApplication::processEvents();
        // Over the dimmed section, as the window shows it.
        window->grab().save(shotPath(u"money-expense-card-"_s + appearance));
        // Each card is closed before the next one opens, so that a picture holds a single card
        // over the dimmed section.
        screen->expenseCard()->close();
        screen->showRepeating();
        QTRY_VERIFY(screen->repeatingCard() && screen->repeatingCard()->isVisible());
        QCoreApplication::processEvents();
        window->grab().save(shotPath(u"money-repeating-card-"_s + appearance));
        screen->repeatingCard()->close();
        screen->openInvoice(f->store<InvoiceStore>().invoices().first());
        QTRY_VERIFY(screen->invoiceSheet() && screen->invoiceSheet()->isVisible());
        QCoreApplication::processEvents();
        window->grab().save(shotPath(u"money-invoice-sheet-"_s + appearance));
        // Sends the sheet's own signal in place of a click on its button; the route from sheet to
        // editor is the same, and the button itself is tested in another case.
        emit screen->invoiceSheet()->editRequested();
        QTRY_VERIFY(screen->invoiceCard() && screen->invoiceCard()->isVisible());
        QCoreApplication::processEvents();
        window->grab().save(shotPath(u"money-invoice-card-"_s + appearance));
        screen->invoiceCard()->close();
        // All time over 16 weeks: the weeks of last year carry its year under the chart.
        Expense early = expense(40, at(2025, 11, 20));
        // Without this expense the earliest counted record is from January 2026. The overdue
        // invoice of November does not help, as it is not paid.
        QVERIFY(f->store<ExpenseStore>().addExpense(early));
        chooseTab(u"Overview"_s);
        screen->model().setCashFlowRange(MacMoneyRange::allTime);
        QCoreApplication::processEvents();
        window->grab().save(shotPath(u"money-weeks-"_s + appearance));
    }

    // The overview's texts read at 4.5:1 as they come out on screen, in both appearances: the
    // chart's month and amount labels on its card, its "Received" legend, the tinted status and
    // project pills of the invoice rows on their washes, the rows' other texts (the paid
    // amounts, the red due date of an overdue invoice), the goal figure and the top clients'
    // totals.
    void overviewTextReadsAsDrawn_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::addColumn<QString>("part");
        for (const QString& appearance : {u"light"_s, u"dark"_s}) {
            // Two appearances by six parts give twelve rows, so a failure names the part and the
            // appearance.
            for (const QString& part : {u"chart labels"_s, u"received legend"_s, u"row pills"_s,
                                        u"row texts"_s, u"goal figure"_s, u"top client totals"_s}) {
                QTest::newRow((appearance + u' ' + part).toUtf8().constData())
                    << appearance << part;
            }
        }
    }

    void overviewTextReadsAsDrawn()
    {
        QFETCH(QString, appearance);
        QFETCH(QString, part);
        MacAppearance::shared().setAppearanceRaw(appearance);
        fill();
        makeScreen();
        window->resize(1100, 750);
        QCoreApplication::processEvents();
        // Works on the picture of the window, so colours are measured after washes, anti-aliasing
        // and the card behind have been blended in.
        const QImage image = window->grab().toImage();
        // Widget coordinates are used below as pixel coordinates. On a screen with a scale factor
        // the picture would be larger than the window and the areas would miss their texts, so
        // that fails here first.
        QCOMPARE(image.size(), window->size());
        // Faint texts are gathered and reported together at the end, so one run shows them all.
        // The count guards against passing because nothing was found to measure.
        QStringList faint;
        int measured = 0;
        const auto check = [&](const QString& what, const QRect& area) {
            const DrawnContrast::Reading drawn = DrawnContrast::read(image, area);
            // Ink equal to plate means that the area holds one flat colour. The check returns from
            // this lambda alone, so such an area is not counted as measured.
            QVERIFY2(drawn.ink != drawn.plate, qPrintable(what + u": no text drawn"_s));
            ++measured;
            // 4.5 to 1 is the WCAG AA minimum for text of normal size.
            if (drawn.ratio < 4.5)
                faint << u"%1: %2 on %3, %4:1"_s.arg(what, drawn.ink.name(), drawn.plate.name())
                             .arg(drawn.ratio, 0, 'f', 2);
        };
        const auto inWindow = [&](const QWidget* widget, QRect area) {
            // Moves the corner and keeps the size. The corner is read in the widget's own
            // coordinates, so a list row has to be passed with the list's viewport and not with
            // the list.
            area.moveTopLeft(widget->mapTo(window.get(), area.topLeft()));
            return area;
        };
        const auto near = [](QColor a, QColor b) {
            // A tolerance of three steps per channel takes up the rounding between a colour worked
            // out here and the same colour blended by the painter.
            return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3
                   && std::abs(a.blue() - b.blue()) <= 3;
        };
        MoneyOverviewTab* overview = screen->overview();
        QListView* list = overview->invoiceList();
        // The invoice rows in view, in window coordinates.
        QList<QRect> rows;
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QRect line =
                inWindow(list->viewport(), list->visualRect(list->model()->index(row, 0)));
            // A row cut off by the window's edge is left out, as reading it would run outside the
            // picture.
            if (QRect(QPoint(), window->size()).contains(line))
                rows << line;
        }

        if (part == u"chart labels"_s) {
            CashFlowPlot* plot = overview->chart()->plot();
            // The month and amount labels are painted by the plot and are no widgets of their own,
            // so they are looked for in the strips beneath and to the left of the plotting area.
            const QRect plotArea = plot->plotRect().toAlignedRect();
            const QPoint origin = plot->mapTo(window.get(), QPoint());
            const QRect monthStrip(origin + QPoint(0, plotArea.bottom() + 2),
                                   QSize(plot->width(), plot->height() - plotArea.bottom() - 2));
            const QList<QRect> months = DrawnContrast::texts(image, monthStrip, Qt::Horizontal);
            // This year up to March: January, February and March.
            QCOMPARE(months.size(), 3);
            for (qsizetype i = 0; i < months.size(); ++i)
                check(u"month label %1"_s.arg(i), months.at(i));
            // Stops two pixels short of the plotting area, so that no line or bar of the chart is
            // read as text. The amounts stand one above another, hence the vertical split.
            const QRect amountStrip(origin + QPoint(0, plotArea.top()),
                                    QSize(plotArea.left() - 2, plotArea.height()));
            const QList<QRect> amounts = DrawnContrast::texts(image, amountStrip, Qt::Vertical);
            QVERIFY(amounts.size() >= 2);
            for (qsizetype i = 0; i < amounts.size(); ++i)
                check(u"amount label %1"_s.arg(i), amounts.at(i));
        } else if (part == u"received legend"_s) {
            // Looked up inside the chart: the goal figure in the aside has the same object name,
            // and the goal part below picks that one by leaving the chart's out.
            auto* label = overview->chart()->findChild<QLabel*>(u"receivedLabel"_s);
            QVERIFY(label);
            QVERIFY(label->text().startsWith(u"Received"_s));
            check(label->text(), inWindow(label, label->rect()));
        } else if (part == u"row pills"_s) {
            // Each tinted pill is found along its row's middle line by its wash.
            const ColorScheme scheme =
                appearance == u"dark"_s ? ColorScheme::dark : ColorScheme::light;
            for (const QRect& line : rows) {
                const int y = line.center().y();
                // The page's colour is taken two pixels inside the row's left edge, before its
                // first text.
                const QColor page = image.pixelColor(line.left() + 2, y);
                QList<QColor> washes;
                for (const PillStyle style :
                     {PillStyle::paid, PillStyle::project, PillStyle::sent, PillStyle::overdue}) {
                    const QColor wash = PillStyles::background(style).resolved(scheme);
                    // The wash is partly transparent, so the colour to look for is the page mixed
                    // with it by its alpha. QColor(wash.rgb()) drops the alpha first, or it would
                    // be applied twice.
                    washes << ThemeV2::mix(page, QColor(wash.rgb()), wash.alphaF());
                }
                // Walks the row's middle line from left to right. Pixels that match no wash are
                // passed over, and the first match is taken as a pill's left end.
                for (int x = line.left(); x <= line.right(); ++x) {
                    const QColor at = image.pixelColor(x, y);
                    if (std::none_of(washes.begin(), washes.end(),
                                     [&](const QColor& w) { return near(at, w); }))
                        continue;
                    int end = x;
                    // Runs on until the page colour comes back, and so across the letters, whose
                    // pixels are neither wash nor page.
                    while (end < line.right() && !near(image.pixelColor(end + 1, y), page))
                        ++end;
                    // Short runs are chance matches, such as the soft edge of a letter. A real
                    // pill is measured three pixels in from both ends: from 100 to 150 the area is
                    // 103 to 147.
                    if (end - x >= 20)
                        check(u"pill at %1,%2"_s.arg(x).arg(y),
                              QRect(x + 3, y - 5, end - x - 5, 11));
                    // Goes on from the pill's end; otherwise the same pill would be found again at
                    // its next pixel.
                    x = end;
                }
            }
            // WEBSITE, SENT, PAID, OVERDUE, REBRAND and PAID are in view.
            QVERIFY2(measured >= 6, qPrintable(QString::number(measured)));
        } else if (part == u"row texts"_s) {
            // Every text of a row that lies on the page itself, not on a pill's wash: the
            // number, the client, the due dates ("DUE 5 MAR" in red) and the amounts ("£2600"
            // in green when paid).
            for (const QRect& line : rows) {
                // A strip 17 pixels high, eight above and eight below the row's middle, which
                // keeps the lines between rows out of it.
                const QRect strip(line.left(), line.center().y() - 8, line.width(), 17);
                const QColor page = image.pixelColor(line.left() + 2, line.center().y());
                for (const QRect& text : DrawnContrast::texts(image, strip, Qt::Horizontal, 4)) {
                    // The plate is the colour behind the text. Where it is not the page, the text
                    // stands on a pill, and that is measured by the row pills part.
                    if (near(DrawnContrast::read(image, text).plate, page))
                        check(u"text at %1,%2"_s.arg(text.x()).arg(text.y()), text);
                }
            }
            // Six rows of at least a number, a client and an amount.
            QVERIFY2(measured >= 18, qPrintable(QString::number(measured)));
        } else if (part == u"goal figure"_s) {
            QLabel* figure = nullptr;
            for (QLabel* label : overview->findChildren<QLabel*>(u"receivedLabel"_s)) {
                // Two labels have this name; the one outside the chart is the goal figure.
                if (!overview->chart()->isAncestorOf(label))
                    figure = label;
            }
            QVERIFY(figure);
            QVERIFY(!figure->text().isEmpty());
            check(figure->text(), inWindow(figure, figure->rect()));
        } else {
            // The rows are numbered from 0 without a gap, so the first missing number ends the
            // loop.
            for (int i = 0;; ++i) {
                auto* row = overview->findChild<QAbstractButton*>(u"topClientRow%1"_s.arg(i));
                if (!row)
                    break;
                // The total is the band's last text, at its right end.
                const QRect band = inWindow(row, QRect(row->width() / 2, 5, row->width() / 2, 16));
                const QList<QRect> texts = DrawnContrast::texts(image, band, Qt::Horizontal, 4);
                QVERIFY(!texts.isEmpty());
                check(u"total of top client %1"_s.arg(i), texts.last());
            }
            // Two of the three clients in fill() have paid anything, so at least two totals must
            // be found.
            QVERIFY(measured >= 2);
        }
        QVERIFY(measured > 0);
        QVERIFY2(faint.isEmpty(), qPrintable(u"\n   "_s + faint.join(u"\n   "_s)));
    }

    void tabsAndHeader()
    {
        fill();
        makeScreen();
        auto* repeating = findWidget<SturdyButton>(screen, u"repeatingButton"_s);
        QVERIFY(repeating && repeating->isVisible());
        QCOMPARE(repeating->label(), u"Repeating \u00B7 1"_s);
        // Set after the screen is up, so the count on the tab has to follow the bank while the
        // section is open.
        bank->setLines({{{}, at(2026, 3, 1), u"X"_s, std::nullopt, 5, {}, {}}});
        auto* reconcile = findWidget<FilterChipV2>(screen, u"reconcileTabButton"_s);
        QCOMPARE(reconcile->text(), u"Reconcile \u00B7 1"_s);
        chooseTab(u"Reconcile"_s);
        QVERIFY(reconcile->isOn());
        // makeScreen() was given no page for this tab, so its empty label stands in.
        QVERIFY(findWidget<QLabel>(screen, u"reconcileEmptyLabel"_s)->isVisible());
        QTest::mouseClick(findWidget<SturdyButton>(screen, u"newInvoiceButton"_s), Qt::LeftButton);
        // The button opens no card here. It leaves a request with the router, and that request is
        // what can be seen.
        QCOMPARE(f->router().requestedComposer(), std::optional<QString>(u"Invoice"_s));
        QTest::mouseClick(repeating, Qt::LeftButton);
        QTRY_VERIFY(screen->repeatingCard() && screen->repeatingCard()->isVisible());
        // The window dims under the card and clears when it closes.
        QPointer<SheetLayer> layer = SheetLayer::of(screen->repeatingCard());
        QVERIFY(layer && layer->isVisible());
        screen->repeatingCard()->reject();
        QTRY_VERIFY(!layer);
    }

    // Each card the section opens lies inside the window on the sheet layer, dimmed behind,
    // reached by the keyboard: Tab stays in it, Escape closes it and the focus goes back to
    // the control that opened it.
    void cardsAreSheetsOfTheWindow_data()
    {
        QTest::addColumn<QString>("card");
        QTest::newRow("invoice detail") << u"invoice detail"_s;
        QTest::newRow("expense editor") << u"expense editor"_s;
        QTest::newRow("repeating invoices") << u"repeating invoices"_s;
        QTest::newRow("invoice editor") << u"invoice editor"_s;
    }

    void cardsAreSheetsOfTheWindow()
    {
        QFETCH(QString, card);
        fill();
        makeScreen();
        window->resize(1100, 750);
        window->activateWindow();
        // Focus and key events need an active window; without it focusWidget() may be null and the
        // key clicks below would have no target.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QWidget* opener = nullptr;
        QDialog* sheet = nullptr;
        // Opens a row by keyboard alone and remembers the list as the opener, which is where the
        // focus has to be when the card is gone.
        const auto openRow = [&](QListView* list, int row) {
            list->setCurrentIndex(list->model()->index(row, 0));
            list->setFocus(Qt::TabFocusReason);
            QTest::keyClick(list, Qt::Key_Return);
            opener = list;
        };
        if (card == u"invoice detail"_s || card == u"invoice editor"_s) {
            openRow(screen->overview()->invoiceList(), 0);
            QTRY_VERIFY(screen->invoiceSheet() && screen->invoiceSheet()->isVisible());
            sheet = screen->invoiceSheet();
            // The editor is reached through the detail sheet. The opener stays the invoice list,
            // since the button that was pressed goes away with the sheet.
            if (card == u"invoice editor"_s) {
                auto* edit = findWidget<QAbstractButton>(sheet, u"editButton"_s);
                QVERIFY(edit);
                edit->setFocus(Qt::TabFocusReason);
                QTest::keyClick(edit, Qt::Key_Space);
                QTRY_VERIFY(screen->invoiceCard() && screen->invoiceCard()->isVisible());
                // Waits for the sheet to go, so that a single layer is left for the checks below.
                QTRY_VERIFY(!screen->invoiceSheet());
                sheet = screen->invoiceCard();
            }
        } else if (card == u"expense editor"_s) {
            chooseTab(u"Transactions"_s);
            MoneyTransactionsTab* tab = screen->transactions();
            int row = 0;
            // Skips month headings and income rows up to the first expense. The loop has no bound
            // and relies on fill() having added expenses.
            while (tab->listModel()->recordAt(row).kind != LedgerListRow::Kind::entry
                   || tab->listModel()->recordAt(row).isIncome)
                ++row;
            openRow(tab->list(), row);
            QTRY_VERIFY(screen->expenseCard() && screen->expenseCard()->isVisible());
            sheet = screen->expenseCard();
        } else {
            auto* repeating = findWidget<QAbstractButton>(screen, u"repeatingButton"_s);
            repeating->setFocus(Qt::TabFocusReason);
            QTest::keyClick(repeating, Qt::Key_Space);
            QTRY_VERIFY(screen->repeatingCard() && screen->repeatingCard()->isVisible());
            sheet = screen->repeatingCard();
            opener = repeating;
        }
        // Watches the card through its closing: it may be deleted by then, and the plain sheet
        // pointer must not be used after the Escape below.
        QPointer<QDialog> shown = sheet;
        QVERIFY2(!sheet->isWindow(), "opened as a window of its own");
        QCOMPARE(sheet->window(), window.get());
        SheetLayer* layer = SheetLayer::of(sheet);
        QVERIFY(layer && layer->isVisible());
        // The layer covers the whole window, so nothing beside the card can be clicked.
        QCOMPARE(layer->geometry(), window->rect());
        QVERIFY(
            window->rect().contains(QRect(sheet->mapTo(window.get(), QPoint()), sheet->size())));
        QVERIFY(sheet->isAncestorOf(QApplication::focusWidget()));
        // Fifteen steps forward and fifteen back. A card with fewer stops has to wrap round at its
        // ends, and focus that slips out to the section fails at that step with the widget's name.
        for (int i = 0; i < 30; ++i) {
            QTest::keyClick(QApplication::focusWidget(), i < 15 ? Qt::Key_Tab : Qt::Key_Backtab);
            QVERIFY2(sheet->isAncestorOf(QApplication::focusWidget()),
                     qPrintable(QApplication::focusWidget()->objectName()));
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // Either outcome counts as closed, hidden or already deleted.
        QTRY_VERIFY(!shown || !shown->isVisible());
        QTRY_VERIFY(!window->findChild<SheetLayer*>());
        // For the invoice editor this means the row list, two cards back.
        QCOMPARE(QApplication::focusWidget(), opener);
    }

    // An editor opened by the keyboard starts in its amount, the value chosen: what is typed
    // replaces it rather than running on from it.
    void editorsReplaceTheAmountTyped_data()
    {
        QTest::addColumn<QString>("card");
        QTest::newRow("Edit Expense") << u"expense editor"_s;
        QTest::newRow("Edit Invoice") << u"invoice editor"_s;
    }
    void editorsReplaceTheAmountTyped()
    {
        QFETCH(QString, card);
        fill();
        makeScreen();
        window->resize(1100, 750);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        const auto openRow = [&](QListView* list, int row) {
            list->setCurrentIndex(list->model()->index(row, 0));
            list->setFocus(Qt::TabFocusReason);
            QTest::keyClick(list, Qt::Key_Return);
        };
        QDialog* sheet = nullptr;
        if (card == u"invoice editor"_s) {
            openRow(screen->overview()->invoiceList(), 0);
            QTRY_VERIFY(screen->invoiceSheet() && screen->invoiceSheet()->isVisible());
            auto* edit = findWidget<QAbstractButton>(screen->invoiceSheet(), u"editButton"_s);
            edit->setFocus(Qt::TabFocusReason);
            QTest::keyClick(edit, Qt::Key_Space);
            QTRY_VERIFY(screen->invoiceCard() && screen->invoiceCard()->isVisible());
            sheet = screen->invoiceCard();
        } else {
            chooseTab(u"Transactions"_s);
            MoneyTransactionsTab* tab = screen->transactions();
            int row = 0;
            // The first expense row again, past the month headings and the income; fill()
            // guarantees that there is one.
            while (tab->listModel()->recordAt(row).kind != LedgerListRow::Kind::entry
                   || tab->listModel()->recordAt(row).isIncome)
                ++row;
            openRow(tab->list(), row);
            QTRY_VERIFY(screen->expenseCard() && screen->expenseCard()->isVisible());
            sheet = screen->expenseCard();
        }
        // Focus can arrive a little after the card is visible, so it is waited for before the
        // focused widget is read.
        QTRY_VERIFY(sheet->isAncestorOf(QApplication::focusWidget()));
        auto* amount = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(amount);
        QCOMPARE(amount->objectName(), u"amountLineEdit"_s);
        QVERIFY(!amount->text().isEmpty());
        // The whole amount is selected. With the cursor merely at its end, typing 15 after a 14
        // would give 1415.
        QCOMPARE(amount->selectedText(), amount->text());
        QTest::keyClicks(amount, u"15"_s);
        QCOMPARE(amount->text(), u"15"_s);
    }

    // Edit Invoice on an invoice of several lines, at the window's smallest size: the form
    // says which line it changes and what the others come to.
    void invoiceCardOfSeveralLines_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::newRow("light") << u"light"_s;
        QTest::newRow("dark") << u"dark"_s;
    }
    void invoiceCardOfSeveralLines()
    {
        QFETCH(QString, appearance);
        MacAppearance::shared().setAppearanceRaw(appearance);
        fill();
        Invoice spring = f->store<InvoiceStore>().invoices().first();
        // Two lines, 900 and 350. The form edits the first, so the note has to say that 350 stays
        // and that the total is 1250.
        spring.lineItems = {{QUuid::createUuid(), u"Spring campaign artwork"_s, 900},
                            {QUuid::createUuid(), u"Social media templates"_s, 350}};
        QVERIFY(f->store<InvoiceStore>().updateInvoice(spring));
        makeScreen();
        window->resize(1100, 750);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        screen->editInvoice(spring);
        QTRY_VERIFY(screen->invoiceCard() && screen->invoiceCard()->isVisible());
        auto* note = findWidget<QLabel>(screen->invoiceCard(), u"otherLinesLabel"_s);
        QVERIFY(note && note->isVisible());
        QCOMPARE(note->text(), u"This form changes the first of 2 lines; the other line "
                               "(\u00A3350) stays as it is. Total: \u00A31250"_s);
        QCoreApplication::processEvents();
        // Whole inside the window, the note unclipped.
        QVERIFY(window->rect().contains(QRect(screen->invoiceCard()->mapTo(window.get(), QPoint()),
                                              screen->invoiceCard()->size())));
        // A wrapped label that gets less height than its text needs at this width is cut off
        // without any error, so the two are compared.
        QVERIFY(note->height() >= note->heightForWidth(note->width()));
        window->grab().save(shotPath(u"money-invoice-card-lines-"_s + appearance));
        // The problems are joined into one text, so a failure prints them instead of a bare count.
        QCOMPARE(accessProblems(screen->invoiceCard()).join(u"; "_s), QString());

        // By the keys alone: the new amount typed over the first line's, Return saves.
        auto* amount = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        // Nothing has been clicked: the card itself must have put the focus in the amount.
        QVERIFY(amount && amount->objectName() == u"amountLineEdit"_s);
        QTest::keyClicks(amount, u"950"_s);
        QTest::keyClick(amount, Qt::Key_Return);
        QTRY_VERIFY(!screen->invoiceCard());
        // Read back from the store by id, so this is what was saved and not what the form shows.
        const Invoice saved = *f->store<InvoiceStore>().invoice(spring.id);
        QCOMPARE(saved.lineItems.size(), 2);
        QCOMPARE(saved.lineItems.at(0).amount, 950.0);
        QCOMPARE(saved.lineItems.at(0).description, u"Spring campaign artwork"_s);
        // The second line must come back unchanged, its id included; a form that rebuilt the list
        // from its own fields would lose it.
        QCOMPARE(saved.lineItems.at(1), spring.lineItems.at(1));
    }

    void reconcilePageIsPlacedInItsTab()
    {
        auto* inbox = new QLabel(u"Inbox"_s);
        inbox->setObjectName(u"inboxLabel"_s);
        makeScreen(inbox);
        // The label was made without a parent. The section takes it into the tab's host, which
        // from then on deletes it as its child.
        QCOMPARE(inbox->parentWidget(), screen->reconcileHost());
        chooseTab(u"Reconcile"_s);
        QVERIFY(inbox->isVisible());
    }

    void overviewBindings()
    {
        fill();
        makeScreen();
        MoneyOverviewTab* overview = screen->overview();
        // Created before the filters are touched, so it watches the model's signals through each
        // change below and reports a wrong row count or index as a failure.
        QAbstractItemModelTester tester(overview->invoiceModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(overview->invoiceModel()->rowCount(), 6);
        QTest::mouseClick(findWidget<FilterChipV2>(overview, u"paidChipButton"_s), Qt::LeftButton);
        QCOMPARE(screen->model().statusFilter(), std::optional(S::paid));
        QCOMPARE(overview->invoiceModel()->rowCount(), 3);
        // A store change reaches the list.
        for (const Invoice& in : f->store<InvoiceStore>().invoices()) {
            if (in.status == S::sent) {
                // The loop stops right after the change and so does not go on over a list that has
                // just altered.
                f->store<InvoiceStore>().markAsPaid(in, f->clock().now());
                break;
            }
        }
        // The Paid filter is still on: three paid invoices before, and the sent one that has just
        // been paid.
        QCOMPARE(overview->invoiceModel()->rowCount(), 4);

        // The chart follows the period menu and the store.
        MacCashFlowChartCard* chart = overview->chart();
        QCOMPARE(chart->periodButton()->range(), MacMoneyRange::thisYear);
        // The menu's entries stand in the order of the enum's values, so the value serves as the
        // index.
        chart->periodButton()->menu()->actions().at(int(MacMoneyRange::allTime))->trigger();
        QCOMPARE(screen->model().cashFlowRange(), MacMoneyRange::allTime);
        QCOMPARE(chart->periodButton()->accessibleName(), u"Cash flow period, All Time"_s);
        // The period list is laid in the window under its button, not in a popup of its own.
        QTest::mouseClick(chart->periodButton(), Qt::LeftButton);
        auto* periods = window->findChild<QListWidget*>(u"menuLayerList"_s);
        QVERIFY(periods && periods->isVisible());
        // The list in the window is filled from the menu, so both must have the same number of
        // entries.
        QCOMPARE(periods->count(), int(chart->periodButton()->menu()->actions().size()));
        QTest::keyClick(periods, Qt::Key_Escape);
        QTRY_VERIFY(!window->findChild<QWidget*>(u"menuLayer"_s));

        // Clicking a row opens exactly that invoice.
        QListView* list = overview->invoiceList();
        const QModelIndex first = overview->invoiceModel()->index(0, 0);
        // The id is taken before the click. The Paid filter is still on, so row 0 is a paid
        // invoice and need not be the first in the store.
        const QUuid id = overview->invoiceModel()->recordAt(0).id;
        // A list takes its mouse events on the viewport, and visualRect() is given in viewport
        // coordinates.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(first).center());
        QTRY_VERIFY(screen->invoiceSheet() && screen->invoiceSheet()->isVisible());
        QCOMPARE(screen->invoiceSheet()->invoice().id, id);
    }

    void chartSelection()
    {
        fill();
        makeScreen();
        MacCashFlowChartCard* chart = screen->overview()->chart();
        // A copy taken now; its bucket ids are used again below after the model has built newer
        // series.
        const MacCashFlowSeries series = screen->model().cashFlowSeries();
        QCOMPARE(series.buckets.size(), 3);
        // The section's money text, as the invoice list and the aside beside it write money.
        QCOMPARE(chart->netLabel()->text(), u"£8180.60"_s);
        // Bucket 1 is February: the 1850 invoice and the 320 monitor arm, without the other two
        // months.
        chart->selectBucket(series.buckets.at(1).id);
        QCOMPARE(chart->displayedReceived(), 1850.0);
        QCOMPARE(chart->displayedSpent(), 320.0);
        QVERIFY(findWidget<QLabel>(chart, u"selectedPeriodLabel"_s)->isVisible());
        // A series change that keeps the bucket keeps the selection; a period change clears it.
        QVERIFY(f->store<ExpenseStore>().addExpense(expense(1, at(2026, 2, 12))));
        // The selection is held by bucket id and not by position, so a rebuilt series with the
        // same bucket keeps it.
        QCOMPARE(chart->selectedBucketID(), std::optional(series.buckets.at(1).id));
        screen->model().setCashFlowRange(MacMoneyRange::lastTwelveMonths);
        QCOMPARE(chart->selectedBucketID(), std::nullopt);
        // Pointing at a slot selects it.
        CashFlowPlot* plot = chart->plot();
        const QRectF area = plot->plotRect();
        // Two pixels inside the right edge lies in the last slot, whatever the number of buckets.
        QTest::mouseMove(plot, QPoint(int(area.right() - 2), int(area.center().y())));
        QTRY_COMPARE(chart->selectedBucketID(),
                     std::optional(screen->model().cashFlowSeries().buckets.last().id));
    }

    void goalEditorFromTheAside()
    {
        makeScreen();
        auto* edit = findWidget<QLineEdit>(screen, u"goalLineEdit"_s);
        QVERIFY(edit);
        QVERIFY(!edit->isVisible());
        auto* button = findWidget<QAbstractButton>(screen, u"editGoalButton"_s);
        auto* error = findWidget<QLabel>(screen, u"goalErrorLabel"_s);
        auto* caption = findWidget<QLabel>(screen, u"goalCaptionLabel"_s);
        // A new settings store starts with a goal of 100000. The button shows it with the symbol,
        // the field without.
        QCOMPARE(button->text(), u"£100000"_s);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(edit->isVisible());
        QCOMPARE(edit->text(), u"100000"_s);
        edit->selectAll();
        QTest::keyClicks(edit, u"60,000"_s);
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(!edit->isVisible());
        QCOMPARE(button->text(), u"£60000"_s);
        QCOMPARE(f->store<SettingsStore>().annualGoal(), 60000.0);
        // The focus goes back to the button, so that a keyboard user is not left on a hidden
        // field.
        QVERIFY(button->hasFocus());
        QCOMPARE(caption->text(), u"0% OF GOAL REACHED"_s);

        // Text the field cannot read is said beside it, where it was typed; the stored goal stays.
        QTest::mouseClick(button, Qt::LeftButton);
        edit->selectAll();
        // The comma is in the wrong place for thousands, so the text is refused as unreadable and
        // not taken as 60000.
        QTest::keyClicks(edit, u"6,0000"_s);
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(edit->isVisible());
        auto* notice = findWidget<QLabel>(screen, u"goalLineEditNotice"_s);
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->text(), AmountField::unreadableText(u"6,0000"_s));
        // The message is also the field's accessible description, so a screen reader gives the
        // same reason as the one on screen.
        QCOMPARE(edit->accessibleDescription(), notice->text());
        QCOMPARE(f->store<SettingsStore>().annualGoal(), 60000.0);
        // A figure it reads but that is no goal is refused there too; the stored goal stays.
        edit->selectAll();
        QTest::keyClicks(edit, u"0"_s);
        // Typing clears the notice. Zero is readable, so the refusal that follows comes from the
        // goal's own check and shows in the other label.
        QVERIFY(!notice->isVisible());
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(edit->isVisible());
        QVERIFY(error->isVisible());
        // The error takes the caption's place under the figure, so the two are not shown together.
        QVERIFY(!caption->isVisible());
        QCOMPARE(error->text(), u"Type an amount, like 60,000"_s);
        QCOMPARE(edit->accessibleDescription(), error->text());
        QCOMPARE(f->store<SettingsStore>().annualGoal(), 60000.0);
        // An emptied field, or the symbol alone, is refused on Return too, not passed over.
        for (const QString& blank : {QString(), u"£"_s}) {
            // Escape and a new click start the editor afresh. The error of the last round must be
            // gone before Return, or the check after it would pass on the old one.
            QTest::keyClick(edit, Qt::Key_Escape);
            QTest::mouseClick(button, Qt::LeftButton);
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Backspace);
            QTest::keyClicks(edit, blank);
            QVERIFY(!error->isVisible());
            QTest::keyClick(edit, Qt::Key_Return);
            QVERIFY2(error->isVisible(), qPrintable(blank));
            QCOMPARE(f->store<SettingsStore>().annualGoal(), 60000.0);
        }
        // Escape leaves the editor with the stored goal shown again.
        QTest::keyClick(edit, Qt::Key_Escape);
        QVERIFY(!edit->isVisible());
        QVERIFY(!error->isVisible());
        QVERIFY(!notice->isVisible());
        QCOMPARE(button->text(), u"£60000"_s);
        QVERIFY(button->hasFocus());

        // The pounds and pence form; and another screen's change of the goal shows here.
        QTest::mouseClick(button, Qt::LeftButton);
        edit->selectAll();
        // The symbol, a space, grouped thousands and pence are all read: this is 60000.50.
        QTest::keyClicks(edit, u"£ 60,000.50"_s);
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(button->text(), u"£60000.50"_s);
        QVERIFY(f->store<SettingsStore>().setAnnualGoal(75000));
        // The button follows the settings store itself, with no edit made in this section.
        QCOMPARE(button->text(), u"£75000"_s);
    }

    // Assistive tools read the goal's bar as the goal and the share of it reached, and follow
    // the goal when it changes.
    void goalFigureIsNamed()
    {
        fill();
        makeScreen();
        auto* bar = findWidget<GoalBar>(screen, u"goalBar"_s);
        QVERIFY(bar);
        const auto name = [bar] {
            // Asks Qt's accessibility layer for the name, as a screen reader would. Without an
            // interface the name is empty, and the comparison fails instead of crashing.
            QAccessibleInterface* node = QAccessible::queryAccessibleInterface(bar);
            return node ? node->text(QAccessible::Name) : QString();
        };
        // 8650 of 100000 is 8.65 per cent and is written as 8, so a share is not rounded up; 8650
        // of 20000 is 43.25 and gives 43.
        QCOMPARE(name(), u"Annual goal £100000, 8% reached"_s);
        QVERIFY(f->store<SettingsStore>().setAnnualGoal(20000));
        QCOMPARE(name(), u"Annual goal £20000, 43% reached"_s);
    }

    // Two drafts of one client sound apart: each invoice row is read by number, client,
    // amount, status and the due day it shows, as Transactions and Reconcile rows are.
    void invoiceRowsAreNamedInFull()
    {
        auto& invoices = f->store<InvoiceStore>();
        Invoice big = invoice(1300, S::draft, at(2026, 3, 2), std::nullopt, u"Marlow Bakery Co."_s);
        big.invoiceNumber = 4;
        big.dueDate = at(2027, 1, 14);
        Invoice small =
            invoice(500, S::draft, at(2026, 3, 1), std::nullopt, u"Marlow Bakery Co."_s);
        small.invoiceNumber = 7;
        Invoice paid = invoice(4.56, S::paid, at(2026, 2, 1), at(2026, 2, 3), u"Quiet Fox"_s);
        paid.invoiceNumber = 2;
        // The paid invoice has a due day too, but its row does not show one, so the name must
        // leave it out.
        paid.dueDate = at(2026, 3, 1);
        QVERIFY(invoices.addInvoice(big));
        QVERIFY(invoices.addInvoice(small));
        QVERIFY(invoices.addInvoice(paid));
        makeScreen();
        QListView* list = screen->overview()->invoiceList();
        QStringList names;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            names << list->model()->index(row, 0).data(Qt::AccessibleTextRole).toString();
        // The second draft has no due date, and its name ends after the status.
        QCOMPARE(names, (QStringList{u"#004, Marlow Bakery Co., £1300, Draft, due 14 Jan 2027"_s,
                                     u"#007, Marlow Bakery Co., £500, Draft"_s,
                                     u"#002, Quiet Fox, £4.56, Paid"_s}));
    }

    void transactionsBindings()
    {
        fill();
        makeScreen();
        chooseTab(u"Transactions"_s);
        MoneyTransactionsTab* tab = screen->transactions();
        QAbstractItemModelTester tester(tab->listModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Three paid invoices and four expenses in three months.
        QCOMPARE(tab->listModel()->rowCount(), 10);
        QTest::keyClicks(tab->search()->lineEdit(), u"leeds"_s);
        QCOMPARE(screen->model().ledgerSearch(), u"leeds"_s);
        // The one match, the train to Leeds, and the heading of its month.
        QCOMPARE(tab->listModel()->rowCount(), 2);
        tab->search()->setText(QString());
        QCOMPARE(screen->model().ledgerSearch(), QString());
        // Sends the dropdown's signal in place of opening its list. The model must take the value,
        // and the button's text must follow.
        emit tab->categoryMenu()->selected(u"Travel"_s);
        QCOMPARE(screen->model().ledgerCategory(), std::optional(C::travel));
        QCOMPARE(tab->categoryMenu()->text(), u"Travel"_s);
        emit tab->categoryMenu()->selected(std::nullopt);
        QTest::mouseClick(findWidget<FilterChipV2>(tab, u"incomeChipButton"_s), Qt::LeftButton);
        QCOMPARE(screen->model().ledgerType(), u"Income"_s);
        // Three paid invoices, one in each month, with their three headings.
        QCOMPARE(tab->listModel()->rowCount(), 6);
        QTest::mouseClick(findWidget<FilterChipV2>(tab, u"expensesChipButton"_s), Qt::LeftButton);

        // An expense row opens its editor; an invoice row its detail sheet.
        QListView* list = tab->list();
        int expenseRow = -1;
        for (int row = 0; row < tab->listModel()->rowCount(); ++row) {
            // The Expenses filter is on, so the first row that is no heading is an expense and
            // needs no income check.
            if (tab->listModel()->recordAt(row).kind == LedgerListRow::Kind::entry) {
                expenseRow = row;
                break;
            }
        }
        QVERIFY(expenseRow >= 0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(tab->listModel()->index(expenseRow, 0)).center());
        QTRY_VERIFY(screen->expenseCard() && screen->expenseCard()->isVisible());
        QCOMPARE(screen->expenseCard()->windowTitle(), u"Edit Expense"_s);
        screen->expenseCard()->close();
        // The first card has to be gone before the keyboard part, or its wait would be met by the
        // card already open.
        QTRY_VERIFY(!screen->expenseCard());
        // The keyboard opens a row too.
        list->setCurrentIndex(tab->listModel()->index(expenseRow, 0));
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_VERIFY(screen->expenseCard() && screen->expenseCard()->isVisible());
        screen->expenseCard()->close();

        // An empty ledger says where its rows come from.
        const QList<Expense> all = f->store<ExpenseStore>().expenses();
        for (const Expense& e : all)
            f->store<ExpenseStore>().deleteExpense(e);
        // Paid invoices remain in the ledger but the Expenses filter hides them, so the text
        // points to the filter.
        QCOMPARE(findWidget<QLabel>(tab, u"emptyStateLabel"_s)->text(),
                 u"Nothing matches \u2014 clear a filter"_s);
    }

    void pendingInvoiceOpensOverTheTaxTab()
    {
        fill();
        makeScreen();
        chooseTab(u"Tax"_s);
        const Invoice target = f->store<InvoiceStore>().invoices().at(1);
        // Another screen's request comes in as an id on the router while this section is already
        // open.
        f->router().setPendingInvoiceId(target.id);
        QTRY_VERIFY(screen->invoiceSheet() && screen->invoiceSheet()->isVisible());
        QCOMPARE(screen->invoiceSheet()->invoice().id, target.id);
        // The request is used up, so coming back to the section later does not open the sheet
        // again.
        QCOMPARE(f->router().pendingInvoiceId(), std::nullopt);
        QCOMPARE(screen->model().shownTab(), u"Tax"_s);
        // The sheet's edit closes it and opens the editor on the same invoice.
        emit screen->invoiceSheet()->editRequested();
        QTRY_VERIFY(screen->invoiceCard() && screen->invoiceCard()->isVisible());
        QTRY_VERIFY(!screen->invoiceSheet());
    }

    void pendingInvoiceBeforeTheSectionOpens()
    {
        fill();
        const Invoice target = f->store<InvoiceStore>().invoices().at(0);
        // The id is set before the screen exists. The section has to look at the router when it is
        // made and cannot rely on the change signal, which has already gone by.
        f->router().setPendingInvoiceId(target.id);
        makeScreen();
        QTRY_VERIFY(screen->invoiceSheet() && screen->invoiceSheet()->isVisible());
        QCOMPARE(screen->invoiceSheet()->invoice().id, target.id);
    }

    void exports()
    {
        fill();
        makeScreen();
        chooseTab(u"Tax"_s);
        QTemporaryDir out;
        const QString csv = out.filePath(u"t.csv"_s);
        // The path is queued first: the click opens a file panel, and the script answers it with
        // this path.
        dialogs.setNextFile(csv);
        QTest::mouseClick(findWidget<SturdyButton>(screen, u"transactionsCsvButton"_s),
                          Qt::LeftButton);
        QTRY_VERIFY(QFile::exists(csv));
        // The file must hold exactly the text the model gives, read back as UTF-8.
        QCOMPARE(QString::fromUtf8(readFile(csv)), screen->model().transactionsCsv());
        QVERIFY(dialogs.last()->file.suggestedPath.endsWith(u"/workloom-transactions.csv"_s));

        const QString quarters = out.filePath(u"q.csv"_s);
        dialogs.setNextFile(quarters);
        QTest::mouseClick(findWidget<SturdyButton>(screen, u"quarterlyCsvButton"_s),
                          Qt::LeftButton);
        QTRY_VERIFY(QFile::exists(quarters));
        QVERIFY(readFile(quarters).startsWith("quarter,period,income,"));
        QVERIFY(dialogs.last()->file.suggestedPath.endsWith(u"/workloom-quarters-2025-26.csv"_s));

        const QString pdf = out.filePath(u"s.pdf"_s);
        dialogs.setNextFile(pdf);
        QTest::mouseClick(findWidget<SturdyButton>(screen, u"summaryPdfButton"_s), Qt::LeftButton);
        QTRY_VERIFY(QFile::exists(pdf));
        QVERIFY(
            dialogs.last()->file.suggestedPath.endsWith(u"/workloom-tax-summary-2025-26.pdf"_s));
        QPdfDocument document;
        document.load(pdf);
        QCOMPARE(document.pageCount(), 1);
        // The business name was set in init(), so finding it shows that the summary takes it from
        // the settings and that the page holds real text.
        QVERIFY(document.getAllText(0).text().contains(u"Northwind Design"_s));

        // A cancelled panel writes nothing; a failed write says so.
        dialogs.clear();
        QTest::mouseClick(findWidget<SturdyButton>(screen, u"quarterlyCsvButton"_s),
                          Qt::LeftButton);
        QTRY_COMPARE(dialogs.shown().size(), 1);
        // The folder "missing" does not exist, so the write must fail.
        dialogs.setNextFile(out.filePath(u"missing/q.csv"_s));
        QTest::mouseClick(findWidget<SturdyButton>(screen, u"quarterlyCsvButton"_s),
                          Qt::LeftButton);
        // The cancelled panel, this second panel and the message after the failed write make
        // three.
        QTRY_COMPARE(dialogs.shown().size(), 3);
        QCOMPARE(dialogs.last()->kind, u"message"_s);
        QCOMPARE(dialogs.last()->title, u"Couldn\u2019t save the file"_s);
    }

    void taxTabFigures()
    {
        fill();
        makeScreen();
        // Done while the Overview is up, so its label has to appear without the screen being built
        // again.
        bank->setLoaded(false);
        chooseTab(u"Overview"_s);
        QVERIFY(findWidget<QLabel>(screen, u"overviewMissingLabel"_s)->isVisible());
        chooseTab(u"Tax"_s);
        // One request in all by the time the Tax tab is shown, although two tabs miss the
        // statement.
        QCOMPARE(bank->loadRequests(), 1);
        QVERIFY(findWidget<QLabel>(screen, u"statementMissingLabel"_s)->isVisible());
        QCoreApplication::processEvents();
        window->grab().save(shotPath(u"money-tax-statement-missing"_s));
        bank->setLoaded(true);
        // The label goes as soon as the bank reports its lines loaded, with no change of tab.
        QVERIFY(!findWidget<QLabel>(screen, u"statementMissingLabel"_s)->isVisible());
        chooseTab(u"Overview"_s);
        QVERIFY(!findWidget<QLabel>(screen, u"overviewMissingLabel"_s)->isVisible());
        chooseTab(u"Tax"_s);
        // 2025/26 holds everything of early 2026.
        QCOMPARE(findWidget<QLabel>(screen, u"incomeFigureLabel"_s)->text(), u"£8.7k"_s);
        // Under a thousand a figure is exact, as the box rows under it are.
        QCOMPARE(findWidget<QLabel>(screen, u"expensesFigureLabel"_s)->text(), u"£455.40"_s);
        QTest::mouseClick(findWidget<FilterChipV2>(screen, u"currentYearChipButton"_s),
                          Qt::LeftButton);
        // A tax year is named by the calendar year it starts in, so 2025 stands for 2025/26.
        QCOMPARE(screen->model().taxYearStart(), 2025);
        QTest::mouseClick(findWidget<FilterChipV2>(screen, u"previousYearChipButton"_s),
                          Qt::LeftButton);
        QCOMPARE(screen->model().taxYearStart(), 2024);
        // The expenses in fill() begin in January 2026, so the year before has none, and the text
        // stands where the boxes would be.
        QCOMPARE(findWidget<QLabel>(screen, u"noBoxesLabel"_s)->text(),
                 u"No business expenses logged for this year yet."_s);
    }
};

WORKLOOM_TEST_MAIN(TestMoneyScreen)
#include "tst_moneyscreen.moc"
