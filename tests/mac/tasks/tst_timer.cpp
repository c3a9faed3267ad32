/*
 * Checks the timer from the text of a rate up to the button and popover in a window. The model
 * reads its form, starts and stops entries in a time store and remembers the last rate in the
 * preferences; the widget is driven by clicks and keys, and the tests then look at the store. Time
 * comes from the fixture's clock, which moves when a test advances it, so durations are exact.
 * Tests about a relaunch open two stores in turn over one folder, and the first must be flushed
 * before the second reads.
 */
#include "ScreenAudit.h"
#include "TestMain.h"

#include "TasksTestSupport.h"
#include "stores/ClientStore.h"
#include "stores/SettingsStore.h"
#include "stores/TimeTrackingStore.h"
#include "tasks/MacTimerWidget.h"
#include "tasks/TimeText.h"
#include "tasks/TimerModel.h"
#include "ui/MacThemeV2.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

using namespace Qt::StringLiterals;

class TestTimer : public QObject
{
    Q_OBJECT

    std::unique_ptr<SectionFixture> f;

    // Takes the time store as an argument so that the relaunch tests can pass stores of their own
    // over the same folder. Clients, settings and preferences come from the fixture in either
    // case.
    std::unique_ptr<TimerModel> makeModel(TimeTrackingStore& time)
    {
        return std::make_unique<TimerModel>(time, f->store<ClientStore>(),
                                            f->store<SettingsStore>(), f->preferences());
    }

private slots:
    // Made anew for each data row, so a default rate remembered by one row isn't the starting
    // point of the next.
    void init() { f = std::make_unique<SectionFixture>(); }
    void cleanup() { f.reset(); }

