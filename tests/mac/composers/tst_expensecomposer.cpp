/*
 * Runs the expense form in real widgets with simulated keys, clicks and drops, then checks what
 * came out on the other side. make() builds a composer from the objects that init() creates afresh
 * before each test and data row, so a test begins with an empty store, audit log and dialog
 * script. Input goes in through widgets found by object name, and results are read from the store,
 * the log, the receipts folder and the router's celebration signals. Dates depend on the fixture's
 * clock, which stands on 10 March 2026. The two screenshot tests save pictures and compare them
 * with nothing.
 */
#include "TestMain.h"
#include "composers/ComposerBlocks.h"
#include "composers/ComposersText.h"
#include "composers/ExpenseReceiptZone.h"
#include "composers/MacExpenseComposer.h"
#include "composers/ReceiptViewer.h"

#include "ComposerTestSupport.h"
#include "ScriptedDialogService.h"
#include "SectionFixture.h"
#include "stores/ExpenseStore.h"
#include "stores/MoneyAuditLog.h"
#include "stores/ReceiptManager.h"
#include "stores/SettingsStore.h"
#include "ui/AmountField.h"
#include "ui/CapsMeta.h"
#include "ui/MacNavRouter.h"
#include "ui/MacThemeV2.h"
#include "ui/SheetLayer.h"
#include "ui/SturdyButton.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>
#include <QVBoxLayout>

#include <unistd.h>

using namespace Qt::StringLiterals;

// The expense composer and its receipt row, driven as a user would and read back from the
// expense store, its file, the local backend, the audit log and the receipts folder.
class TestExpenseComposer : public QObject
{
    Q_OBJECT

    std::unique_ptr<SectionFixture> f;
    // Created from the fixture's path and clock, so it has to come after the fixture in init() and
    // go before it in cleanup().
    std::unique_ptr<MoneyAuditLog> audit;
    // Answers the composer's file panel: setNextFile() fixes the next reply, and shown() and
    // last() tell which panels were asked for.
    std::unique_ptr<ScriptedDialogService> dialogs;

    // Gives the path only and creates nothing. The folder appears with the first attached receipt,
    // or when a test makes it itself.
    QString receipts() const { return f->path(u"Receipts"_s); }

    // Dereferences the fixture, the log and the dialogs, so it may be called only after init().
    // The values are matched by position: keep the order when a service is added.
    ExpenseComposerServices services()
    {
        return {f->store<ExpenseStore>(),
                f->store<SettingsStore>(),
                f->router(),
                *audit,
                *dialogs,
                f->clock(),
                receipts()};
    }

    // With no parent the composer is a shown top-level window that the caller must delete, which
    // is why callers wrap the result in a unique_ptr. With a parent, Qt's parent ownership
    // applies: the pointer must not be deleted by the caller as well, and showing and sizing are
    // left to the host.
    MacExpenseComposer* make(std::optional<Expense> editing = std::nullopt,
                             QWidget* parent = nullptr)
    {
        // London time and the UK locale are passed in, not taken from the machine, so that typed
        // days such as "5 Jun" and the expected midnights come out alike wherever the tests run.
        auto* composer =
            new MacExpenseComposer(services(), std::move(editing), ComposerTest::london(),
                                   QLocale(QLocale::English, QLocale::UnitedKingdom), parent);
        if (!parent) {
            // Sized before it is shown so that the whole form is laid out at its wanted height.
            // The tests then rely on isVisible(), focus and clicks, which need a shown window.
            composer->resize(560, composer->sizeHint().height());
            composer->show();
        }
        return composer;
    }

    // A file outside the receipts folder, as the user's own documents are.
    QString source(const QString& name, const QByteArray& bytes = "receipt")
    {
        // The folder is made on demand, and a second call with the same name overwrites the first
        // file. An empty string means the file could not be opened or fully written.
        QDir().mkpath(f->path(u"Downloads"_s));
        const QString path = f->path(u"Downloads/"_s + name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return path;
    }

    // Writes a real one-page PDF, so that the viewer has something it can load and count pages of.
    // The path is handed back for direct use in a URL, or empty if painting did not end well.
    QString pdfSource(const QString& path)
    {
        QPdfWriter writer(path);
        // At 72 dots per inch one unit is one point, so the coordinates and sizes below are in
        // points whatever the screen.
        writer.setResolution(72);
        QPainter painter(&writer);
        QFont font = painter.font();
        font.setPointSize(28);
        painter.setFont(font);
        painter.drawText(QPointF(60, 100), u"Receipt £24.99"_s);
        // The bar is the mark showsGreen() looks for; text alone would be hard to detect in a
        // grab.
        painter.fillRect(QRectF(60, 130, 300, 12), Qt::darkGreen);
        // Ended by hand, not by the destructor, because end() completes the document and its
        // result tells whether there was an active painter at all.
        return painter.end() ? path : QString();
    }

    // The 40 by 30 size is checked again in viewConfinement(), so change both together. The format
    // is named outright and does not depend on the suffix of the path.
    QString pngSource(const QString& path)
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        return image.save(path, "PNG") ? path : QString();
    }

    // Tells whether the page has been drawn, by looking for the bar that pdfSource() paints.
    // Qt::darkGreen is (0, 128, 0) and passes the three limits, while white paper fails on red and
    // blue. Looking at one pixel in four is enough, as the bar is many pixels wide and high.
    static bool showsGreen(QWidget* widget)
    {
        const QImage image = widget->grab().toImage();
        for (int y = 0; y < image.height(); y += 2) {
            for (int x = 0; x < image.width(); x += 2) {
                const QColor c = image.pixelColor(x, y);
                if (c.green() > 80 && c.red() < 40 && c.blue() < 40)
                    return true;
            }
        }
        return false;
    }

    // A folder that does not exist yields an empty list, so a count of zero does not prove that
    // the folder was made.
    static QStringList storedReceipts(const QString& folder)
    {
        return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot);
    }

    // A drag over `target` that ends in a drop; true when the drop was taken.
    static bool drop(QWidget* target, const QList<QUrl>& urls)
    {
        // The events are delivered directly and handled before sendEvent() returns, so the mime
        // data can live on the stack. Only the drop's own acceptance is returned. An accepted drop
        // does not mean that the copy worked: copyFailures() gets true here and finds the failure
        // in the row's error text.
        QMimeData data;
        data.setUrls(urls);
        const QPoint at(5, 5);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        return dropped.isAccepted();
    }

    // Builds the value in memory only; a test that needs it in the store must add it. The day lies
    // in 2024, before the clock's year, so that losing the year on an edit would show.
    Expense storedExpense(double amount, const std::optional<QString>& receiptPath = std::nullopt)
    {
        Expense e;
        e.id = QUuid::createUuid();
        e.title = u"Figma subscription"_s;
        e.amount = amount;
        e.category = Expense::ExpenseCategory::software;
        e.date = Date::fromDateTime(ComposerTest::londonTime(QDate(2024, 11, 5)));
        e.notes = u"Annual plan"_s;
        e.receiptPath = receiptPath;
        e.isBusinessExpense = true;
        return e;
    }

    static ExpenseReceiptZone* zone(QWidget* composer)
    {
        return findWidget<ExpenseReceiptZone>(composer, u"receiptZone"_s);
    }

