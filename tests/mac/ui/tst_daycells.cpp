/*
 * Checks how DayCells gives a plain widget keyboard, mouse and screen-reader access to the days it
 * paints. A small host widget lays out squares in steps of 40 and hands DayCells callbacks for the
 * cells, their names, the starting day and a pick; the tests then press keys, click or repaint.
 * They read the outcome from outside, through the widget's accessible interface, the list of
 * picked days and a count of how often the cells were asked for. A day's accessible name is its
 * ISO date, which lets a test turn a focused child back into a date.
 */
#include "TestMain.h"

#include "ui/DayCells.h"
#include "ui/MacThemeV2.h"

#include <QAccessible>
#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

// A row or a grid of painted days, seven to a row, laid out left to right or right to left.
class PaintedDays final : public QWidget
{
public:
    PaintedDays(QDate first, int count, bool rightToLeft)
        : m_rightToLeft(rightToLeft)
    {
        setDays(first, count);
        DayCells::Source source;
        // Requests made while the widget is being destroyed are noted through a pointer, since a
        // counter inside the widget could not be read after the delete.
        source.cells = [this] {
            ++cellsAsked;
            if (!m_alive && askedWhileGoing)
                *askedWhileGoing = true;
            QList<DayCells::Cell> cells;
            for (qsizetype i = 0; i < m_days.size(); ++i)
                cells.append({m_days.at(i), rectOf(int(i))});
            return cells;
        };
        source.name = [](QDate day) {
            return day.toString(Qt::ISODate);
        };
        // The fourth day takes the focus first: 4 June for a run from 1 June. value() gives an
        // invalid date instead of failing when there are fewer than four days.
        source.start = [this] {
            return m_days.value(3);
        };
        source.pick = [this](QDate day) {
            picked.append(day);
        };
        source.title = [] {
            return u"Days"_s;
        };
        m_cells = new DayCells(this, std::move(source));
        resize(7 * 40, 6 * 40);
    }
    ~PaintedDays() override { m_alive = false; }

    void setDays(QDate first, int count)
    {
        m_days.clear();
        for (int i = 0; i < count; ++i)
            m_days.append(first.addDays(i));
        update();
    }
    // Index 9 is column 2 of row 1, so its square starts at (80, 40); mirrored, it is column 4 and
    // starts at (160, 40). Squares of 36 in steps of 40 leave gaps of 4 that belong to no day.
    QRectF rectOf(int index) const
    {
        const int column = m_rightToLeft ? 6 - index % 7 : index % 7;
        return {column * 40.0, index / 7 * 40.0, 36, 36};
    }
    DayCells* cells() const { return m_cells; }

    int cellsAsked = 0;
    bool* askedWhileGoing = nullptr;
    QList<QDate> picked;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        for (qsizetype i = 0; i < m_days.size(); ++i) {
            p.fillRect(rectOf(int(i)), Qt::lightGray);
            m_cells->paintRing(p, m_days.at(i), rectOf(int(i)), 6);
        }
    }

private:
    QList<QDate> m_days;
    bool m_rightToLeft;
    bool m_alive = true;
    DayCells* m_cells = nullptr;
};

// Needs a widget that has an accessible interface; gives an invalid date when none of its children
// has the focus.
QDate focusedDay(QWidget* widget)
{
    QAccessibleInterface* focused = QAccessible::queryAccessibleInterface(widget)->focusChild();
    return focused ? QDate::fromString(focused->text(QAccessible::Name), Qt::ISODate) : QDate();
}

} // namespace

// The painted days' own mechanism, on a widget that lays out its cells as the test says.
class TestDayCells : public QObject
{
    Q_OBJECT

private slots:
    // A paint asks for the cells at most once, however many cells it rings or not.
    void paintAsksForTheCellsOnce_data()
    {
        QTest::addColumn<bool>("focused");
        QTest::newRow("without the focus") << false;
        QTest::newRow("with the keys' focus") << true;
    }