    // An empty optional means that the text is no rate at all, which is different from a rate of
    // zero.
    void rates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<double>>("rate");
        const std::optional<double> none;
        // The comma is read as a thousands separator, not as a decimal sign, and 12,5 isn't
        // grouped in threes. By the same rule 1,200.50 further down reads as 1200.5.
        QTest::newRow("decimal comma") << u"12,5"_s << none;
        QTest::newRow("pence") << u"47.50"_s << std::optional(47.5);
        QTest::newRow("whole") << u"1200"_s << std::optional(1200.0);
        QTest::newRow("negative") << u"-20"_s << none;
        // Exponents are refused whatever their size, so 1e999 below fails for its form and not for
        // its value.
        QTest::newRow("exponent") << u"1e2"_s << none;
        // Spaces at either end are ignored, but the newline in the last row is not.
        QTest::newRow("leading space") << u" 50"_s << std::optional(50.0);
        QTest::newRow("trailing space") << u"50 "_s << std::optional(50.0);
        QTest::newRow("currency sign") << u"\u00A350"_s << none;
        QTest::newRow("thousands separator") << u"1,200.50"_s << std::optional(1200.5);
        QTest::newRow("empty") << QString() << none;
        QTest::newRow("infinity") << u"inf"_s << none;
        QTest::newRow("not a number") << u"nan"_s << none;
        QTest::newRow("overflow") << u"1e999"_s << none;
        // Plain digits are well formed, so this isn't refused as unreadable. 400 nines are beyond
        // the largest double, about 1.8e308, and come back as infinity, which lets the form answer
        // that the rate is too large.
        QTest::newRow("too many digits")
            << QString(400, u'9') << std::optional(std::numeric_limits<double>::infinity());
        QTest::newRow("negative infinity") << u"-inf"_s << none;
        QTest::newRow("infinity spelled out") << u"Infinity"_s << none;
        QTest::newRow("upper-case not a number") << u"NAN"_s << none;
        QTest::newRow("signed not a number") << u"-nan"_s << none;
        QTest::newRow("comma before an exponent") << u"1,5e1"_s << none;
        QTest::newRow("negative with a comma") << u"-7,25"_s << none;
        QTest::newRow("two commas") << u"1,2,3"_s << none;
        QTest::newRow("trailing newline") << u"50\n"_s << none;
    }

    void rates()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<double>, rate);
        QCOMPARE(TimerModel::parseRate(text), rate);
        // The process locale never changes how a rate reads.
        const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
        // Yields null where the German locale isn't installed, and the second reading is then
        // skipped. The old name was copied into a std::string because a later setlocale call may
        // overwrite the buffer it returned.
        if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
            const std::optional<double> german = TimerModel::parseRate(text);
            // Put back before the comparison, since a failing QCOMPARE returns at once and would
            // leave the process in the German locale for the tests that follow.
            std::setlocale(LC_NUMERIC, previous.c_str());
            QCOMPARE(german, rate);
        }
    }

    // Each row gives a rate text, whether the timer is billable, the rate the entry should carry
    // and the default remembered afterwards. A null text means that the prefilled field is left
    // alone.
    void startRules_data()
    {
        QTest::addColumn<QString>("rateText");
        QTest::addColumn<bool>("billable");
        QTest::addColumn<std::optional<double>>("entryRate");
        QTest::addColumn<double>("defaultAfter");
        const std::optional<double> none;
        QTest::newRow("prefilled default") << QString() << true << std::optional(42.4) << 42.4;
        QTest::newRow("typed rate") << u"65.5"_s << true << std::optional(65.5) << 65.5;
        QTest::newRow("grouped rate") << u"1,200"_s << true << std::optional(1200.0) << 1200.0;
        // Zero is a real rate for this entry, but it doesn't replace the remembered 42.4.
        QTest::newRow("zero is stored, default kept")
            << u"0"_s << true << std::optional(0.0) << 42.4;
        // Text that gives no rate doesn't stop the timer: the entry starts without a rate and the
        // default stays as it was.
        QTest::newRow("negative is no rate") << u"-20"_s << true << none << 42.4;
        // The entry gets no rate because it isn't billable, yet the 70 typed is still remembered
        // for the next timer.
        QTest::newRow("not billable still keeps the rate") << u"70"_s << false << none << 70.0;
        QTest::newRow("no rate") << u"abc"_s << true << none << 42.4;
        QTest::newRow("infinite refused") << u"inf"_s << true << none << 42.4;
    }

    void startRules()
    {
        QFETCH(QString, rateText);
        QFETCH(bool, billable);
        QFETCH(std::optional<double>, entryRate);
        QFETCH(double, defaultAfter);
        f->preferences().setNumber(u"timer_default_rate"_s, 42.4);
        TimeTrackingStore& time = f->store<TimeTrackingStore>();
        auto model = makeModel(time);
        // Fills the form from the remembered rate, so the preference has to be written before this
        // call.
        model->resetForm();
        QCOMPARE(model->rateText(), u"42.40"_s);
        // Tests for null and not for empty, because null is how the first row says that nothing
        // was typed.
        if (!rateText.isNull())
            model->setRateText(rateText);
        model->setBillable(billable);
        model->setDescription(u"  Logo sketches "_s);
        model->start();
        QVERIFY(time.activeEntry());
        QCOMPARE(time.activeEntry()->hourlyRate, entryRate);
        QCOMPARE(time.activeEntry()->isBillable, billable);
        // The spaces at both ends are kept as typed.
        QCOMPARE(time.activeEntry()->description, u"  Logo sketches "_s);
        QCOMPARE(model->defaultRate(), defaultAfter);
    }

    // The remembered rate comes back as it was: pence as pence, a finer rate whole, so a
    // timer started from the prefilled field bills what the last one did.
    void rememberedRateKeepsItsPence_data()
    {
        QTest::addColumn<double>("remembered");
        QTest::addColumn<QString>("shown");
        // Whole amounts are shown without decimals, and amounts in pence with two places, so 47.5
        // becomes 47.50 and 0.1 becomes 0.10.
        QTest::newRow("whole pounds") << 50.0 << u"50"_s;
        QTest::newRow("pence") << 47.5 << u"47.50"_s;
        QTest::newRow("a penny") << 60.01 << u"60.01"_s;
        // Two places would turn this into another rate, so the extra digit is shown.
        QTest::newRow("a fraction of a penny") << 62.125 << u"62.125"_s;
        QTest::newRow("under a pound") << 0.1 << u"0.10"_s;
        // Takes 17 significant digits, the number that is enough to bring any double back
        // unchanged when the text is read again.
        QTest::newRow("a third") << 100.0 / 3 << u"33.333333333333336"_s;
        // Shown without separators, although the parser would accept them.
        QTest::newRow("large with pence") << 1234567.89 << u"1234567.89"_s;
    }
    // Sends a rate through the full circle of preference, field text, parser, entry and
    // preference. The comparisons are exact, so one lost digit in the shown text would fail here.
    void rememberedRateKeepsItsPence()
    {
        QFETCH(double, remembered);
        QFETCH(QString, shown);
        f->preferences().setNumber(u"timer_default_rate"_s, remembered);
        TimeTrackingStore& time = f->store<TimeTrackingStore>();
        auto model = makeModel(time);
        model->resetForm();
        QCOMPARE(model->rateText(), shown);
        QVERIFY(model->start());
        QCOMPARE(time.activeEntry()->hourlyRate, std::optional(remembered));
        QCOMPARE(model->defaultRate(), remembered);
    }

    // Through the popover: a timer at 47.50 an hour, then the next one started as it opens.
    void nextTimerBillsTheRememberedPence()
    {
        TimeTrackingStore& time = f->store<TimeTrackingStore>();
        auto model = makeModel(time);
        // Declared after the model so that it's destroyed first, taking the button with it while
        // the model the button works on still exists.
        QWidget host;
        auto* button = new MacTimerWidget(*model, &host);
        host.resize(800, 500);
        host.show();
        host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        QTest::mouseClick(button, Qt::LeftButton);
        // The popover can be null until the button is first used, so the pointer is tested before
        // its visibility.
        QTRY_VERIFY(button->popover() && button->popover()->isVisible());
        auto* rate = findWidget<QLineEdit>(button->popover(), u"rateLineEdit"_s);
        // The click selects the prefilled rate, so the keys that follow replace it instead of
        // adding to it.
        QTest::mouseClick(rate, Qt::LeftButton, {}, rate->rect().center());
        QTest::keyClicks(rate, u"47.50"_s);
        QTest::keyClick(rate, Qt::Key_Return);
        QCOMPARE(time.activeEntry()->hourlyRate, std::optional(47.5));
        model->stopAndSave();

        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(button->popover()->isVisible());
        // Reads the same field as before: the popover and its widgets are kept between openings,
        // and just the contents are filled again.
        QCOMPARE(rate->text(), u"47.50"_s);
        // Starts from the description field with the rate untouched, so the 47.50 that reaches the
        // entry is the prefilled text.
        QTest::keyClick(findWidget<QLineEdit>(button->popover(), u"descriptionLineEdit"_s),
                        Qt::Key_Return);
        QVERIFY(time.activeEntry());
        QCOMPARE(time.activeEntry()->hourlyRate, std::optional(47.5));
    }

    // A rate is not needed: Return in an emptied rate field starts the timer, as the Start
    // button does, rather than doing nothing.
    void returnInAnEmptiedRateStarts()
    {
        TimeTrackingStore& time = f->store<TimeTrackingStore>();
        auto model = makeModel(time);
        QWidget host;
        auto* button = new MacTimerWidget(*model, &host);
        host.resize(800, 500);
        host.show();
        host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(button->popover() && button->popover()->isVisible());
        auto* rate = findWidget<QLineEdit>(button->popover(), u"rateLineEdit"_s);
        QTest::mouseClick(rate, Qt::LeftButton, {}, rate->rect().center());
        rate->selectAll();
        QTest::keyClick(rate, Qt::Key_Backspace);
        QCOMPARE(rate->text(), QString());
        QTest::keyClick(rate, Qt::Key_Return);
        QVERIFY(time.activeEntry());
        // No rate at all, not a rate of zero.
        QCOMPARE(time.activeEntry()->hourlyRate, std::nullopt);
    }

    // Deletes a client while the form still has it chosen. The label falls back to its plain text,
    // and the entry keeps the id but has no name to store with it.
    void deletedClientKeepsItsId()
    {
        Client acme;
        acme.id = QUuid::createUuid();
        acme.name = u"Acme"_s;
        QVERIFY(f->store<ClientStore>().addClient(acme));
        TimeTrackingStore& time = f->store<TimeTrackingStore>();
        auto model = makeModel(time);
        model->resetForm();
        QCOMPARE(model->clientMenuLabel(), u"Client"_s);
        model->setClientId(acme.id);
        QCOMPARE(model->clientMenuLabel(), u"Acme"_s);
        f->store<ClientStore>().deleteClient(acme);
        QCOMPARE(model->clientMenuLabel(), u"Client"_s);
        model->start();
        QCOMPARE(time.activeEntry()->clientId, std::optional(acme.id));
        QCOMPARE(time.activeEntry()->clientName, std::nullopt);
        // With no description and no client name there is nothing to build a caption from.
        QCOMPARE(model->runningCaption(), QString());
    }

    // Each row gives the seconds that pass between two launches, the clock text and the spoken
    // name. Spoken units start at the largest one that isn't zero, and smaller ones are kept even
    // at zero, as in 1 hour 0 minutes 0 seconds.
    void textsAcrossARestart_data()
    {
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name"); // the button's, for a screen reader
        QTest::newRow("zero") << 0.0 << u"00:00"_s << u"Stop the timer, 0 seconds"_s;
        QTest::newRow("one second") << 1.0 << u"00:01"_s << u"Stop the timer, 1 second"_s;
        QTest::newRow("three minutes six")
            << 186.0 << u"03:06"_s << u"Stop the timer, 3 minutes 6 seconds"_s;
        // Parts of a second are cut off, not rounded, so 3599.9 stays at 59:59 and doesn't turn
        // into an hour early.
        QTest::newRow("just under an hour")
            << 3599.9 << u"59:59"_s << u"Stop the timer, 59 minutes 59 seconds"_s;
        // From an hour on the text gains an hours field, which isn't padded with a zero.
        QTest::newRow("an hour") << 3600.0 << u"1:00:00"_s
                                 << u"Stop the timer, 1 hour 0 minutes 0 seconds"_s;
        // 36061 is 10 x 3600 + 60 + 1, and the single minute and second are spoken in the
        // singular.
        QTest::newRow("ten hours, a minute")
            << 36061.0 << u"10:01:01"_s << u"Stop the timer, 10 hours 1 minute 1 second"_s;
    }

    // Plays two launches over one folder. The inner block ends the first store and its model
    // before the second store opens, so what the second knows about the timer was read from disk.
    void textsAcrossARestart()
    {
        QFETCH(double, elapsed);
        QFETCH(QString, text);
        {
            TimeTrackingStore first(f->folder(), f->clock());
            auto model = makeModel(first);
            QCOMPARE(model->tooltip(), u"Start a timer"_s);
            model->resetForm();
            model->start();
            QCOMPARE(model->tooltip(), u"Timer running"_s);
            // Writes the running entry out now, so the second store finds it.
            first.flush();
        }
        // A later launch: the time is the wall clock minus the stored start, no ticks summed.
        f->clock().advance(elapsed);
        TimeTrackingStore second(f->folder(), f->clock());
        auto model = makeModel(second);
        // Nothing was started on this model; it takes its running state from the entry that was
        // loaded.
        QVERIFY(model->isRunning());
        QCOMPARE(model->durationText(), text);
        QFETCH(QString, name);
        QCOMPARE(model->buttonName(), name);
        // The button is read by that name, not as a bare clock.
        QWidget host;
        auto* button = new MacTimerWidget(*model, &host);
        QCOMPARE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), name);
    }

    // The name holds the seconds yet is read when asked for: a name set on the widget is
    // announced to the reader each time it is set, which each tick would make once a second.
    void runningNameIsReadNotSetEachSecond()
    {
        TimeTrackingStore time(f->folder(), f->clock());
        auto model = makeModel(time);
        QWidget host;
        auto* button = new MacTimerWidget(*model, &host);
        host.resize(400, 300);
        host.show();
        // The same interface is asked again after each tick, which shows that the text is worked
        // out at the time of asking.
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(button);
        QCOMPARE(read->text(QAccessible::Name), u"Start a timer"_s);
        QCOMPARE(read->role(), QAccessible::Button);

        model->resetForm();
        model->start();
        for (int second = 1; second <= 3; ++second) {
            f->clock().advance(1);
            // Advancing the clock just changes the time. The tick is what the store would do by
            // itself once a second, and here it's called by hand.
            time.tick();
            QCOMPARE(read->text(QAccessible::Name), TimeText::stopTheTimer(second));
            // Stays empty while the spoken name changes, which shows that no name was set on the
            // widget and so none was announced.
            QCOMPARE(button->accessibleName(), QString());
        }

        // Pressing it through the reader opens the popover, as a click does.
        read->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(button->popover() && button->popover()->isVisible());
        button->popover()->close();

        model->stopAndSave();
        // Stopping brings back the idle name, again without setting anything on the widget.
        QCOMPARE(read->text(QAccessible::Name), u"Start a timer"_s);
    }

    // Takes the start instant out of the stored file and expects the timer to stop all the same,
    // with the right duration. The clock moves on 90 seconds before the second store opens, so
    // those 90 seconds can't have been counted from the moment of loading.
    void stopWithoutAStartInstantStillStops()
    {
        {
            TimeTrackingStore first(f->folder(), f->clock());
            auto model = makeModel(first);
            model->resetForm();
            model->start();
            first.flush();
        }
        // The running entry read back without its start instant.
        QFile file(f->path(u"time_entries.json"_s));
        // Read after the first store has flushed and gone, so nothing writes to the file behind
        // the test's back.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
        file.close();
        QJsonArray entries = doc.array();
        QJsonObject running = entries.at(0).toObject();
        // Makes sure the key really is there. If it were renamed in the store, the removal below
        // would do nothing and the test would pass without testing anything.
        QVERIFY(running.contains(u"startTime"_s));
        running.remove(u"startTime"_s);
        // toObject gave a copy, so the changed object has to be put back into the array.
        entries[0] = running;
        // The new text is shorter than the old, so the file is emptied first; a leftover tail
        // would make it invalid JSON.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(entries).toJson());
        // Closing writes out what is still buffered, and has to come before the second store reads
        // the file.
        file.close();

        f->clock().advance(90);
        TimeTrackingStore second(f->folder(), f->clock());
        auto model = makeModel(second);
        QVERIFY(model->isRunning());
        model->stopAndSave();
        QVERIFY(!model->isRunning());
        // The entry was ended in place; stopping added no second one.
        QCOMPARE(second.entries().size(), 1);
        QVERIFY(!second.entries().first().isRunning);
        QCOMPARE(second.entries().first().duration, 90.0);
    }

    // The popover and its client list lie in the window, in its accessibility tree, and the
    // keys work them: Return opens, Escape closes the top one and gives the focus back.
    void popoverInTheWindowByKeys()
    {
        TimeTrackingStore& time = f->store<TimeTrackingStore>();
        auto model = makeModel(time);
        QWidget host;
        auto* button = new MacTimerWidget(*model, &host);
        host.resize(800, 500);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Return);
        MacTimerPopover* popover = button->popover();
        // A child widget and not a window of its own, which is what puts it in the host's
        // accessibility tree.
        QVERIFY(popover && popover->isVisible() && !popover->isWindow());
        QCOMPARE(popover->window(), &host);
        // Opening moves the focus inside, so the next keys reach the form without a click.
        QVERIFY(popover->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(accessProblems(&host).join(u"; "_s), QString());
        // Named by its title, as a screen reader names a dialog.
        QCOMPARE(QAccessible::queryAccessibleInterface(popover)->text(QAccessible::Name),
                 u"Start a timer"_s);

        auto* client = findWidget<QAbstractButton>(popover, u"timerClientButton"_s);
        QVERIFY(client);
        client->setFocus(Qt::TabFocusReason);
        QTest::keyClick(client, Qt::Key_Space);
        // Searched for from the host and not from the popover, because the menu's layer belongs to
        // the window.
        auto* layer = findWidget<QWidget>(&host, u"menuLayer"_s);
        QVERIFY(layer && layer->isVisible());
        QVERIFY(accessibleEntries(layer).contains(u"No client"_s));
        // Goes to whatever has the focus, as a real key press would, so this also checks that the
        // menu took the focus when it opened.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // Waits until the layer no longer exists, not just until it's hidden.
        QTRY_VERIFY(!host.findChild<QWidget*>(u"menuLayer"_s));
        QVERIFY(popover->isVisible());
        QCOMPARE(QApplication::focusWidget(), client);

        // The first Escape closed the menu alone; this second one closes the popover and hands the
        // focus back to the button.
        QTest::keyClick(client, Qt::Key_Escape);
        QVERIFY(!popover->isVisible());
        QCOMPARE(QApplication::focusWidget(), button);

        // It lies in the window, yet goes with its button: it works on the button's model.
        const QPointer<MacTimerPopover> watched(popover);
        // Deleting a child takes it off its parent's list, so the host doesn't delete the button a
        // second time at the end. The QPointer turns null if the popover went with it.
        delete button;
        QVERIFY(!watched);
    }

    void popoverStartsAndStops()
    {
        TimeTrackingStore& time = f->store<TimeTrackingStore>();
        auto model = makeModel(time);
        QWidget host;
        auto* button = new MacTimerWidget(*model, &host);
        host.resize(200, 100);
        host.show();
        QCOMPARE(button->toolTip(), u"Start a timer"_s);
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(button->popover() && button->popover()->isVisible());
        auto* rate = findWidget<QLineEdit>(button->popover(), u"rateLineEdit"_s);
        // No default was stored in this test, so 50 is the rate a new user starts with.
        QCOMPARE(rate->text(), u"50"_s);
        auto* description = findWidget<QLineEdit>(button->popover(), u"descriptionLineEdit"_s);
        QTest::keyClicks(description, u"Wireframes"_s);
        QTest::keyClick(description, Qt::Key_Return);
        QVERIFY(time.activeEntry());
        QCOMPARE(time.activeEntry()->description, u"Wireframes"_s);
        QCOMPARE(time.activeEntry()->hourlyRate, std::optional(50.0));
        // Starting from the form closes the popover by itself; the next click opens it on the
        // running timer.
        QVERIFY(!button->popover()->isVisible());
        QCOMPARE(button->toolTip(), u"Timer running"_s);

        f->clock().advance(65);
        // Lets the store announce the new time, 65 seconds in, before the label is read as 01:05.
        time.tick();
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(button->popover()->isVisible());
        QCOMPARE(findWidget<QLabel>(button->popover(), u"runningClockLabel"_s)->text(), u"01:05"_s);
        QCOMPARE(findWidget<QLabel>(button->popover(), u"runningCaptionLabel"_s)->text(),
                 u"Wireframes"_s);
        QTest::mouseClick(findWidget<QAbstractButton>(button->popover(), u"stopButton"_s),
                          Qt::LeftButton);
        QVERIFY(!time.activeEntry());
        // The duration comes from the moved clock, so it's exactly 65 however long the test took
        // to run.
        QCOMPARE(time.entries().first().duration, 65.0);
        QCOMPARE(button->toolTip(), u"Start a timer"_s);
    }

    // The prefilled rate is selected when the field takes the focus, by a click or by Tab,
    // so the rate typed replaces it; a rate beyond what the stores keep is refused, said
    // under the field, and no timer starts until it is mended.
    void rateFieldTakesTheRateTyped_data()
    {
        QTest::addColumn<bool>("byClick");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("refused");
        QTest::newRow("click") << true << u"60"_s << false;
        QTest::newRow("tab") << false << u"60"_s << false;
        QTest::newRow("over the limit") << true << u"2000000000"_s << true;
        // The parser reads 400 nines as infinity, and the form refuses that with the same message
        // as a finite rate over the limit.
        QTest::newRow("far over the limit") << false << QString(400, u'9') << true;
    }
    void rateFieldTakesTheRateTyped()
    {
        QFETCH(bool, byClick);
        QFETCH(QString, typed);
        QFETCH(bool, refused);
        TimeTrackingStore& time = f->store<TimeTrackingStore>();
        auto model = makeModel(time);
        QWidget host;
        auto* button = new MacTimerWidget(*model, &host);
        host.resize(800, 500);
        host.show();
        host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(button->popover() && button->popover()->isVisible());
        MacTimerPopover* popover = button->popover();
        auto* rate = findWidget<QLineEdit>(popover, u"rateLineEdit"_s);
        auto* error = findWidget<QLabel>(popover, u"rateErrorLabel"_s);
        QCOMPARE(rate->text(), u"50"_s);
        if (byClick) {
            QTest::mouseClick(rate, Qt::LeftButton, {}, rate->rect().center());
        } else {
            // Focus is put on the check box so that one Tab reaches the rate field, which also
            // fixes the tab order between the two.
            auto* billable = findWidget<QWidget>(popover, u"billableCheckBox"_s);
            billable->setFocus(Qt::TabFocusReason);
            QTest::keyClick(billable, Qt::Key_Tab);
        }
        QCOMPARE(QApplication::focusWidget(), rate);
        // Typed without clearing the field first. If the prefilled 50 weren't selected, the text
        // would hold both numbers and the next check would fail.
        QTest::keyClicks(rate, typed);
        QCOMPARE(rate->text(), typed);
        // The message appears while typing, before Return is pressed.
        QCOMPARE(error->isVisible(), refused);
        QTest::keyClick(rate, Qt::Key_Return);
        if (!refused) {
            QVERIFY(time.activeEntry());
            QCOMPARE(time.activeEntry()->hourlyRate, std::optional(60.0));
            QVERIFY(!popover->isVisible());
            return;
        }
        // A refused rate leaves no trace: no running entry, no stored one, the popover still open
        // and the default still 50.
        QVERIFY(!time.activeEntry());
        QVERIFY(time.entries().isEmpty());
        QVERIFY(popover->isVisible());
        QCOMPARE(error->text(), u"That rate is too large: enter up to 1,000,000,000."_s);
        QCOMPARE(model->defaultRate(), 50.0);
        // The keys are back on the rate, all of it chosen: the next one typed replaces it.
        QCOMPARE(QApplication::focusWidget(), rate);
        QTest::keyClicks(rate, u"75"_s);
        // The message goes as soon as the text is acceptable, without waiting for Return.
        QVERIFY(!error->isVisible());
        QTest::keyClick(rate, Qt::Key_Return);
        QVERIFY(time.activeEntry());
        QCOMPARE(time.activeEntry()->hourlyRate, std::optional(75.0));
        QCOMPARE(model->defaultRate(), 75.0);
    }

    // A long caption is cut with an ellipsis inside the popover, whole in its tooltip, and the
    // running face is as tall as itself, not as the start form.
    void runningPopoverFitsItsCaption()
    {
        Client harbour;
        harbour.id = QUuid::createUuid();
        harbour.name = u"Harbour & Fir"_s;
        QVERIFY(f->store<ClientStore>().addClient(harbour));
        TimeTrackingStore& time = f->store<TimeTrackingStore>();
        auto model = makeModel(time);
        QWidget host;
        auto* button = new MacTimerWidget(*model, &host);
        host.resize(200, 100);
        host.show();
        // Filled in through the model, since this test is about how the running timer is shown and
        // not about the form.
        model->setDescription(u"Brand refresh, second round of the spring catalogue"_s);
        model->setClientId(harbour.id);
        model->start();
        QVERIFY(model->isRunning());
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(button->popover() && button->popover()->isVisible());
        auto* caption = findWidget<QLabel>(button->popover(), u"runningCaptionLabel"_s);
        // The description and the client's name are joined by a middle dot. This is the text the
        // tooltip must hold uncut.
        const QString whole =
            u"Brand refresh, second round of the spring catalogue \u00B7 Harbour & Fir"_s;
        QCOMPARE(caption->toolTip(), whole);
        // Looks for the single ellipsis character, not for three full stops.
        QVERIFY2(caption->text().endsWith(QChar(0x2026)), qPrintable(caption->text()));
        // Measures the cut text in the label's own font, so the check holds whatever font the
        // platform picks.
        QVERIFY(QFontMetrics(caption->font()).horizontalAdvance(caption->text())
                <= caption->contentsRect().width());
        auto* face = findWidget<QWidget>(button->popover(), u"timerRunningFace"_s);
        auto* form = findWidget<QWidget>(button->popover(), u"timerStartFace"_s);
        QVERIFY(face->sizeHint().height() < form->sizeHint().height());
        // Two pixels are allowed for the frame and rounding between the popover and the face it
        // shows.
        QVERIFY(qAbs(button->popover()->height() - face->sizeHint().height()) <= 2);
        QVERIFY(button->popover()->height() < form->sizeHint().height());
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    // Saves four images for each scheme: the form, the refused rate, the button while running and
    // the running popover. They share one model, so the order matters.
    void screenshots()
    {
        QFETCH(bool, dark);
        // The last timer's rate, pence and all.
        f->preferences().setNumber(u"timer_default_rate"_s, 47.5);
        TimeTrackingStore& time = f->store<TimeTrackingStore>();
        auto model = makeModel(time);
        QWidget host;
        ThemeV2::setSchemeOverride(&host, dark ? ColorScheme::dark : ColorScheme::light);
        auto* row = new QHBoxLayout(&host);
        auto* button = new MacTimerWidget(*model, &host);
        row->addWidget(button, 0, Qt::AlignLeft | Qt::AlignTop);
        host.resize(200, 100);
        host.show();
        const QString folder = QCoreApplication::applicationDirPath() + u"/screenshots"_s;
        QDir().mkpath(folder);
        const QString suffix = dark ? u"dark"_s : u"light"_s;
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(button->popover() && button->popover()->isVisible());
        // The popover gets the override itself, once it exists, so that its picture is in the
        // scheme asked for.
        ThemeV2::setSchemeOverride(button->popover(),
                                   dark ? ColorScheme::dark : ColorScheme::light);
        QVERIFY(button->popover()->grab().save(
            QDir(folder).filePath(u"timer-start-"_s + suffix + u".png"_s)));
        // A rate over the limit, said under the field.
        auto* rate = findWidget<QLineEdit>(button->popover(), u"rateLineEdit"_s);
        rate->selectAll();
        QTest::keyClicks(rate, u"5000000000"_s);
        QVERIFY(findWidget<QLabel>(button->popover(), u"rateErrorLabel"_s)->isVisible());
        QVERIFY(button->popover()->grab().save(
            QDir(folder).filePath(u"timer-rate-refused-"_s + suffix + u".png"_s)));
        // Replaces the refused rate before starting, since a timer doesn't start while the rate is
        // over the limit.
        rate->selectAll();
        QTest::keyClicks(rate, u"50"_s);
        model->setDescription(u"Wireframes"_s);
        model->start();
        // The timer was started on the model and not from the form, so the popover has to be
        // closed here. The next click on the button then opens it on the running timer.
        button->popover()->close();
        // 3725 seconds are 1 hour, 2 minutes and 5 seconds, so the pictures show the longer clock
        // text with hours in it.
        f->clock().advance(3725);
        time.tick();
        QTRY_VERIFY(button->width() > 60); // the capsule grows to hold the time
        QVERIFY(
            button->grab().save(QDir(folder).filePath(u"timer-button-"_s + suffix + u".png"_s)));
        // Opened again so that the last picture shows the clock and caption in place of the form.
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(button->popover()->isVisible());
        QVERIFY(button->popover()->grab().save(
            QDir(folder).filePath(u"timer-running-"_s + suffix + u".png"_s)));
    }
};

WORKLOOM_TEST_MAIN(TestTimer)
#include "tst_timer.moc"
