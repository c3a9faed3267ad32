/*
 * Opens the money section in a real window, clicks the Tax tab's export buttons and checks both
 * what lands on disk and what the user is told. init builds the stores with one expense and
 * makeScreen puts a screen over them. Each test then scripts the path the next file dialog gives
 * back, and only after that clicks, because the click is what opens the dialog. The dialogs shown
 * are counted in the shared scripted service, which init clears so that one row's count does not
 * reach the next.
 */
#include "TestMain.h"

#include "MoneyFixtureStores.h"
#include "MoneyTestData.h"
#include "ScriptedDialogService.h"
#include "SectionFixture.h"
#include "invoices/MacStripeConnect.h"
#include "money/LedgerExport.h"
#include "money/MacMoneyV2.h"
#include "money/MoneyText.h"
#include "stores/ExpenseStore.h"
#include "stores/MoneyAuditLog.h"
#include "stores/ProjectStore.h"
#include "stores/SettingsStore.h"
#include "ui/BriefNotice.h"
#include "ui/FilterChipV2.h"
#include "ui/MacThemeV2.h"
#include "ui/SturdyButton.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace MoneyTestData;

// The Tax tab's exports as a user meets them: a written file is confirmed with its name at
// the foot of the window; a write that fails says so plainly and confirms nothing.
class TestMoneyExports : public QObject
{
    Q_OBJECT

    std::unique_ptr<SectionFixture> f;
    std::unique_ptr<MoneyAuditLog> audit;
    std::unique_ptr<StripeConnect> stripe;
    ScriptedDialogService dialogs;
    std::unique_ptr<QWidget> window;
    // Owned by window through Qt's parent link, so it is never deleted here; cleanup sets it to
    // null once the window is gone.
    MacMoneyV2* screen = nullptr;

    // Called by each test rather than by init, so that a test can set the appearance first: the
    // window's colour scheme is picked here, once.
    void makeScreen()
    {
        window = std::make_unique<QWidget>();
        paintAsWindow(*window,
                      ThemeV2::isDark(window.get()) ? ColorScheme::dark : ColorScheme::light);
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        const MoneyStores stores = MoneyTestData::sectionStores(*f, *audit);
        screen = new MacMoneyV2(MoneySectionServices{stores, f->store<ProjectStore>(), *stripe,
                                                     dialogs, f->path(u"receipts"_s), nullptr},
                                nullptr, window.get());
        screen->model().setCalendar(ukCalendar());
        column->addWidget(screen);
        window->resize(1100, 750);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto* tax = screen->findChild<FilterChipV2*>(u"taxTabButton"_s);
        QVERIFY(tax);
        // The exports are reached as a user reaches them, by choosing the Tax tab before any of
        // its buttons is looked up.
        QTest::mouseClick(tax, Qt::LeftButton);
    }

private slots:
    void init()
    {
        // The default locale belongs to the whole process and reaches only QLocale objects made
        // after it, so it is set before the stores and the screen.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        f = std::make_unique<SectionFixture>();
        f->store<SettingsStore>().setCurrency(u"GBP (£)"_s);
        audit = std::make_unique<MoneyAuditLog>(f->path(u"audit"_s), f->clock());
        stripe = std::make_unique<StripeConnect>(f->preferences());
        dialogs.clear();
        QVERIFY(f->store<ExpenseStore>().addExpense(
            expense(49, at(2026, 1, 3), Expense::ExpenseCategory::software, true, u"Figma"_s)));
    }
    void cleanup()
    {
        // The appearance is shared by the whole process, so a light screenshot row must not leak
        // into the next test.
        MacAppearance::shared().setAppearanceRaw(u"dark"_s);
        // The window goes first because its screen was given stripe, the stores and the audit log;
        // f goes last because the log and stripe were built from its clock, path and preferences.
        window.reset();
        screen = nullptr;
        stripe.reset();
        audit.reset();
        f.reset();
    }