private slots:
    // Qt Test calls this before each test function and before each row of a data-driven one, so
    // rows cannot see one another's expenses or receipts.
    void init()
    {
        f = std::make_unique<SectionFixture>();
        audit = std::make_unique<MoneyAuditLog>(f->path(u"audit"_s), f->clock());
        dialogs = std::make_unique<ScriptedDialogService>();
    }

    // The log goes first because it was built on the fixture's path and clock. The dialogs take
    // nothing from the fixture and are simply replaced by the next init().
    void cleanup()
    {
        audit.reset();
        f.reset();
    }

    // The full path of a new expense: form, store, celebration, audit log, the store's file and
    // the backend row, each checked in turn for the same values.
    void addsThroughTheForm()
    {
        QVERIFY(f->startBackend());
        auto& expenses = f->store<ExpenseStore>();
        // The user is set before anything is saved, since the test ends by looking for the expense
        // among the backend's rows.
        expenses.setUserId(QUuid::fromString(f->user()->userId));
        std::unique_ptr<MacExpenseComposer> composer(make());
        QSignalSpy done(composer.get(), &MacExpenseComposer::done);
        // Collects both router signals in one list so that their order can be compared. The tick
        // entry also carries the store's size at that moment, which shows whether the expense was
        // already in the store when the celebration fired.
        QList<QString> order;
        connect(&f->router(), &MacNavRouter::celebrationKindChanged, this,
                [&] { order << u"kind"_s; });
        connect(&f->router(), &MacNavRouter::celebrationTickChanged, this,
                [&] { order << u"tick"_s + QString::number(expenses.expenses().size()); });

        auto* amount = findWidget<QLineEdit>(composer.get(), u"amountLineEdit"_s);
        QCOMPARE(amount->placeholderText(), u"£ Amount"_s);
        // The test never sets focus, so this proves the composer puts it in the amount field by
        // itself. Window activation arrives through the event loop, hence the retry.
        QTRY_VERIFY(amount->hasFocus());
        QTest::keyClicks(amount, u"£1,250.50"_s);
        auto* description = findWidget<QLineEdit>(composer.get(), u"descriptionLineEdit"_s);
        QCOMPARE(description->placeholderText(), u"What was it? e.g. Figma subscription"_s);
        // The white space around the words must not reach the title, the log or the backend; the
        // expected text further down is plain "Train to Leeds".
        QTest::keyClicks(description, u"\u00A0 Train to Leeds\t"_s);

        auto* category = findWidget<QAbstractButton>(composer.get(), u"categoryButton"_s);
        QCOMPARE(ThemeV2::plainButtonText(category), u"Software & Subscriptions"_s);
        auto* box = findWidget<CapsMeta>(composer.get(), u"hmrcBoxCaption"_s);
        QCOMPARE(box->text(), u"Phone, stationery and other office costs"_s);
        QTest::mouseClick(category, Qt::LeftButton);
        auto* menu = category->findChild<QMenu*>(u"categoryMenu"_s);
        QVERIFY(menu);
        QStringList entries;
        // iconText() is the action's text without mnemonic markers, so the ampersand in "Software
        // & Subscriptions" compares as a reader sees it.
        for (QAction* a : menu->actions())
            entries << a->iconText();
        QCOMPARE(entries,
                 (QStringList{u"Software & Subscriptions"_s, u"Equipment"_s, u"Travel"_s,
                              u"Office Supplies"_s, u"Marketing"_s, u"Professional Services"_s,
                              u"Utilities"_s, u"Insurance"_s, u"Other"_s}));
        // Index 2 is the third entry, Travel, as the list just compared confirms. The button and
        // the tax caption have to follow the choice together.
        menu->actions().at(2)->trigger();
        QCOMPARE(ThemeV2::plainButtonText(category), u"Travel"_s);
        QCOMPARE(box->text(), u"Car, van and travel"_s);

        QVERIFY(findWidget<ComposerChip>(composer.get(), u"todayChip"_s)->isSelected());
        QTest::mouseClick(findWidget<ComposerChip>(composer.get(), u"yesterdayChip"_s),
                          Qt::LeftButton);
        auto* business = findWidget<QAbstractButton>(composer.get(), u"businessToggle"_s);
        QVERIFY(business->isChecked());
        QCOMPARE(business->toolTip(), u"Business expenses count toward your tax records"_s);
        QTest::mouseClick(business, Qt::LeftButton);
        QVERIFY(!business->isChecked());
        const QString ticket = pdfSource(f->path(u"ticket.pdf"_s));
        QVERIFY(drop(composer.get(), {QUrl::fromLocalFile(ticket)}));
        QVERIFY(composer->receiptPath());

        // Return in the description saves the form just as the button would; no click on the
        // button is needed.
        QTest::keyClick(description, Qt::Key_Return);
        QCOMPARE(done.size(), 1);
        // The kind must be set before the tick, so that whoever reacts to the tick reads the right
        // kind. "tick1" means that one expense was stored by then.
        QCOMPARE(order, (QList<QString>{u"kind"_s, u"tick1"_s}));
        QCOMPARE(f->router().celebrationKind(), std::optional<QString>(u"Expense"_s));
        QCOMPARE(expenses.expenses().size(), 1);
        const Expense made = expenses.expenses().first();
        QCOMPARE(made.title, u"Train to Leeds"_s);
        QCOMPARE(made.amount, 1250.5);
        QCOMPARE(made.category, Expense::ExpenseCategory::travel);
        // The clock stands on 10 March, and the yesterday chip was clicked, so the stored day is 9
        // March at London's time.
        QCOMPARE(made.date.toDateTime(), ComposerTest::londonTime(QDate(2026, 3, 9)));
        QCOMPARE(made.notes, std::nullopt);
        QVERIFY(!made.isBusinessExpense);
        QCOMPARE(made.receiptPath, composer->receiptPath());
        // The stored path must already be canonical. Temporary folders on macOS are often reached
        // through a symbolic link, so comparing with the plain receipts() path could fail for the
        // same folder.
        QCOMPARE(QFileInfo(*made.receiptPath).absolutePath(),
                 QFileInfo(receipts()).canonicalFilePath());

        QCOMPARE(audit->events().size(), 1);
        const MoneyAuditEvent logged = audit->events().first();
        QCOMPARE(logged.entityType, u"expense"_s);
        QCOMPARE(logged.entityId, made.id);
        QCOMPARE(logged.action, u"created"_s);
        // The log writes the amount without grouping and with no padding to pence: 1250.5 gives
        // £1250.5, and a whole 12 gives £12.0 in descriptionTrims(). Receipt, day and business
        // flag are not mentioned.
        QCOMPARE(logged.summary, u"Train to Leeds — £1250.5 (Travel)"_s);

        // The second store reads from the folder, so pending changes have to be written out first;
        // otherwise the check could see an older state.
        expenses.flush();
        ExpenseStore reread(f->folder(), f->clock());
        QCOMPARE(reread.expenses().size(), 1);
        QCOMPARE(reread.expenses().first().title, u"Train to Leeds"_s);
        QCOMPARE(reread.expenses().first().receiptPath, made.receiptPath);

        // The backend row has its own field names, such as is_business_expense, and holds the
        // category under its displayed name, not as a number.
        const QJsonArray rows = ComposerTest::backendRows(*f, u"expenses"_s, 1);
        QCOMPARE(rows.size(), 1);
        const QJsonObject row = rows.first().toObject();
        QCOMPARE(row.value(u"title"_s).toString(), u"Train to Leeds"_s);
        QCOMPARE(row.value(u"amount"_s).toDouble(), 1250.5);
        QCOMPARE(row.value(u"category"_s).toString(), u"Travel"_s);
        QCOMPARE(row.value(u"is_business_expense"_s).toBool(), false);
    }

    // What the amount field lets through to the store; never a non-finite or absurd amount.
    // The field takes only what it can read and says beside it what it cannot, so Return never
    // does nothing unsaid.
    void amountsThroughTheForm_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kept"); // what the field holds after the keys
        // Zero stands for "nothing is stored": the test then expects an empty store, no done
        // signal and no celebration.
        QTest::addColumn<double>("stored");
        QTest::addColumn<bool>("tooLarge");
        QTest::addColumn<QString>("notice"); // empty: none shows
        const QString refused = AmountField::refusedKeyText();
        QTest::newRow("pounds and commas")
            << u"£1,250.50"_s << u"£1,250.50"_s << 1250.5 << false << QString();
        // The field keeps the text, but it is read neither as 12.5 nor as 1250. The comma groups
        // thousands and "12,50" is no valid grouping, so nothing is stored and the notice quotes
        // the text.
        QTest::newRow("comma is no decimal point")
            << u"12,50"_s << u"12,50"_s << 0.0 << false << AmountField::unreadableText(u"12,50"_s);
        QTest::newRow("letters refused") << u"£abc"_s << u"£"_s << 0.0 << false << refused;
        QTest::newRow("minus refused") << u"-"_s << QString() << 0.0 << false << refused;
        QTest::newRow("exponent refused") << u"e"_s << QString() << 0.0 << false << refused;
        QTest::newRow("trailing stop") << u"5."_s << u"5."_s << 5.0 << false << QString();
        QTest::newRow("leading stop") << u".5"_s << u".5"_s << 0.5 << false << QString();
        // The refused key raises the notice, yet the "1.2" that remains is valid and is stored. A
        // notice about a key does not block saving.
        QTest::newRow("second stop refused") << u"1.2."_s << u"1.2"_s << 1.2 << false << refused;
        QTest::newRow("zero") << u"0"_s << u"0"_s << 0.0 << false << QString();
        QTest::newRow("nan") << u"nan"_s << QString() << 0.0 << false << refused;
        // The limit is inclusive: exactly 1,000,000,000 is stored as 1e9, while one penny more, in
        // the next row, is refused.
        QTest::newRow("£1bn is the most")
            << u"£1,000,000,000"_s << u"£1,000,000,000"_s << 1e9 << false << QString();
        // Too large is told by its own error label, not by the notice, so the notice column stays
        // empty while tooLarge is true.
        QTest::newRow("over £1bn")
            << u"£1,000,000,000.01"_s << u"£1,000,000,000.01"_s << 0.0 << true << QString();
        // Four hundred nines exceed the largest double, about 1.8e308, so the number becomes
        // infinite. It has to be treated as too large and never reach the store.
        QTest::newRow("reads as infinity")
            << QString(400, u'9') << QString(400, u'9') << 0.0 << true << QString();
    }

    void amountsThroughTheForm()
    {
        QFETCH(QString, text);
        QFETCH(QString, kept);
        QFETCH(double, stored);
        QFETCH(bool, tooLarge);
        QFETCH(QString, notice);
        std::unique_ptr<MacExpenseComposer> composer(make());
        QSignalSpy done(composer.get(), &MacExpenseComposer::done);
        auto* amount = findWidget<QLineEdit>(composer.get(), u"amountLineEdit"_s);
        auto* footer = findWidget<ComposerFooter>(composer.get(), u"composerFooter"_s);
        // The description is filled in first so that the amount alone decides whether the form can
        // be saved.
        QTest::keyClicks(findWidget<QLineEdit>(composer.get(), u"descriptionLineEdit"_s),
                         u"Coffee"_s);
        QTest::keyClicks(amount, text);
        // Read before Return: the size error and the footer's state must already follow the
        // typing.
        QCOMPARE(findWidget<QLabel>(composer.get(), u"amountErrorLabel"_s)->isVisible(), tooLarge);
        QCOMPARE(footer->canCreate(), stored > 0);
        QTest::keyClick(amount, Qt::Key_Return);
        // The composer reports done but does not close itself, so its fields can still be read
        // after a successful save.
        QCOMPARE(amount->text(), kept);
        auto* said = findWidget<QLabel>(composer.get(), u"amountLineEditNotice"_s);
        QCOMPARE(said->isVisible(), !notice.isEmpty());
        if (!notice.isEmpty())
            QCOMPARE(said->text(), notice);
        // The dimmed button, still clickable, refuses the same amounts.
        if (stored <= 0)
            QTest::mouseClick(footer->createButton(), Qt::LeftButton);
        // A reference into the store, taken once the attempts are over. For a refused amount that
        // means both Return and the button have been tried.
        auto& expenses = f->store<ExpenseStore>().expenses();
        QCOMPARE(expenses.size(), stored > 0 ? 1 : 0);
        QCOMPARE(done.size(), stored > 0 ? 1 : 0);
        if (stored > 0)
            QCOMPARE(expenses.first().amount, stored);
        else
            QCOMPARE(f->router().celebrationTick(), 0);
    }

    // The card as drawn with an amount it cannot read said under the field, in both appearances.
    void unreadableAmountScreenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void unreadableAmountScreenshots()
    {
        QFETCH(bool, dark);
        QWidget host;
        // Set before the card colour is resolved against the host and before the composer is made,
        // so that both come up in the wanted appearance.
        ThemeV2::setSchemeOverride(&host, dark ? ColorScheme::dark : ColorScheme::light);
        // On the card it lies on in the window.
        QPalette card = host.palette();
        card.setColor(QPalette::Window, ThemeV2::card().resolved(&host));
        host.setPalette(card);
        host.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&host);
        // The host lives on the stack and owns the composer, so nothing deletes it here.
        MacExpenseComposer* composer = make(std::nullopt, &host);
        column->addWidget(composer);
        host.resize(600, host.sizeHint().height());
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        auto* amount = findWidget<QLineEdit>(composer, u"amountLineEdit"_s);
        amount->setFocus();
        QTest::keyClicks(amount, u"12,50"_s);
        // Return on an amount that cannot be read brings up the notice and leaves the form open
        // for the picture.
        QTest::keyClick(amount, Qt::Key_Return);
        auto* notice = findWidget<QLabel>(composer, u"amountLineEditNotice"_s);
        QVERIFY(notice->isVisible());
        // Under the field, clear of the description below it.
        const QRect field = amount->geometry();
        // geometry() is relative to the parent, while the description's top is mapped to the
        // composer. The comparisons therefore hold only as long as the field and its notice lie
        // directly in the composer's own coordinates.
        QVERIFY(notice->geometry().top() >= field.bottom());
        QVERIFY(notice->geometry().bottom()
                < findWidget<QLineEdit>(composer, u"descriptionLineEdit"_s)
                      ->mapTo(composer, QPoint(0, 0))
                      .y());
        // The pictures go beside the test program, one for each appearance, and a later run
        // overwrites them.
        const QString folder = QCoreApplication::applicationDirPath() + u"/screenshots"_s;
        QDir().mkpath(folder);
        QVERIFY(host.grab().save(QDir(folder).filePath(
            u"expense-amount-unread-"_s + (dark ? u"dark"_s : u"light"_s) + u".png"_s)));
    }

    void descriptionTrims_data()
    {
        QTest::addColumn<QString>("typed");
        // An empty title means that nothing may be stored: a description of white space alone
        // counts as missing.
        QTest::addColumn<QString>("title");
        QTest::newRow("spaces and tabs") << u"  Figma\t"_s << u"Figma"_s;
        QTest::newRow("Unicode spaces") << u"\u2003Figma\u00A0"_s << u"Figma"_s;
        QTest::newRow("inner spaces kept") << u" Figma  plan "_s << u"Figma  plan"_s;
        QTest::newRow("blank") << u" \t\u00A0"_s << QString();
    }

    void descriptionTrims()
    {
        QFETCH(QString, typed);
        QFETCH(QString, title);
        std::unique_ptr<MacExpenseComposer> composer(make());
        QTest::keyClicks(findWidget<QLineEdit>(composer.get(), u"amountLineEdit"_s), u"12"_s);
        auto* description = findWidget<QLineEdit>(composer.get(), u"descriptionLineEdit"_s);
        // Set as a whole, not typed, so that tabs and Unicode spaces land in the field as they are
        // and no key handling comes between.
        description->setText(typed);
        QTest::keyClick(description, Qt::Key_Return);
        auto& expenses = f->store<ExpenseStore>().expenses();
        QCOMPARE(expenses.size(), title.isEmpty() ? 0 : 1);
        if (!title.isEmpty()) {
            QCOMPARE(expenses.first().title, title);
            // The log must use the trimmed title as well. The category is the one a new form
            // starts with, since the test does not choose any.
            QCOMPARE(audit->events().first().summary,
                     title + u" — £12.0 (Software & Subscriptions)"_s);
        }
    }

    void dayChoices()
    {
        std::unique_ptr<MacExpenseComposer> composer(make());
        auto* today = findWidget<ComposerChip>(composer.get(), u"todayChip"_s);
        auto* yesterday = findWidget<ComposerChip>(composer.get(), u"yesterdayChip"_s);
        auto* custom = findWidget<QLineEdit>(composer.get(), u"customDayLineEdit"_s);
        QCOMPARE(custom->placeholderText(), u"5 Jun"_s);
        // The chosen chip stays chosen when clicked again.
        QTest::mouseClick(today, Qt::LeftButton);
        QVERIFY(today->isSelected());
        // Typing a day takes the selection off both chips; the day in the field now decides.
        QTest::keyClicks(custom, u"29 Feb"_s);
        QVERIFY(!today->isSelected() && !yesterday->isSelected());
        // The selection index does not tell a typed day from an emptied field: it is 0 here and
        // again after the field is cleared. Ask resolvedDate() for the day that will be stored.
        QCOMPARE(composer->daySelection(), 0);
        // 10 March 2026: the latest 29 February was in 2024.
        QCOMPARE(composer->resolvedDate().toDateTime(),
                 ComposerTest::londonTime(QDate(2024, 2, 29)));
        // Return in the day field does not save.
        QTest::keyClicks(findWidget<QLineEdit>(composer.get(), u"amountLineEdit"_s), u"4"_s);
        QTest::keyClicks(findWidget<QLineEdit>(composer.get(), u"descriptionLineEdit"_s),
                         u"Pens"_s);
        // Amount and description are filled in by now, so the form could be saved. The empty store
        // thus shows that the day field keeps Return to itself, and not that something was
        // missing.
        QTest::keyClick(custom, Qt::Key_Return);
        QVERIFY(f->store<ExpenseStore>().expenses().isEmpty());
        // Emptied, the custom day reads as today with no chip chosen.
        custom->clear();
        QCOMPARE(composer->daySelection(), 0);
        QCOMPARE(composer->resolvedDate().toDateTime(),
                 ComposerTest::londonTime(QDate(2026, 3, 10)));
        // Chip and typed day exclude each other and the last one used wins: clicking yesterday
        // clears the text, and typing again takes over from the chip. The save below must use 1
        // March, not yesterday's 9 March.
        QTest::keyClicks(custom, u"1 Mar"_s);
        QTest::mouseClick(yesterday, Qt::LeftButton);
        QVERIFY(yesterday->isSelected());
        QCOMPARE(custom->text(), QString());
        QTest::keyClicks(custom, u"1 Mar"_s);
        QTest::mouseClick(
            findWidget<ComposerFooter>(composer.get(), u"composerFooter"_s)->createButton(),
            Qt::LeftButton);
        QCOMPARE(f->store<ExpenseStore>().expenses().first().date.toDateTime(),
                 ComposerTest::londonTime(QDate(2026, 3, 1)));
    }

    void newFormDefaults()
    {
        std::unique_ptr<MacExpenseComposer> composer(make());
        QVERIFY(!composer->isEditing());
        QCOMPARE(findWidget<SturdyButton>(composer.get(), u"createButton"_s)->label(),
                 u"Add Expense"_s);
        QCOMPARE(findWidget<QLabel>(composer.get(), u"footerHintLabel"_s)->text(),
                 u"Press ↩ to save"_s);
        // findChild() is used because absence is the expected result: it returns null when there
        // is no such button, which is right for a new expense.
        QVERIFY(!composer->findChild<QWidget*>(u"deleteButton"_s));
        QVERIFY(!zone(composer.get())->showsAttached());
        QCOMPARE(zone(composer.get())->hintText(), u"Drop a receipt here — image or PDF"_s);
        QSignalSpy done(composer.get(), &MacExpenseComposer::done);
        QSignalSpy cancel(composer.get(), &MacExpenseComposer::cancelRequested);
        // An amount is typed first so that cancelling has something to discard. Cancel emits its
        // own signal and must not emit done, store or log anything.
        QTest::keyClicks(findWidget<QLineEdit>(composer.get(), u"amountLineEdit"_s), u"9"_s);
        QTest::mouseClick(findWidget<SturdyButton>(composer.get(), u"cancelButton"_s),
                          Qt::LeftButton);
        QCOMPARE(cancel.size(), 1);
        QCOMPARE(done.size(), 0);
        QVERIFY(f->store<ExpenseStore>().expenses().isEmpty());
        QVERIFY(audit->events().isEmpty());
    }

    // Editing keeps the stored date (year and all) unless the day is retyped, logs what
    // changed and never celebrates; deleting happens at once and leaves the receipt on disk.
    void editsAndDeletes()
    {
        auto& expenses = f->store<ExpenseStore>();
        QVERIFY(expenses.addExpense(storedExpense(12)));
        // Copied, not referenced, because the saves below replace the store's entry and the old
        // values are needed for comparison.
        Expense stored = expenses.expenses().first();
        {
            std::unique_ptr<MacExpenseComposer> composer(make(stored));
            QCOMPARE(findWidget<QLineEdit>(composer.get(), u"amountLineEdit"_s)->text(), u"12"_s);
            auto* day = findWidget<QLineEdit>(composer.get(), u"customDayLineEdit"_s);
            // A stored date is shown with its year, unlike the short form a user types. That is
            // how a day from 2024 survives a save in 2026.
            QCOMPARE(day->text(), u"5 Nov 2024"_s);
            // The year is seen, not scrolled out of the field.
            QStyleOptionFrame option;
            option.initFrom(day);
            const QRect inside =
                day->style()->subElementRect(QStyle::SE_LineEditContents, &option, day);
            // The width is measured with a longer date than the one shown: September shortens to
            // four letters, "Sept", and the day has two digits. If that fits in the part of the
            // field that holds text, the shown date does too.
            QVERIFY2(day->fontMetrics().horizontalAdvance(u"28 Sept 2024"_s) <= inside.width(),
                     qPrintable(QString::number(inside.width())));
            QVERIFY(!findWidget<ComposerChip>(composer.get(), u"todayChip"_s)->isSelected());
            QCOMPARE(findWidget<SturdyButton>(composer.get(), u"createButton"_s)->label(),
                     u"Save Expense"_s);
            QVERIFY(findWidget<QAbstractButton>(composer.get(), u"deleteButton"_s)->isVisible());
            QSignalSpy done(composer.get(), &MacExpenseComposer::done);
            // Saving with nothing changed is allowed. It still reports done and logs an update,
            // with the general summary "edited" since the amount is the same.
            QTest::mouseClick(findWidget<SturdyButton>(composer.get(), u"createButton"_s),
                              Qt::LeftButton);
            QCOMPARE(done.size(), 1);
        }
        Expense saved = expenses.expenses().first();
        QCOMPARE(saved.date, stored.date);
        // The notes must pass through the composer untouched, so an edit has to start from the
        // stored expense and not from an empty one.
        QCOMPARE(saved.notes, stored.notes);
        QCOMPARE(audit->events().last().action, u"updated"_s);
        QCOMPARE(audit->events().last().summary, u"Figma subscription edited"_s);

        {
            std::unique_ptr<MacExpenseComposer> composer(make(saved));
            auto* amount = findWidget<QLineEdit>(composer.get(), u"amountLineEdit"_s);
            amount->setText(u"15"_s);
            auto* custom = findWidget<QLineEdit>(composer.get(), u"customDayLineEdit"_s);
            // Retyped without a year, the day is worked out afresh from the clock: 3 March becomes
            // 2026, and the stored year 2024 does not carry over.
            custom->setText(u"3 Mar"_s);
            QTest::keyClick(amount, Qt::Key_Return);
        }
        saved = expenses.expenses().first();
        QCOMPARE(saved.amount, 15.0);
        QCOMPARE(saved.date.toDateTime(), ComposerTest::londonTime(QDate(2026, 3, 3)));
        QCOMPARE(audit->events().last().summary, u"Figma subscription amount £12.0 → £15.0"_s);
        QCOMPARE(f->router().celebrationTick(), 0);

        // More than two decimals show rounded, and saving stores and logs the rounded amount.
        saved.amount = 15.4567;
        // Written straight to the store to get four decimals into it, so that the composer opens
        // on an amount finer than pence.
        QVERIFY(expenses.updateExpense(saved));
        {
            std::unique_ptr<MacExpenseComposer> composer(make(expenses.expenses().first()));
            auto* amount = findWidget<QLineEdit>(composer.get(), u"amountLineEdit"_s);
            QCOMPARE(amount->text(), u"15.46"_s);
            // The user changes nothing here, yet Return takes the amount from the field: 15.4567
            // is shown as 15.46, stored as 15.46 and logged as a change between the two.
            QTest::keyClick(amount, Qt::Key_Return);
        }
        QCOMPARE(expenses.expenses().first().amount, 15.46);
        QCOMPARE(audit->events().last().summary, u"Figma subscription amount £15.4567 → £15.46"_s);

        // attach() copies the file into the receipts folder and returns the copy's path. The
        // expense is then linked to it through the store, so that deletion has a receipt to leave
        // behind.
        const std::optional<QString> copy =
            ReceiptManager::attach(QUrl::fromLocalFile(source(u"r.pdf"_s)), receipts());
        QVERIFY(copy);
        saved = expenses.expenses().first();
        saved.receiptPath = copy;
        QVERIFY(expenses.updateExpense(saved));
        {
            std::unique_ptr<MacExpenseComposer> composer(make(expenses.expenses().first()));
            QSignalSpy done(composer.get(), &MacExpenseComposer::done);
            // The form's values are not what is deleted or logged.
            findWidget<QLineEdit>(composer.get(), u"descriptionLineEdit"_s)->setText(u"X"_s);
            QTest::mouseClick(findWidget<QAbstractButton>(composer.get(), u"deleteButton"_s),
                              Qt::LeftButton);
            QCOMPARE(done.size(), 1);
        }
        QVERIFY(expenses.expenses().isEmpty());
        QCOMPARE(audit->events().last().action, u"deleted"_s);
        // The summary has the stored title, not the "X" left in the field, and unlike a creation
        // it names no category.
        QCOMPARE(audit->events().last().summary, u"Figma subscription — £15.46"_s);
        QVERIFY(QFileInfo::exists(*copy));
        QCOMPARE(f->router().celebrationTick(), 0);
    }

    // The expense is built but never added to the store, as if it had been deleted elsewhere while
    // its form was open. Saving must not recreate it: no done signal, no log entry, an error in
    // view and the typed amount still there.
    void editingAnExpenseNoLongerStored()
    {
        std::unique_ptr<MacExpenseComposer> composer(make(storedExpense(12)));
        QSignalSpy done(composer.get(), &MacExpenseComposer::done);
        findWidget<QLineEdit>(composer.get(), u"amountLineEdit"_s)->setText(u"20"_s);
        QTest::mouseClick(findWidget<SturdyButton>(composer.get(), u"createButton"_s),
                          Qt::LeftButton);
        QCOMPARE(done.size(), 0);
        QVERIFY(audit->events().isEmpty());
        auto* error = findWidget<QLabel>(composer.get(), u"saveErrorLabel"_s);
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), ComposersText::expenseNoLongerStored());
        QCOMPARE(findWidget<QLineEdit>(composer.get(), u"amountLineEdit"_s)->text(), u"20"_s);
    }

    void receiptDropsAndReplacement()
    {
        std::unique_ptr<MacExpenseComposer> composer(make());
        ExpenseReceiptZone* row = zone(composer.get());
        // A copy is named by an upper-case UUID without braces plus a suffix. The anchors make the
        // pattern cover the whole name, so nothing of the user's own file name can remain in it.
        const QRegularExpression stored(
            u"\\A[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.(pdf|txt)\\z"_s);

        // Two files at once: only the first is attached, under a new name.
        const QString first = source(u"first.pdf"_s, "first");
        QVERIFY(drop(composer.get(),
                     {QUrl::fromLocalFile(first), QUrl::fromLocalFile(source(u"second.pdf"_s))}));
        QVERIFY(composer->receiptPath());
        const QString firstCopy = *composer->receiptPath();
        QVERIFY(row->showsAttached());
        // The row shows the name of the copy, not "first.pdf".
        QCOMPARE(row->shownName(), QFileInfo(firstCopy).fileName());
        QVERIFY(stored.match(row->shownName()).hasMatch());
        QFile copied(firstCopy);
        QVERIFY(copied.open(QIODevice::ReadOnly));
        QCOMPARE(copied.readAll(), QByteArray("first"));
        QCOMPARE(storedReceipts(receipts()).size(), 1);

        // A text file dropped on a field replaces it; both copies stay.
        auto* amount = findWidget<QLineEdit>(composer.get(), u"amountLineEdit"_s);
        // The drop is aimed at a text field, which could otherwise insert the file's address as
        // text. The field must stay empty and the composer take the file as its receipt.
        QVERIFY(drop(amount, {QUrl::fromLocalFile(source(u"notes.txt"_s))}));
        QCOMPARE(amount->text(), QString());
        QVERIFY(composer->receiptPath() != firstCopy);
        QVERIFY(composer->receiptPath()->endsWith(u".txt"_s));
        // Replacing a receipt only changes the composer's path; the first copy remains in the
        // folder, so the count goes up.
        QCOMPARE(storedReceipts(receipts()).size(), 2);

        // The same file twice makes two copies; one without an extension is stored as a PDF.
        const QString bare = source(u"scan"_s);
        QVERIFY(drop(composer.get(), {QUrl::fromLocalFile(bare)}));
        QVERIFY(drop(composer.get(), {QUrl::fromLocalFile(bare)}));
        QVERIFY(composer->receiptPath()->endsWith(u".pdf"_s));
        QCOMPARE(storedReceipts(receipts()).size(), 4);
        // The user's file is copied, not moved, so the original must still be where it was.
        QVERIFY(QFileInfo::exists(bare));

        // A copy removed from disk shows as no receipt; the form keeps its path.
        const QString gone = *composer->receiptPath();
        QVERIFY(QFile::remove(gone));
        // The row is asked to look at the disk again. What it shows depends on whether the file
        // exists, while the composer's path is left alone.
        row->refresh();
        QVERIFY(!row->showsAttached());
        QCOMPARE(composer->receiptPath(), std::optional<QString>(gone));

        // Removed with the cross, the expense is saved without a receipt; copies stay.
        QVERIFY(drop(composer.get(), {QUrl::fromLocalFile(first)}));
        QTest::mouseClick(findWidget<QAbstractButton>(composer.get(), u"removeReceiptButton"_s),
                          Qt::LeftButton);
        QCOMPARE(composer->receiptPath(), std::nullopt);
        QVERIFY(!row->showsAttached());
        QTest::keyClicks(amount, u"3"_s);
        QTest::keyClicks(findWidget<QLineEdit>(composer.get(), u"descriptionLineEdit"_s),
                         u"Stamps"_s);
        QTest::keyClick(amount, Qt::Key_Return);
        QCOMPARE(f->store<ExpenseStore>().expenses().first().receiptPath, std::nullopt);
        // The count adds up from the steps above: two copies from the first drops, two of the bare
        // file, minus the one deleted on disk, plus the one dropped last, makes 4. The cross
        // deleted nothing.
        QCOMPARE(storedReceipts(receipts()).size(), 4);
    }

    void dragOverTheFormAndRefusedDrops()
    {
        std::unique_ptr<MacExpenseComposer> composer(make());
        ExpenseReceiptZone* row = zone(composer.get());
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(source(u"a.pdf"_s))});
        QDragEnterEvent enter(QPoint(3, 3), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        // Sent to a child field on purpose: files held over any input have to light up the receipt
        // row, wherever in the form the pointer is.
        QApplication::sendEvent(findWidget<QLineEdit>(composer.get(), u"descriptionLineEdit"_s),
                                &enter);
        QVERIFY(enter.isAccepted());
        QVERIFY(row->isDropTargeted());
        QCOMPARE(row->hintText(), u"Drop it"_s);
        QDragLeaveEvent leave;
        // Leaving without a drop must undo the highlight and bring back the usual hint.
        QApplication::sendEvent(composer.get(), &leave);
        QVERIFY(!row->isDropTargeted());
        QCOMPARE(row->hintText(), u"Drop a receipt here — image or PDF"_s);

        // Plain text is not the form's: the field may take it.
        QMimeData text;
        text.setText(u"12"_s);
        QDragEnterEvent textEnter(QPoint(3, 3), Qt::CopyAction, &text, Qt::LeftButton,
                                  Qt::NoModifier);
        // Starts the event as not accepted, so that the check below shows the composer left it
        // alone.
        textEnter.ignore();
        QApplication::sendEvent(composer.get(), &textEnter);
        QVERIFY(!textEnter.isAccepted());
        QVERIFY(!row->isDropTargeted());

        // A link that is no local file is refused, and the row says so.
        QVERIFY(!drop(composer.get(), {QUrl(u"https://example.com/receipt.pdf"_s)}));
        QCOMPARE(composer->receiptPath(), std::nullopt);
        QCOMPARE(row->errorText(), ComposersText::receiptNotAFile());
        // A drop that succeeds also clears the error left by the refused link.
        QVERIFY(drop(composer.get(), {QUrl::fromLocalFile(source(u"b.pdf"_s))}));
        QCOMPARE(row->errorText(), QString());
    }

    // A failed copy says so and keeps the receipt already attached.
    void copyFailures_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("receipts folder unwritable") << u"unwritable"_s;
        QTest::newRow("receipts folder cannot be made") << u"blocked"_s;
        QTest::newRow("source gone") << u"gone"_s;
        QTest::newRow("source is a folder") << u"folder"_s;
    }

    void copyFailures()
    {
        QFETCH(QString, failure);
        // The superuser can write to a folder whatever its permissions, so the copy would succeed
        // and this case would test nothing.
        if (failure == u"unwritable"_s && geteuid() == 0)
            QSKIP("File permissions do not bind the superuser");
        std::unique_ptr<MacExpenseComposer> composer(make());
        // Attaches a first receipt for the failure to threaten. It also creates the receipts
        // folder, which the cases below then change.
        QVERIFY(drop(composer.get(), {QUrl::fromLocalFile(source(u"kept.pdf"_s))}));
        const std::optional<QString> kept = composer->receiptPath();
        QVERIFY(kept);

        QUrl next = QUrl::fromLocalFile(source(u"next.pdf"_s));
        if (failure == u"unwritable"_s) {
            // Without write permission no new file can be created in the folder, although the
            // existing copy can still be read.
            QVERIFY(
                QFile::setPermissions(receipts(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        } else if (failure == u"blocked"_s) {
            // A plain file now takes the folder's name, so the folder cannot be made again. The
            // kept copy vanishes with the old folder, yet the composer must still hold its path.
            QVERIFY(QDir(receipts()).removeRecursively());
            QFile blocker(receipts());
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        } else if (failure == u"gone"_s) {
            // The URL was made while the file existed and still looks like a valid local file;
            // only the copying finds out.
            QVERIFY(QFile::remove(next.toLocalFile()));
        } else {
            next = QUrl::fromLocalFile(f->path(u"Downloads"_s));
        }
        // The drop itself is accepted in each of these cases, since the URL is a local one. The
        // failure is told by the row's error text.
        QVERIFY(drop(composer.get(), {next}));
        // Write permission is given back before the checks below, because a failing check returns
        // at once and would leave a folder whose contents cannot be removed.
        QFile::setPermissions(receipts(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              | QFileDevice::ExeOwner);
        QCOMPARE(composer->receiptPath(), kept);
        QCOMPARE(zone(composer.get())->errorText(), ComposersText::receiptCopyFailed());
        auto* error = findWidget<QLabel>(composer.get(), u"receiptErrorLabel"_s);
        QVERIFY(error->isVisible());
    }

    void chooseThroughTheOpenPanel()
    {
        std::unique_ptr<MacExpenseComposer> composer(make());
        const QString png = pngSource(f->path(u"photo.png"_s));
        // The reply has to be set before the click that opens the panel.
        dialogs->setNextFile(png);
        QTest::mouseClick(findWidget<QAbstractButton>(composer.get(), u"chooseReceiptButton"_s),
                          Qt::LeftButton);
        // The chosen file may reach the composer after the click has returned, hence the retry.
        QTRY_VERIFY(composer->receiptPath());
        QVERIFY(composer->receiptPath()->endsWith(u".png"_s));
        QCOMPARE(dialogs->last()->kind, u"open"_s);
        QCOMPARE(dialogs->last()->title, QString());
        QVERIFY(dialogs->last()->file.filter.contains(u"*.pdf"_s));
        QVERIFY(dialogs->last()->file.filter.contains(u"*.png"_s));

        // Cancelling changes nothing.
        const std::optional<QString> attached = composer->receiptPath();
        // The receipt is taken off first, so that an empty path after cancelling shows the panel
        // attached nothing.
        QTest::mouseClick(findWidget<QAbstractButton>(composer.get(), u"removeReceiptButton"_s),
                          Qt::LeftButton);
        // An empty path is the scripted way of cancelling the panel.
        dialogs->setNextFile(QString());
        QTest::mouseClick(findWidget<QAbstractButton>(composer.get(), u"chooseReceiptButton"_s),
                          Qt::LeftButton);
        // Waits for the second panel to have been asked for and then lets pending events run, so
        // that a late reply would be caught by the checks. The one copy in the folder is that of
        // the removed receipt.
        QTRY_COMPARE(dialogs->shown().size(), 2);
        QCoreApplication::processEvents();
        QCOMPARE(composer->receiptPath(), std::nullopt);
        QCOMPARE(storedReceipts(receipts()).size(), 1);
        QVERIFY(attached);
    }

    // View opens only a regular file in the receipts folder, by its canonical path, and
    // shows it inside the application.
    void viewConfinement_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("error");
        // A kind of -1 means that no viewer may open; otherwise it is the viewer's kind as an int.
        QTest::addColumn<int>("kind");
        const QString outside = ComposersText::receiptOutsideFolder();
        const QString cannot = ComposersText::receiptCannotShow();
        QTest::newRow("PDF in the folder")
            << u"pdf"_s << QString() << int(ReceiptViewer::Kind::pdf);
        QTest::newRow("image in the folder")
            << u"png"_s << QString() << int(ReceiptViewer::Kind::image);
        // The kind follows from the content, not the suffix: PNG bytes under a .pdf name must open
        // as an image.
        QTest::newRow("image stored as .pdf")
            << u"png-named-pdf"_s << QString() << int(ReceiptViewer::Kind::image);
        QTest::newRow("path outside the folder") << u"outside"_s << outside << -1;
        QTest::newRow("symlink that leads out") << u"symlink"_s << outside << -1;
        QTest::newRow("dot-dot out of the folder") << u"dotdot"_s << outside << -1;
        QTest::newRow("text file") << u"text"_s << cannot << -1;
        QTest::newRow("broken PDF") << u"broken-pdf"_s << cannot << -1;
    }

    void viewConfinement()
    {
        QFETCH(QString, setup);
        QFETCH(QString, error);
        QFETCH(int, kind);
        // No receipt is attached through the form in this test, so the folder has to be made by
        // hand.
        QVERIFY(QDir().mkpath(receipts()));
        // Shaped like the name of a real copy and ending in the dot, so each case only adds its
        // suffix.
        const QString inFolder = receipts() + u"/A1B2C3D4-0000-4000-8000-000000000001."_s;
        const QString secret = pdfSource(f->path(u"secret.pdf"_s));
        QString path;
        if (setup == u"pdf"_s) {
            path = pdfSource(inFolder + u"pdf"_s);
        } else if (setup == u"png"_s) {
            path = pngSource(inFolder + u"png"_s);
        } else if (setup == u"png-named-pdf"_s) {
            path = pngSource(f->path(u"p.png"_s));
            QVERIFY(QFile::rename(path, inFolder + u"pdf"_s));
            path = inFolder + u"pdf"_s;
        } else if (setup == u"outside"_s) {
            path = secret;
        } else if (setup == u"symlink"_s) {
            path = inFolder + u"pdf"_s;
            // The link itself lies in the folder under a proper name; only following it shows that
            // the file is outside.
            QVERIFY(QFile::link(secret, path));
        } else if (setup == u"dotdot"_s) {
            // As text the path begins with the receipts folder, so comparing beginnings would let
            // it through. Resolved, it leads to the file beside the folder.
            path = receipts() + u"/../secret.pdf"_s;
        } else if (setup == u"text"_s) {
            path = inFolder + u"txt"_s;
            QFile text(path);
            QVERIFY(text.open(QIODevice::WriteOnly) && text.write("#!/bin/sh\n") > 0);
        } else {
            path = inFolder + u"pdf"_s;
            QFile broken(path);
            // It begins like a PDF but has no body, so a look at the first bytes is not enough;
            // loading it has to fail.
            QVERIFY(broken.open(QIODevice::WriteOnly) && broken.write("%PDF-1.7 nothing") > 0);
        }
        // Makes sure that a refusal comes from where the file is or what it holds, not from a file
        // that is missing.
        QVERIFY(QFileInfo::exists(path));

        // The path is put into the store directly, since attaching through the form would make a
        // proper copy and never give such a path.
        QVERIFY(f->store<ExpenseStore>().addExpense(storedExpense(12, path)));
        std::unique_ptr<MacExpenseComposer> composer(
            make(f->store<ExpenseStore>().expenses().first()));
        // The row shows a receipt whenever the file exists, even outside the folder. The limits
        // are applied when View is clicked.
        QVERIFY(zone(composer.get())->showsAttached());
        QTest::mouseClick(findWidget<QAbstractButton>(composer.get(), u"viewReceiptButton"_s),
                          Qt::LeftButton);
        // Searched from the window, because the viewer is placed in the window and need not be a
        // child of the composer. It is null when opening was refused.
        auto* viewer = composer->window()->findChild<ReceiptViewer*>();
        QCOMPARE(zone(composer.get())->errorText(), error);
        if (kind < 0) {
            QVERIFY(!viewer);
            return;
        }
        QVERIFY(viewer);
        QTRY_VERIFY(viewer->isVisible());
        // A sheet in the composer's window, not a window of its own.
        QVERIFY(!viewer->isWindow());
        QCOMPARE(viewer->window(), composer->window());
        QVERIFY(SheetLayer::of(viewer));
        // For the plain cases this equals the given path once links in the folder's own path are
        // resolved.
        QCOMPARE(viewer->path(), QFileInfo(path).canonicalFilePath());
        QCOMPARE(int(viewer->kind()), kind);
        if (viewer->kind() == ReceiptViewer::Kind::pdf) {
            QCOMPARE(viewer->document()->pageCount(), 1);
            QVERIFY(viewer->findChild<QWidget*>(u"receiptPdfView"_s));
        } else {
            QCOMPARE(viewer->imageSize(), QSize(40, 30));
        }
        // A QPointer turns null when the object is destroyed. Closing must delete the viewer and
        // not just hide it, and the retry gives a deferred deletion time to run.
        QPointer<ReceiptViewer> guard(viewer);
        QTest::mouseClick(findWidget<QAbstractButton>(viewer, u"closeReceiptButton"_s),
                          Qt::LeftButton);
        QTRY_VERIFY(!guard);
    }

    void screenshots_data() { ComposerTest::addAppearanceRows(); }

    void screenshots()
    {
        QFETCH(bool, dark);
        const QString receipt = pdfSource(f->path(u"invoice.pdf"_s));
        const QStringList states{u"expense-composer-"_s, u"expense-receipt-"_s, u"expense-drop-"_s,
                                 u"expense-edit-"_s};
        // Each state gets a new host and composer, so nothing typed or attached for one picture
        // shows in the next.
        for (const QString& state : states) {
            ComposerTest::CardHost host(dark);
            const bool editing = state == u"expense-edit-"_s;
            // The edited expense is not in the store. That is enough here, as the form is only
            // drawn and never saved.
            MacExpenseComposer* composer =
                make(editing ? std::optional<Expense>(storedExpense(12.5)) : std::nullopt, &host);
            QVERIFY(host.place(composer));
            if (!editing) {
                QTest::keyClicks(findWidget<QLineEdit>(composer, u"amountLineEdit"_s), u"24.99"_s);
                QTest::keyClicks(findWidget<QLineEdit>(composer, u"descriptionLineEdit"_s),
                                 u"Figma subscription"_s);
            }
            if (state == u"expense-receipt-"_s) {
                QVERIFY(drop(composer, {QUrl::fromLocalFile(receipt)}));
                // The row's new height reaches the form through posted layout requests; outside
                // a card's layout the composer then takes that height itself.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                composer->resize(composer->width(), composer->sizeHint().height());
                host.resize(580, composer->height() + 52);
                QTest::mouseClick(findWidget<QAbstractButton>(composer, u"viewReceiptButton"_s),
                                  Qt::LeftButton);
                auto* viewer = composer->window()->findChild<ReceiptViewer*>();
                QVERIFY(viewer);
                QTRY_VERIFY(viewer->isVisible());
                // The page is drawn on a worker: wait until the green bar shows.
                QTRY_VERIFY_WITH_TIMEOUT(showsGreen(viewer), 5000);
                QVERIFY(ComposerTest::keepScreenshot(viewer, u"receipt-viewer-"_s + host.suffix()));
                // The viewer lies in the host's window and would cover the composer in the host's
                // picture taken below, so it is closed first.
                viewer->close();
            }
            if (state == u"expense-drop-"_s) {
                QMimeData files;
                files.setUrls({QUrl::fromLocalFile(receipt)});
                QDragEnterEvent enter(QPoint(3, 3), Qt::CopyAction, &files, Qt::LeftButton,
                                      Qt::NoModifier);
                // Only the entering is sent, with no drop or leave after it, so the row is still
                // highlighted when the picture is taken.
                QApplication::sendEvent(composer, &enter);
                QVERIFY(zone(composer)->isDropTargeted());
            }
            QVERIFY(ComposerTest::keepScreenshot(&host, state + host.suffix()));
            if (editing) {
                auto* category = findWidget<QAbstractButton>(composer, u"categoryButton"_s);
                // Opened after the form's own picture, so that the menu is not in it.
                QTest::mouseClick(category, Qt::LeftButton);
                QVERIFY(category->findChild<QMenu*>(u"categoryMenu"_s));
                auto* layer = findWidget<QWidget>(&host, u"menuLayer"_s);
                // The menu is drawn as a layer inside the host's window and not as a separate
                // popup, so it can be found from the host and grabbed on its own.
                QVERIFY(layer && layer->isVisible() && !layer->isWindow());
                QVERIFY(
                    ComposerTest::keepScreenshot(layer, u"expense-categories-"_s + host.suffix()));
                // Sent to whichever widget has the focus, as the keyboard moves when the menu
                // opens. The wait then makes sure the layer is gone before the host is destroyed.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                QTRY_VERIFY(!host.findChild<QWidget*>(u"menuLayer"_s));
            }
        }
    }
};

// The class with Q_OBJECT is declared in a .cpp, so the code moc generates for it has to be
// included after it, as the next line does.
WORKLOOM_TEST_MAIN(TestExpenseComposer)
#include "tst_expensecomposer.moc"
