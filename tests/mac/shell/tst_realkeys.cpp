#include "OwnDisplay.h"
#include "ShellFixture.h"
#include "TestMain.h"
#include "money/MacMoneyV2.h"
#include "sections/MacCalendarV2.h"
#include "shell/CommandCenterModel.h"
#include "shell/MacCommandCenterView.h"
#include "stores/ClientStore.h"
#include "stores/DocumentStore.h"
#include "stores/ExpenseStore.h"
#include "stores/TaskStore.h"
#include "studio/MacStudioEditWorkspace.h"
#include "tasks/MacTimeV2.h"
#include "tasks/TasksCalendarView.h"
#include "tasks/TimeList.h"
#include "ui/AmountField.h"
#include "ui/MacNavRouter.h"
#include "ui/SearchFieldV2.h"

#include "models/JsonCoding.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimeZone>

#include <functional>

using namespace Qt::StringLiterals;

// Keys typed through a real X server into the window, as a person's come: every key gives the
// same outcome as a click, and a field of amounts takes only what it can read.
class TestRealKeys : public QObject
{
    Q_OBJECT

public:
    static void initMain() { OwnDisplay::get().start(); }

private:
    ShellFixture f;

    static bool keys(const QString& keys) { return OwnDisplay::get().run({u"key"_s, keys}); }
    // The real pointer moved to a point of the screen and clicked there.
    static bool clickAt(const QPoint& at)
    {
        return OwnDisplay::get().run(
                   {u"mousemove"_s, u"--sync"_s, QString::number(at.x()), QString::number(at.y())})
               && OwnDisplay::get().run({u"click"_s, u"1"_s});
    }
    static bool type(const QString& text)
    {
        return OwnDisplay::get().run({u"type"_s, u"--delay"_s, u"20"_s, text});
    }

    // The window open and signed in, with the X server's keyboard in it.
    bool openWindow()
    {
        if (!f.openSignedIn() || !OwnDisplay::get().focus(f.window.get()))
            return false;
        return QTest::qWaitFor([&] { return f.window->isActiveWindow(); });
    }

    // The Calendar section, opened by its key in the window.
    MacCalendarV2* openCalendar()
    {
        if (!openWindow() || !keys(u"ctrl+6"_s))
            return nullptr;
        MacCalendarV2* calendar = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            return (calendar = f.window->findChild<MacCalendarV2*>()) && calendar->isVisible();
        });
        return shown ? calendar : nullptr;
    }

    // A file of entries logged an hour apart back from now, each as `shape` makes it.
    bool writeTimeEntries(int count, const std::function<void(int, TimeEntry&)>& shape = {})
    {
        QList<TimeEntry> entries;
        const Date now = Clock::system().now();
        for (int i = 0; i < count; ++i) {
            TimeEntry entry;
            entry.id = Uuid::random();
            entry.description = u"Logged %1"_s.arg(i);
            entry.duration = 1800;
            entry.date = now.addingSeconds(-3600.0 * (i + 1));
            entry.updatedAt = entry.date;
            if (shape)
                shape(i, entry);
            entries.append(entry);
        }
        const Result<QByteArray> text = Json::encodeArrayText(entries);
        QFile file(f.path(u"time_entries.json"_s));
        return text && file.open(QIODevice::WriteOnly) && file.write(*text) == text->size();
    }

    static void focusOn(QWidget* widget)
    {
        widget->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), widget);
    }

    // Tab (or `key`), as a person presses it, until `widget` has the focus.
    static bool tabTo(QWidget* widget, const QString& key = u"Tab"_s)
    {
        for (int step = 0; step < 12 && QApplication::focusWidget() != widget; ++step) {
            QWidget* was = QApplication::focusWidget();
            if (!keys(key) || !QTest::qWaitFor([&] { return QApplication::focusWidget() != was; }))
                return false;
        }
        return QApplication::focusWidget() == widget;
    }

    // The field's whole text fits inside it, so none of it is scrolled out of sight.
    static bool showsWhole(QLineEdit* edit)
    {
        QStyleOptionFrame option;
        option.initFrom(edit);
        const QRect inside =
            edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
        return edit->fontMetrics().horizontalAdvance(edit->text()) < inside.width();
    }