    void paintAsksForTheCellsOnce()
    {
        QFETCH(bool, focused);
        PaintedDays days(QDate(2026, 6, 1), 42, false);
        days.show();
        QVERIFY(QTest::qWaitForWindowExposed(&days));
        if (focused) {
            days.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&days));
            days.setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(days.hasFocus());
            // As a Tab key leaves the window: the ring shows.
            days.setAttribute(Qt::WA_KeyboardFocusChange);
            // Without a ring showing, this row would only repeat the unfocused one.
            QVERIFY(ThemeV2::showsFocusRing(&days));
        }
        // Showing and focusing have painted already, so the count starts afresh; repaint() paints
        // before it returns, which makes the count final on the line after it.
        days.cellsAsked = 0;
        days.repaint();
        QVERIFY2(days.cellsAsked <= 1, qPrintable(QString::number(days.cellsAsked)));
    }

    // Left and Right go the way the cells are drawn, whichever way they run.
    void acrossFollowsTheDrawing_data()
    {
        QTest::addColumn<bool>("rightToLeft");
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("drawn left to right") << false << Qt::LeftToRight;
        QTest::newRow("drawn right to left") << true << Qt::RightToLeft;
        // Here the layout direction contradicts the drawing, so keys that went by
        // layoutDirection() would move the wrong way.
        QTest::newRow("drawn left to right in a right-to-left layout") << false << Qt::RightToLeft;
    }

    void acrossFollowsTheDrawing()
    {
        QFETCH(bool, rightToLeft);
        QFETCH(Qt::LayoutDirection, direction);
        PaintedDays days(QDate(2026, 6, 1), 14, rightToLeft);
        days.setLayoutDirection(direction);
        days.show();
        QVERIFY(QTest::qWaitForWindowActive(&days));
        days.setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(days.hasFocus());
        QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(&days);
        // The start is 4 June, in the middle column under either order, so a step to either side
        // stays in the row. Right leads to 5 June drawn left to right, and to 3 June drawn right
        // to left.
        const QRect was = grid->focusChild()->rect();
        QTest::keyClick(&days, Qt::Key_Right);
        const QDate after = focusedDay(&days);
        QVERIFY(after.isValid());
        const QRect now = grid->focusChild()->rect();
        QCOMPARE(now.top(), was.top());
        QVERIFY2(now.left() > was.left(), qPrintable(after.toString(Qt::ISODate)));
        QTest::keyClick(&days, Qt::Key_Left);
        QVERIFY(grid->focusChild()->rect().left() < now.left());
        QVERIFY(days.picked.isEmpty());
    }

    // A cell a reader still holds after the cells became fewer says it is gone.
    void fewerCellsLeaveNoStaleChild()
    {
        PaintedDays days(QDate(2026, 6, 1), 42, false);
        days.show();
        QVERIFY(QTest::qWaitForWindowExposed(&days));
        QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(&days);
        QAccessibleInterface* last = grid->child(41);
        QVERIFY(last && last->isValid());
        QCOMPARE(grid->indexOfChild(last), 41);
        days.setDays(QDate(2027, 2, 1), 28);
        QCOMPARE(grid->childCount(), 28);
        QVERIFY(!grid->child(41));
        QVERIFY(!last->isValid());
        QVERIFY(last->text(QAccessible::Name).isEmpty());
        QVERIFY(last->rect().isEmpty());
        QCOMPARE(grid->indexOfChild(last), -1);
        QCOMPARE(grid->child(27)->text(QAccessible::Name), u"2027-02-28"_s);
        // The held interface stands for a place and not for a date: once there are 42 cells again,
        // it answers for index 41, now 11 September.
        days.setDays(QDate(2026, 8, 1), 42);
        QCOMPARE(last->text(QAccessible::Name), u"2026-09-11"_s);
    }

    // A click on a cell picks it and leaves the keys there, focused or not.
    void clickPicksAndMovesTheKeys()
    {
        PaintedDays days(QDate(2026, 6, 1), 14, false);
        days.show();
        QVERIFY(QTest::qWaitForWindowActive(&days));
        days.setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(days.hasFocus());
        QTest::keyClick(&days, Qt::Key_Right);
        QCOMPARE(focusedDay(&days), QDate(2026, 6, 5));
        // Index 10 is column 3 of row 1, with its centre at (138, 58): 11 June.
        QTest::mouseClick(&days, Qt::LeftButton, {}, days.rectOf(10).center().toPoint());
        QCOMPARE(days.picked, QList<QDate>{QDate(2026, 6, 11)});
        QCOMPARE(focusedDay(&days), QDate(2026, 6, 11));
        // Between the cells nothing is picked.
        QTest::mouseClick(&days, Qt::LeftButton, {}, QPoint(38, 38));
        QCOMPARE(days.picked.size(), 1);
        // Space picks the day the keys are on. A second 11 June shows that the click in the gap
        // moved nothing.
        QTest::keyClick(&days, Qt::Key_Space);
        QCOMPARE(days.picked, (QList<QDate>{QDate(2026, 6, 11), QDate(2026, 6, 11)}));
    }

    // Once the widget is going, the cells are not asked of it, whatever is queried then.
    void goingWidgetIsNotAskedForCells()
    {
        auto* days = new PaintedDays(QDate(2026, 6, 1), 14, false);
        days->show();
        QVERIFY(QTest::qWaitForWindowActive(days));
        days->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(days->hasFocus());
        QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(days);
        QAccessibleInterface* cell = grid->child(3);
        QVERIFY(cell && cell->isValid());
        // As a reader would at the focus leaving a widget as it goes: ask what it holds.
        int childrenWhileGoing = -1;
        struct Watch final : QObject
        {
            std::function<void()> onFocusOut;
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::FocusOut || event->type() == QEvent::Hide)
                    onFocusOut();
                return false;
            }
        } watch;
        // Losing the focus and hiding happen in ~QWidget, after m_days has been destroyed, so a
        // request for the cells then would read a list that is gone.
        watch.onFocusOut = [&] {
            if (QAccessibleInterface* going = QAccessible::queryAccessibleInterface(days)) {
                childrenWhileGoing = going->childCount();
                for (int i = 0; i < childrenWhileGoing; ++i)
                    going->child(i)->text(QAccessible::Name);
            }
        };
        days->installEventFilter(&watch);
        bool asked = false;
        days->askedWhileGoing = &asked;
        delete days;
        // Still -1 would mean that nothing was queried during the teardown, and the check on asked
        // would prove nothing.
        QVERIFY(childrenWhileGoing >= 0);
        QVERIFY(!asked);
    }
};

WORKLOOM_TEST_MAIN(TestDayCells)
#include "tst_daycells.moc"