    // "typed" is what the dialog gives back and "fileName" what must be on disk and in the
    // messages; "writable" false points the export at a folder that does not exist.
    void exportConfirmsOrSaysWhyNot_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("writable");
        QTest::newRow("transactions")
            << u"transactionsCsvButton"_s << u"t.csv"_s << u"t.csv"_s << true;
        QTest::newRow("quarters") << u"quarterlyCsvButton"_s << u"q.csv"_s << u"q.csv"_s << true;
        QTest::newRow("tax summary") << u"summaryPdfButton"_s << u"s.pdf"_s << u"s.pdf"_s << true;
        // A name typed without its type's extension is saved, and named, with it.
        QTest::newRow("transactions, no extension")
            << u"transactionsCsvButton"_s << u"t"_s << u"t.csv"_s << true;
        QTest::newRow("quarters, no extension")
            << u"quarterlyCsvButton"_s << u"Q2 2026"_s << u"Q2 2026.csv"_s << true;
        QTest::newRow("tax summary, no extension")
            << u"summaryPdfButton"_s << u"summary"_s << u"summary.pdf"_s << true;
        // Typed as "t" yet reported as "t.csv", so the extension has to be added before the write
        // is tried.
        QTest::newRow("transactions, no such folder")
            << u"transactionsCsvButton"_s << u"t"_s << u"t.csv"_s << false;
        QTest::newRow("tax summary, no such folder")
            << u"summaryPdfButton"_s << u"s.pdf"_s << u"s.pdf"_s << false;
    }

    void exportConfirmsOrSaysWhyNot()
    {
        QFETCH(QString, button);
        QFETCH(QString, typed);
        QFETCH(QString, fileName);
        QFETCH(bool, writable);
        makeScreen();
        QTemporaryDir out;
        // A folder that was never created makes the write fail on any machine, whatever the user's
        // permissions.
        const QString folder = writable ? out.path() : out.filePath(u"missing"_s);
        const QString path = QDir(folder).filePath(fileName);
        dialogs.setNextFile(QDir(folder).filePath(typed));
        auto* export_ = screen->findChild<SturdyButton*>(button);
        QVERIFY(export_);
        QTest::mouseClick(export_, Qt::LeftButton);
        if (writable) {
            // Polled, since the notice may come up after the click has returned.
            QTRY_VERIFY(window->findChild<BriefNotice*>());
            const BriefNotice* notice = window->findChild<BriefNotice*>();
            // Exactly one file: typing "Q2 2026" must leave "Q2 2026.csv" and no bare "Q2 2026"
            // beside it.
            QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{fileName});
            QVERIFY(QFile::exists(path));
            QCOMPARE(notice->text(), u"Saved "_s + fileName);
            QCOMPARE(notice->accessibleName(), notice->text());
            QVERIFY(notice->isVisible());
            // At the foot of the window, inside it.
            QVERIFY(window->rect().contains(notice->geometry()));
            // At the height makeScreen asks for, 750, the notice's lower edge has to lie below
            // 670.
            QVERIFY(notice->geometry().bottom() > window->height() - 80);
            // Just the file dialog; a success brings up no message box.
            QCOMPARE(dialogs.shown().size(), 1);
            return;
        }
        // The file dialog comes first and the failure message second, so the last one shown is the
        // message.
        QTRY_COMPARE(dialogs.shown().size(), 2);
        QCOMPARE(dialogs.last()->kind, u"message"_s);
        QCOMPARE(dialogs.last()->title, MoneyText::writeFailedTitle());
        QCOMPARE(dialogs.last()->text, MoneyText::writeFailedText(path));
        QVERIFY(!window->findChild<BriefNotice*>());
        // An empty directory also proves that the export did not create the missing folder to get
        // its file written.
        QVERIFY(QDir(out.path()).isEmpty());
    }

    // The notice as it shows over the Tax tab, light and dark, kept for a look by eye.
    void noticeScreenshots_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::newRow("light") << u"light"_s;
        QTest::newRow("dark") << u"dark"_s;
    }
    void noticeScreenshots()
    {
        QFETCH(QString, appearance);
        MacAppearance::shared().setAppearanceRaw(appearance);
        makeScreen();
        QTemporaryDir out;
        dialogs.setNextFile(out.filePath(LedgerExport::transactionsFileName()));
        QTest::mouseClick(screen->findChild<SturdyButton*>(u"transactionsCsvButton"_s),
                          Qt::LeftButton);
        QTRY_VERIFY(window->findChild<BriefNotice*>());
        const QImage shot = window->grab().toImage();
        const QString folder =
            QDir(QCoreApplication::applicationDirPath()).filePath(u"screenshots"_s);
        // mkpath also succeeds when the folder is already there, so the light and dark rows can
        // share it and later runs overwrite their pictures.
        QDir().mkpath(folder);
        QVERIFY(
            shot.save(QDir(folder).filePath(u"money-export-notice-"_s + appearance + u".png"_s)));
        // The notice's text stands out from its plate.
        const BriefNotice* notice = window->findChild<BriefNotice*>();
        // 4.5 to 1 is the least contrast WCAG level AA accepts for text of normal size; both
        // colours are resolved for the notice itself, so each appearance is measured with its own
        // pair.
        QVERIFY(ThemeV2::contrastRatio(ThemeV2::text1().resolved(notice),
                                       ThemeV2::sheet().resolved(notice))
                >= 4.5);
    }
};

WORKLOOM_TEST_MAIN(TestMoneyExports)
#include "tst_moneyexports.moc"