private slots:
    void initTestCase()
    {
        if (OwnDisplay::get().server <= 0)
            QSKIP("needs Xvfb and xdotool (scripts/bootstrap installs them)");
        QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
        QVERIFY(f.startServer());
    }

    void init()
    {
        f.reset();
        f.realDialogs = true;
    }
    void cleanup() { f.window.reset(); }
    void cleanupTestCase() { OwnDisplay::get().stop(); }

    // Studio's New document, a title typed, then Escape and Discard: the new document goes
    // whichever way Discard is pressed.
    void discardedNewDocumentGoesByEveryKey_data()
    {
        QTest::addColumn<QString>("press");
        QTest::newRow("Return") << u"Return"_s;
        QTest::newRow("Enter") << u"KP_Enter"_s;
        QTest::newRow("Space") << u"space"_s;
        QTest::newRow("click") << u"click"_s;
    }

    void discardedNewDocumentGoesByEveryKey()
    {
        QFETCH(QString, press);
        QVERIFY(openWindow());
        QVERIFY(keys(u"ctrl+3"_s));
        QWidget* plus = nullptr;
        QTRY_VERIFY((plus = f.window->findChild<QWidget*>(u"studioNewButton"_s))
                    && plus->isVisible());
        const qsizetype before = f.stores().documentStore.documents().size();
        focusOn(plus);
        QVERIFY(keys(u"Return"_s));
        MacStudioDocumentEditWorkspace* editor = nullptr;
        QTRY_VERIFY((editor = f.window->findChild<MacStudioDocumentEditWorkspace*>())
                    && editor->isVisible());
        QTRY_COMPARE(f.stores().documentStore.documents().size(), before + 1);
        QTRY_COMPARE(QApplication::focusWidget(), editor->titleField());
        QVERIFY(type(u"Launch plan"_s));
        QTRY_COMPARE(editor->titleField()->text(), u"Launch plan"_s);

        QVERIFY(keys(u"Escape"_s));
        QDialog* question = nullptr;
        QTRY_VERIFY((question = f.window->findChild<QDialog*>(u"messageSheet"_s))
                    && question->isVisible());
        auto* discard = question->findChild<QAbstractButton*>(u"confirmButton"_s);
        QVERIFY(discard);
        if (press == u"click"_s) {
            QVERIFY(clickAt(discard->mapToGlobal(discard->rect().center())));
        } else {
            // By the keyboard: Tab from the safe answer to Discard, then the key.
            for (int step = 0; step < 4 && QApplication::focusWidget() != discard; ++step) {
                QWidget* was = QApplication::focusWidget();
                QVERIFY(keys(u"Tab"_s));
                QVERIFY(QTest::qWaitFor([&] { return QApplication::focusWidget() != was; }));
            }
            QTRY_COMPARE(QApplication::focusWidget(), discard);
            QVERIFY(keys(press));
        }
        QTRY_VERIFY(!f.window->findChild<MacStudioDocumentEditWorkspace*>()
                    || !f.window->findChild<MacStudioDocumentEditWorkspace*>()->isVisible());
        QTRY_COMPARE(f.stores().documentStore.documents().size(), before);
    }

    // The invoice card's amount, typed: letters are refused and said beside the field, and a
    // value it cannot read is said on Return.
    void amountTakesWhatItReads()
    {
        QVERIFY(openWindow());
        MacCommandCenterView* centre = f.content().commandCenter();
        centre->model().setComposerKind(MacComposer::invoice.toString());
        QLineEdit* amount = nullptr;
        QTRY_VERIFY((amount = findNamed<QLineEdit>(centre->composerCard(), u"amountLineEdit"_s))
                    && amount->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), amount);
        auto* notice = findNamed<QLabel>(centre->composerCard(), u"amountLineEditNotice"_s);
        QVERIFY(notice);
        QVERIFY(type(u"12abc"_s));
        QTRY_VERIFY(notice->isVisible());
        QCOMPARE(amount->text(), u"12"_s);
        QCOMPARE(notice->text(), AmountField::refusedKeyText());
        QVERIFY(type(u",50"_s));
        QTRY_COMPARE(amount->text(), u"12,50"_s);
        QVERIFY(keys(u"Return"_s));
        QTRY_COMPARE(notice->text(), AmountField::unreadableText(u"12,50"_s));
        QVERIFY(notice->isVisible());
        QVERIFY(f.stores().invoiceStore.invoices().isEmpty());
    }

    // The expense card's other day, typed with a year: the field shows the day whole, year and
    // all, and Return in the description saves that day.
    void expenseDayOfAnotherYearIsTypedAndShown()
    {
        QVERIFY(openWindow());
        MacCommandCenterView* centre = f.content().commandCenter();
        centre->model().setComposerKind(MacComposer::expense.toString());
        QLineEdit* amount = nullptr;
        QTRY_VERIFY((amount = findNamed<QLineEdit>(centre->composerCard(), u"amountLineEdit"_s))
                    && amount->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), amount);
        QVERIFY(type(u"12"_s));
        auto* title = findNamed<QLineEdit>(centre->composerCard(), u"descriptionLineEdit"_s);
        auto* day = findNamed<QLineEdit>(centre->composerCard(), u"customDayLineEdit"_s);
        QVERIFY(title && day);
        QVERIFY(tabTo(title));
        QVERIFY(type(u"Train"_s));
        QVERIFY(tabTo(day));
        QVERIFY(type(u"28 Sep 2024"_s));
        QTRY_COMPARE(day->text(), u"28 Sep 2024"_s);
        QVERIFY(showsWhole(day));
        QVERIFY(tabTo(title, u"shift+Tab"_s));
        QVERIFY(keys(u"Return"_s));
        QTRY_COMPARE(f.stores().expenseStore.expenses().size(), 1);
        QCOMPARE(f.stores().expenseStore.expenses().first().date.toDateTime(),
                 QDateTime(QDate(2024, 9, 28), QTime(0, 0), QTimeZone::systemTimeZone()));
    }

    // An expense of another year opened in Money and saved by keys alone, Tab through every
    // field and Return: its day, time and all, stays as stored, and the field showed its year.
    void expenseOfAnotherYearSavedByKeysKeepsItsDay()
    {
        QVERIFY(openWindow());
        Expense train;
        train.id = QUuid::createUuid();
        train.title = u"Train to Leeds"_s;
        train.amount = 86.4;
        train.date = Date::fromDateTime(QDateTime(QDate(2024, 12, 31), QTime(23, 40),
                                                  QTimeZone(QByteArrayLiteral("Europe/London"))));
        QVERIFY(f.stores().expenseStore.addExpense(train));
        f.router->openSection(u"Money"_s);
        MacMoneyV2* money = nullptr;
        QTRY_VERIFY((money = f.window->findChild<MacMoneyV2*>()));
        money->editExpense(train);
        QTRY_VERIFY(money->expenseCard() && money->expenseCard()->isVisible());
        auto* day = findNamed<QLineEdit>(money->expenseCard(), u"customDayLineEdit"_s);
        QVERIFY(day);
        QCOMPARE(day->text(), u"31 Dec 2024"_s);
        QVERIFY(showsWhole(day));
        QVERIFY(tabTo(day));
        QVERIFY(keys(u"Tab"_s));
        QTRY_VERIFY(QApplication::focusWidget() != day);
        QCOMPARE(day->text(), u"31 Dec 2024"_s);
        QVERIFY(
            tabTo(findNamed<QLineEdit>(money->expenseCard(), u"amountLineEdit"_s), u"shift+Tab"_s));
        QVERIFY(keys(u"Return"_s));
        QTRY_VERIFY(!money->expenseCard() || !money->expenseCard()->isVisible());
        QCOMPARE(f.stores().expenseStore.expenses().size(), 1);
        QCOMPARE(f.stores().expenseStore.expenses().first().date, train.date);
    }

    // Time by its key as soon as the window is open, over a file of entries: the section says
    // they are loading while they are read, never that nothing is logged, and then lists them.
    void timeByItsKeyListsTheFile()
    {
        const int entries = 300;
        QVERIFY(writeTimeEntries(entries));
        // Whether the empty state ever showed, however briefly.
        struct EmptyShown final : QObject
        {
            bool shown = false;
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                if (event->type() == QEvent::Show && watched->objectName() == u"emptyStateLabel"
                    && qobject_cast<MacTimeV2*>(watched->parent() ? watched->parent()->parent()
                                                                  : nullptr))
                    shown = true;
                return false;
            }
        } empty;
        qApp->installEventFilter(&empty);
        QVERIFY(openWindow());
        QVERIFY(keys(u"ctrl+8"_s));
        MacTimeV2* time = nullptr;
        QTRY_VERIFY((time = f.window->findChild<MacTimeV2*>()) && time->isVisible());
        const auto listed = [time] {
            int count = 0;
            const TimeListModel& rows = time->listModel();
            for (int row = 0; row < rows.rowCount(); ++row)
                count += rows.index(row).data(TimeListModel::KindRole).toInt()
                         == int(TimeListRow::Kind::entry);
            return count;
        };
        QTRY_COMPARE(listed(), entries);
        QVERIFY(!f.window->findChild<QLabel*>(u"timeLoadingLabel"_s));
        qApp->removeEventFilter(&empty);
        QVERIFY(!empty.shown);
    }

    // The Calendar's month by the keys alone: Month by its chip, Tab into the days, the arrows
    // to a day, Return opens its week with the keys on that day, as a reader is told.
    void calendarMonthByKeysOpensTheDaysWeek()
    {
        MacCalendarV2* calendar = openCalendar();
        QVERIFY(calendar);
        auto* monthChip = calendar->findChild<QAbstractButton*>(u"monthChip"_s);
        QVERIFY(tabTo(monthChip));
        QVERIFY(keys(u"space"_s));
        MonthGridWidget* grid = calendar->monthGrid();
        QTRY_VERIFY(grid->isVisible());
        QVERIFY(tabTo(grid));
        QAccessibleInterface* days = QAccessible::queryAccessibleInterface(grid);
        QVERIFY(days && days->childCount() >= 28);
        // The day a reader is on, without what the cell holds.
        const auto dayOf = [](QAccessibleInterface* cell) {
            return cell ? cell->text(QAccessible::Name).section(u':', 0, 0).section(u',', 0, 0)
                        : QString();
        };
        const QString target = dayOf(days->child(9));
        QVERIFY(keys(u"Home"_s));
        for (const QString& key : {u"Right"_s, u"Right"_s, u"Down"_s})
            QVERIFY(keys(key));
        QTRY_COMPARE(dayOf(days->focusChild()), target);
        QVERIFY(keys(u"Return"_s));
        WeekStripWidget* strip = calendar->weekStrip();
        QTRY_VERIFY(strip->isVisible() && strip->hasFocus());
        QAccessibleInterface* week = QAccessible::queryAccessibleInterface(strip);
        QCOMPARE(dayOf(week->focusChild()), target);
        QVERIFY(week->focusChild()->state().checked);
    }

    // The keys move on the week strip, then go by the month to open the week's own day: the
    // strip's keys come back on that day, not where they were left.
    void calendarStripKeysComeBackOnTheOpenedDay()
    {
        MacCalendarV2* calendar = openCalendar();
        QVERIFY(calendar);
        WeekStripWidget* strip = calendar->weekStrip();
        QTRY_VERIFY(strip->isVisible());
        QVERIFY(tabTo(strip));
        QAccessibleInterface* week = QAccessible::queryAccessibleInterface(strip);
        const auto dayOf = [](QAccessibleInterface* cell) {
            return cell ? cell->text(QAccessible::Name).section(u',', 0, 0) : QString();
        };
        QTRY_VERIFY(!dayOf(week->focusChild()).isEmpty());
        const QString opened = dayOf(week->focusChild());
        // Off the day, either way: the anchor may be the week's last day.
        QVERIFY(keys(u"Right"_s));
        if (dayOf(week->focusChild()) == opened)
            QVERIFY(keys(u"Left"_s));
        QTRY_VERIFY(dayOf(week->focusChild()) != opened);
        QVERIFY(tabTo(calendar->findChild<QAbstractButton*>(u"monthChip"_s), u"shift+Tab"_s));
        QVERIFY(keys(u"space"_s));
        MonthGridWidget* grid = calendar->monthGrid();
        QTRY_VERIFY(grid->isVisible());
        QVERIFY(tabTo(grid));
        QAccessibleInterface* month = QAccessible::queryAccessibleInterface(grid);
        QTRY_COMPARE(month->focusChild()->text(QAccessible::Name).section(u':', 0, 0), opened);
        QVERIFY(keys(u"Return"_s));
        QTRY_VERIFY(strip->isVisible() && strip->hasFocus());
        QCOMPARE(dayOf(week->focusChild()), opened);
        QVERIFY(week->focusChild()->state().checked);
    }

    // Typing in the Tasks search, a click on a day, and the typing goes on in the field.
    void tasksSearchGoesOnAfterADayIsClicked()
    {
        QVERIFY(openWindow());
        QVERIFY(keys(u"ctrl+2"_s));
        SearchFieldV2* search = nullptr;
        QTRY_VERIFY((search = f.window->findChild<SearchFieldV2*>(u"taskSearchField"_s))
                    && search->isVisible());
        auto* days = f.window->findChild<TaskDaysWidget*>(u"calendarDaysWidget"_s);
        QVERIFY(days && days->isVisible());
        QVERIFY(clickAt(search->lineEdit()->mapToGlobal(search->lineEdit()->rect().center())));
        QTRY_VERIFY(search->lineEdit()->hasFocus());
        QVERIFY(type(u"pri"_s));
        QTRY_COMPARE(search->lineEdit()->text(), u"pri"_s);
        const QDate today = QDate::currentDate();
        const QPoint day = days->mapToGlobal(days->cellRect(today).center().toPoint());
        QVERIFY(clickAt(day));
        QAccessibleInterface* cells = QAccessible::queryAccessibleInterface(days);
        QTRY_VERIFY(cells->childAt(day.x(), day.y())
                    && cells->childAt(day.x(), day.y())->state().checked);
        QVERIFY(type(u"nter"_s));
        QTRY_COMPARE(search->lineEdit()->text(), u"printer"_s);
        QVERIFY(search->lineEdit()->hasFocus());
    }

    // The shown client's pane goes while a sheet opened from one of its buttons is answered by
    // the keyboard: the focus comes back to a live control of the window, never to one of the
    // pane that went, and Tab from the search field goes on into the new pane.
    void linkedRowsOpenTheirRecords_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("press");
        QTest::newRow("task, Space") << u"taskRow"_s << u"space"_s;
        QTest::newRow("document, Return") << u"documentRow"_s << u"Return"_s;
        QTest::newRow("task, click") << u"taskRow"_s << u"click"_s;
        QTest::newRow("document, click") << u"documentRow"_s << u"click"_s;
    }

    // A client's linked row, reached by Tab from the search field as a person presses it, opens
    // its own record by a key or a click.
    void linkedRowsOpenTheirRecords()
    {
        QFETCH(QString, row);
        QFETCH(QString, press);
        Client c;
        c.id = QUuid::createUuid();
        c.name = u"Alder"_s;
        QVERIFY(openWindow());
        QVERIFY(f.stores().clientStore.addClient(c));
        QHash<QString, QUuid> idOf;
        for (const QString& title : {u"Sketch the logo"_s, u"Send the proposal"_s}) {
            FreelanceTask t;
            t.id = QUuid::createUuid();
            t.title = title;
            t.clientId = c.id;
            t.clientName = c.name;
            f.stores().taskStore().addTask(t);
            idOf.insert(title, t.id);
        }
        for (const QString& title : {u"Brief"_s, u"Moodboard"_s}) {
            StudioDocument d;
            d.id = QUuid::createUuid();
            d.title = title;
            d.clientId = c.id;
            d.updatedAt = Clock::system().now();
            f.stores().documentStore.addDocument(d);
            idOf.insert(title, d.id);
        }
        std::optional<QUuid> opened;
        connect(f.router.get(), &MacNavRouter::pendingTaskIdChanged, this, [&] {
            if (f.router->pendingTaskId())
                opened = f.router->pendingTaskId();
        });
        connect(f.router.get(), &MacNavRouter::pendingDocumentIdChanged, this, [&] {
            if (f.router->pendingDocumentId())
                opened = f.router->pendingDocumentId();
        });
        QVERIFY(keys(u"ctrl+5"_s));
        QWidget* section = nullptr;
        QTRY_VERIFY((section = f.window->findChild<QWidget*>(u"clientsSection"_s))
                    && section->isVisible());
        QList<QAbstractButton*> rows;
        QTRY_COMPARE((rows = section->findChildren<QAbstractButton*>(row)).size(), 2);
        // The second row of its kind: the first is no proof of the right one. It opens the
        // record whose title it shows.
        QAbstractButton* pressed = rows.at(1);
        QTRY_VERIFY(pressed->isVisible());
        const QString said =
            QAccessible::queryAccessibleInterface(pressed)->text(QAccessible::Name);
        const QUuid want = idOf.value(said.section(u", "_s, 0, 0));
        QVERIFY2(!want.isNull(), qPrintable(said));
        if (press == u"click"_s) {
            const QPoint at = pressed->mapToGlobal(pressed->rect().center());
            QVERIFY(OwnDisplay::get().run(
                {u"mousemove"_s, u"--sync"_s, QString::number(at.x()), QString::number(at.y())}));
            QVERIFY(OwnDisplay::get().run({u"click"_s, u"1"_s}));
        } else {
            focusOn(section->findChild<QWidget*>(u"clientSearchField"_s)->findChild<QLineEdit*>());
            for (int step = 0; step < 16 && QApplication::focusWidget() != pressed; ++step) {
                QWidget* was = QApplication::focusWidget();
                QVERIFY(keys(u"Tab"_s));
                QVERIFY(QTest::qWaitFor([&] { return QApplication::focusWidget() != was; }));
            }
            QCOMPARE(QApplication::focusWidget(), pressed);
            QVERIFY(keys(press));
        }
        QTRY_VERIFY(opened.has_value());
        QCOMPARE(*opened, want);
    }

    void focusOutlivesTheClientPane_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("Edit, saved") << u"editButton"_s;
        QTest::newRow("Delete, confirmed") << u"deleteButton"_s;
    }

    void focusOutlivesTheClientPane()
    {
        QFETCH(QString, button);
        QVERIFY(openWindow());
        for (const QString& name : {u"Alder"_s, u"Birch"_s, u"Cedar"_s}) {
            Client c;
            c.id = QUuid::createUuid();
            c.name = name;
            QVERIFY(f.stores().clientStore.addClient(c));
        }
        QVERIFY(keys(u"ctrl+5"_s));
        QWidget* section = nullptr;
        QTRY_VERIFY((section = f.window->findChild<QWidget*>(u"clientsSection"_s))
                    && section->isVisible());
        const auto shownPane = [&] {
            for (QWidget* pane : section->findChildren<QWidget*>(u"clientDetailPane"_s))
                if (pane->isVisible() && pane->geometry().intersects(pane->parentWidget()->rect()))
                    return pane;
            return static_cast<QWidget*>(nullptr);
        };
        QPointer<QWidget> pane;
        QTRY_VERIFY((pane = shownPane()));
        auto* pressed = pane->findChild<QWidget*>(button);
        QVERIFY(pressed);
        focusOn(pressed);
        QVERIFY(keys(u"space"_s));
        const auto openSheet = [&] {
            for (QDialog* dialog : f.window->findChildren<QDialog*>())
                if (dialog->isVisible())
                    return dialog;
            return static_cast<QDialog*>(nullptr);
        };
        QPointer<QDialog> sheet;
        QTRY_VERIFY((sheet = openSheet()));
        if (button == u"editButton"_s) {
            QTRY_VERIFY(sheet->isAncestorOf(QApplication::focusWidget()));
            QVERIFY(keys(u"End"_s));
            QVERIFY(type(u" Ltd"_s));
            auto* save = sheet->findChild<QAbstractButton*>(u"saveButton"_s);
            QVERIFY(save);
            focusOn(save);
            QVERIFY(keys(u"space"_s));
        } else {
            auto* confirm = sheet->findChild<QAbstractButton*>(u"confirmButton"_s);
            QVERIFY(confirm);
            for (int step = 0; step < 4 && QApplication::focusWidget() != confirm; ++step) {
                QWidget* was = QApplication::focusWidget();
                QVERIFY(keys(u"Tab"_s));
                QVERIFY(QTest::qWaitFor([&] { return QApplication::focusWidget() != was; }));
            }
            QTRY_COMPARE(QApplication::focusWidget(), confirm);
            QVERIFY(keys(u"Return"_s));
        }
        QTRY_VERIFY(!sheet || !sheet->isVisible());
        QTRY_VERIFY(!pane);
        QTRY_VERIFY(QApplication::focusWidget());
        QWidget* focused = QApplication::focusWidget();
        QVERIFY2(focused->isVisible() && section->isAncestorOf(focused),
                 qPrintable(QString::fromLatin1(focused->metaObject()->className())));

        // A row clicked shows its client, and Tab from the search field reaches its pane.
        auto* list = section->findChild<QListView*>(u"clientsListView"_s);
        QVERIFY(list);
        QTRY_VERIFY2(list->model()->rowCount() > 0,
                     qPrintable(QString::number(f.stores().clientStore.clients().size())));
        const QPoint row =
            list->viewport()->mapToGlobal(list->visualRect(list->model()->index(0, 0)).center());
        QVERIFY(clickAt(row));
        const QString first = list->model()->index(0, 0).data().toString();
        QTRY_VERIFY((pane = shownPane())
                    && pane->findChild<QLabel*>(u"clientNameLabel"_s)->text() == first);
        auto* search =
            section->findChild<QWidget*>(u"clientSearchField"_s)->findChild<QLineEdit*>();
        QVERIFY(search);
        focusOn(search);
        for (int step = 0; step < 8 && !pane->isAncestorOf(QApplication::focusWidget()); ++step) {
            QWidget* was = QApplication::focusWidget();
            QVERIFY(keys(u"Tab"_s));
            QVERIFY(QTest::qWaitFor([&] { return QApplication::focusWidget() != was; }));
        }
        QVERIFY(pane->isAncestorOf(QApplication::focusWidget()));
    }

    // Time opened by its key while its entries are read: when they show, the keyboard is
    // still in the section, and Tab goes through its controls from the top down, as it does
    // once they were read: the clients ready to bill before the logged entries below them.
    void timeKeepsTheKeyboardWhenItsEntriesShow()
    {
        const QList<QUuid> clients{Uuid::random(), Uuid::random(), Uuid::random()};
        QVERIFY(writeTimeEntries(300, [&](int i, TimeEntry& entry) {
            entry.isBillable = true;
            entry.hourlyRate = 50.0;
            entry.clientId = clients.at(i % 3);
            entry.clientName = u"Client %1"_s.arg(i % 3);
        }));
        QVERIFY(openWindow());
        MacCommandCenterView* centre = f.content().commandCenter();
        // The controls Tab reaches from the section's own focus, once round the
        // page, each with where its top stands in the page.
        struct Stop
        {
            QString name;
            int top = 0;
        };
        const auto tabStops = [&]() -> std::optional<QList<Stop>> {
            MacTimeV2* time = nullptr;
            if (!QTest::qWaitFor([&] {
                    return (time = f.window->findChild<MacTimeV2*>()) && time->isVisible()
                           && time->listView()->isVisible();
                }))
                return std::nullopt;
            QCoreApplication::processEvents();
            QWidget* page = centre->sectionPage();
            QList<Stop> stops;
            QWidget* first = nullptr;
            for (int i = 0; i < 16; ++i) {
                QWidget* was = QApplication::focusWidget();
                if (!keys(u"Tab"_s)
                    || !QTest::qWaitFor([&] { return QApplication::focusWidget() != was; }))
                    return std::nullopt;
                QWidget* reached = QApplication::focusWidget();
                // Round the page and back to its first control, or out of it.
                if (!reached || !page->isAncestorOf(reached) || reached == first)
                    break;
                if (!first)
                    first = reached;
                // The name a screen reader reads, as the timer's is given only there.
                const QAccessibleInterface* read = QAccessible::queryAccessibleInterface(reached);
                stops.append({reached->objectName() + u' '
                                  + (read ? read->text(QAccessible::Name) : QString()),
                              reached->mapTo(page, QPoint()).y()});
            }
            return stops;
        };
        QVERIFY(keys(u"ctrl+8"_s));
        QTRY_VERIFY(f.window->findChild<QWidget*>(u"timeScreenHost"_s));
        const std::optional<QList<Stop>> whileRead = tabStops();
        QVERIFY(whileRead);
        centre->model().requestSection(std::nullopt);
        QTRY_VERIFY(!f.window->findChild<MacTimeV2*>());
        QVERIFY(keys(u"ctrl+8"_s));
        const std::optional<QList<Stop>> onceRead = tabStops();
        QVERIFY(onceRead);
        const auto names = [](const QList<Stop>& stops) {
            QStringList out;
            for (const Stop& stop : stops)
                out << stop.name;
            return out;
        };
        QCOMPARE(names(*whileRead), names(*onceRead));
        const QString create = u"createInvoiceButton Create invoice"_s;
        QCOMPARE(names(*whileRead),
                 (QStringList{u"backButton \u2190 Back"_s, u"timerButton Start a timer"_s,
                              u"readyToBillScrollArea Clients ready to bill"_s, create, create,
                              create, u"timeListView Logged time entries"_s}));
        for (qsizetype i = 1; i < whileRead->size(); ++i)
            QVERIFY2(whileRead->at(i).top >= whileRead->at(i - 1).top,
                     qPrintable(whileRead->at(i).name));
    }
};

WORKLOOM_TEST_MAIN(TestRealKeys)
#include "tst_realkeys.moc"
