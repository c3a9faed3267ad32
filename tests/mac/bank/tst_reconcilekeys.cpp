// The reconcile inbox by keyboard and with assistive tools, over a long statement: one Tab
// stop for the list, the arrows between lines and actions, the focused action in the
// accessibility tree, the menus beside their action, and screenshots with the menus open.
#include "DrawnContrast.h"
#include "InboxFixture.h"
#include "TestMain.h"

using namespace InboxTest;

class TestReconcileKeys : public QObject, protected InboxFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // The list is one Tab stop, however long: the arrows move between the lines and between a
    // line's actions, Return or Space acts, Tab leaves. The action the keys are on is the
    // focused node of the accessibility tree, named, and a focus event tells of each move.
    void listIsOneTabStop()
    {
        signIn();
        importLongStatement(106);
        MacReconcileInbox inbox(*model, dialogs);
        inbox.resize(1100, 750);
        inbox.show();
        inbox.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&inbox));
        InboxListModel* rows = inbox.listModel();
        QTRY_COMPARE(rows->rowCount(), 106);
        QListView* list = inbox.listView();
        auto* upload = findWidget<SturdyButton>(&inbox, u"uploadButton"_s);

        upload->setFocus(Qt::TabFocusReason);
        QTest::keyClick(upload, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), list);
        QCOMPARE(list->currentIndex().row(), 0);
        const QString travel = BankText::suggestionTooltip(u"Travel"_s);
        QCOMPARE(focusedActions(&inbox), QStringList{travel});

        // Down to line 58, a shop's: in view, its Categorise focused.
        for (int i = 0; i < 58; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), list);
        QCOMPARE(list->currentIndex().row(), 58);
        QCOMPARE(rows->recordAt(58).title, u"Shop 58"_s);
        QVERIFY(list->viewport()->rect().contains(list->visualRect(rows->index(58))));
        QCOMPARE(focusedActions(&inbox), QStringList{u"Categorise"_s});

        // Right: the ×, named "Ignore" as Undo is named, in the line's node, with its tooltip.
        QTest::keyClick(list, Qt::Key_Right);
        QCOMPARE(focusedActions(&inbox), QStringList{u"Ignore"_s});
        QAccessibleInterface* cross = focusedNodes(&inbox).value(0);
        QVERIFY(cross);
        QCOMPARE(cross->text(QAccessible::Description), BankText::ignoreTooltip());
        QVERIFY(cross->parent()->text(QAccessible::Name).startsWith(u"Shop 58, "_s));
        QCOMPARE(cross->rect().center(),
                 inbox.mapToGlobal(
                     partInWindow(list, rows, 58, InboxRowGeometry::Part::ignore).center()));
        const QPoint tipAt = list->viewport()->mapFrom(
            &inbox, partInWindow(list, rows, 58, InboxRowGeometry::Part::ignore).center());
        QHelpEvent tip(QEvent::ToolTip, tipAt, list->viewport()->mapToGlobal(tipAt));
        QApplication::sendEvent(list->viewport(), &tip);
        QTRY_COMPARE(QToolTip::text(), u"Not a business transaction — ignore"_s);
        QToolTip::hideText();
        // The row ends there; Left goes back.
        QTest::keyClick(list, Qt::Key_Right);
        QCOMPARE(focusedActions(&inbox), QStringList{u"Ignore"_s});
        QTest::keyClick(list, Qt::Key_Left);
        QCOMPARE(focusedActions(&inbox), QStringList{u"Categorise"_s});

        // Return opens this line's menu under its action; Escape gives the keys back there.
        QTest::keyClick(list, Qt::Key_Return);
        QListWidget* shown = nullptr;
        QTRY_VERIFY((shown = menuInWindow(&inbox)));
        QCOMPARE(shown->count(), 9);
        const QRect action = partInWindow(list, rows, 58, InboxRowGeometry::Part::action);
        const QRect menu = layerInWindow(shown);
        QVERIFY(besideAction(menu, action));
        QTest::keyClick(shown, Qt::Key_Escape);
        QTRY_VERIFY(!inbox.openMenu());
        QCOMPARE(QApplication::focusWidget(), list);
        QCOMPARE(focusedActions(&inbox), QStringList{u"Categorise"_s});

        // Right and Space ignore line 58 and no other; the keys go on the × of the line that
        // takes its place.
        const QUuid shop = rows->recordAt(58).id;
        const QUuid next = rows->recordAt(59).id;
        QTest::keyClick(list, Qt::Key_Right);
        QTest::keyClick(list, Qt::Key_Space);
        QTRY_COMPARE(feed->pendingCount(), 105);
        QTRY_COMPARE(rows->recordAt(58).id, next);
        QCOMPARE(rows->record(shop)->kind, InboxRow::Kind::handled);
        QCOMPARE(list->currentIndex().row(), 58);
        QCOMPARE(focusedActions(&inbox), QStringList{u"Ignore"_s});

        // Every control has a name and a keyboard path, and the list has the app's bar.
        QCOMPARE(accessProblems(&inbox), QStringList());
        QCOMPARE(platformScrollBars(&inbox), QStringList());
        QVERIFY(OverlayScrollBar::of(list));

        // Tab leaves the list at once; Shift+Tab comes back to it, and once more goes on.
        QTest::keyClick(list, Qt::Key_Tab);
        QWidget* after = QApplication::focusWidget();
        QVERIFY(after && after != list && !list->isAncestorOf(after));
        QVERIFY(focusedActions(list).isEmpty());
        QTest::keyClick(after, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), list);
        QCOMPARE(focusedActions(&inbox), QStringList{u"Ignore"_s});
        QTest::keyClick(list, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), upload);
    }

    // The Match and Categorise menus are as wide as their widest entry, beside the action
    // that opened them (by pointer or keys), inside the window and clear of the scroll bar.
    void menusLieBesideTheirAction_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("part");
        QTest::addColumn<bool>("byKeys");
        QTest::addColumn<int>("entries");
        const int action = int(InboxRowGeometry::Part::action);
        QTest::newRow("match") << 2 << action << false << 2;
        QTest::newRow("match by keys") << 2 << action << true << 2;
        QTest::newRow("categorise") << 1 << action << false << 9;
        QTest::newRow("other category") << 0 << int(InboxRowGeometry::Part::chevron) << false << 9;
        QTest::newRow("categorise far down") << 100 << action << false << 9;
    }

    void menusLieBesideTheirAction()
    {
        QFETCH(int, row);
        QFETCH(int, part);
        QFETCH(bool, byKeys);
        QFETCH(int, entries);
        signIn();
        serverInvoice(7, 30.0, u"Sent"_s);
        importLongStatement(106);
        MacReconcileInbox inbox(*model, dialogs);
        inbox.resize(1100, 750);
        inbox.show();
        inbox.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&inbox));
        InboxListModel* rows = inbox.listModel();
        QTRY_COMPARE(rows->rowCount(), 106);
        QListView* list = inbox.listView();
        list->scrollTo(rows->index(row));
        const auto which = InboxRowGeometry::Part(part);
        const QRect at = partInWindow(list, rows, row, which);
        if (byKeys) {
            list->setFocus(Qt::TabFocusReason);
            list->setCurrentIndex(rows->index(row));
            QTest::keyClick(list, Qt::Key_Return);
        } else {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->viewport()->mapFrom(&inbox, at.center()));
        }
        QListWidget* shown = nullptr;
        QTRY_VERIFY((shown = menuInWindow(&inbox)));
        QCOMPARE(shown->count(), entries);
        const QRect menu = layerInWindow(shown);
        QVERIFY2(std::abs(menu.width() - widestEntryLayer(shown)) <= 2,
                 qPrintable(u"%1 wide, %2 expected: %3"_s.arg(menu.width())
                                .arg(widestEntryLayer(shown))
                                .arg(entriesOf(shown).join(u" | "_s))));
        QVERIFY(inbox.rect().contains(menu));
        QVERIFY(besideAction(menu, at));
        const int barLeft =
            list->viewport()->mapTo(&inbox, QPoint(list->viewport()->width(), 0)).x()
            - OverlayScrollBar::hitWidth;
        QVERIFY(menu.right() < barLeft);
        QTest::keyClick(shown, Qt::Key_Escape);
        QTRY_VERIFY(!inbox.openMenu());
        QCOMPARE(QApplication::focusWidget(), list);
    }

    // The ring the keys show, around a line and around the action they are on, reads at 3:1
    // against the plate it is drawn on, in both appearances.
    void focusRingReadsAsDrawn_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void focusRingReadsAsDrawn()
    {
        QFETCH(bool, dark);
        signIn();
        importStatement();
        QWidget frame;
        auto* column = new QVBoxLayout(&frame);
        column->setContentsMargins(0, 0, 0, 0);
        auto* inbox = new MacReconcileInbox(*model, dialogs, &frame);
        column->addWidget(inbox);
        ThemeV2::setSchemeOverride(&frame, dark ? ColorScheme::dark : ColorScheme::light);
        frame.resize(1100, 750);
        frame.show();
        frame.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        InboxListModel* rows = inbox->listModel();
        QTRY_COMPARE(rows->rowCount(), 5);
        QListView* list = inbox->listView();
        auto* upload = findWidget<SturdyButton>(inbox, u"uploadButton"_s);
        upload->setFocus(Qt::TabFocusReason);
        QTest::keyClick(upload, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), list);
        QCOMPARE(list->currentIndex().row(), 0);
        const auto expectRing = [&](const QRect& area, const char* what) {
            QCoreApplication::processEvents();
            const DrawnContrast::Reading drawn = DrawnContrast::read(frame.grab().toImage(), area);
            QVERIFY2(drawn.ratio >= 3.0,
                     qPrintable(QString::fromLatin1(what)
                                + u": %1 on %2, %3:1"_s.arg(drawn.ink.name(), drawn.plate.name())
                                      .arg(drawn.ratio, 0, 'f', 2)));
        };
        // The line's ring, 2 points inside the row: its left side, half-way down.
        const QRect line(
            list->viewport()->mapTo(&frame, list->visualRect(rows->index(0)).topLeft()),
            list->visualRect(rows->index(0)).size());
        expectRing(QRect(line.left() + 2 - 3, line.center().y() - 3, 10, 7), "line");
        // The ring 2 points around the suggestion, then around the menu beside it: above their
        // middle, on the line's plate.
        for (const auto& [part, what] :
             {std::pair(InboxRowGeometry::Part::action, "suggestion"),
              std::pair(InboxRowGeometry::Part::chevron, "other category")}) {
            const QRect action = partInWindow(list, rows, 0, part);
            expectRing(QRect(action.center().x() - 3, action.top() - 2 - 5, 7, 8), what);
            QTest::keyClick(list, Qt::Key_Right);
        }
    }

    // A long list in both appearances at 1100 points and at the window's minimum size, with
    // the keys on a line, then with its Match and its Categorise menu open.
    void longListScreenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::newRow("light-1100") << false << QSize(1100, 750);
        QTest::newRow("dark-1100") << true << QSize(1100, 750);
        QTest::newRow("light-minimum") << false << QSize(1100, 700);
        QTest::newRow("dark-minimum") << true << QSize(1100, 700);
    }

    void longListScreenshots()
    {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        signIn();
        serverInvoice(7, 30.0, u"Sent"_s);
        importLongStatement(106);
        QWidget frame;
        auto* column = new QVBoxLayout(&frame);
        column->setContentsMargins(0, 0, 0, 0);
        auto* inbox = new MacReconcileInbox(*model, dialogs, &frame);
        column->addWidget(inbox);
        ThemeV2::setSchemeOverride(&frame, dark ? ColorScheme::dark : ColorScheme::light);
        frame.resize(size);
        frame.show();
        frame.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        InboxListModel* rows = inbox->listModel();
        QTRY_COMPARE(rows->rowCount(), 106);
        QListView* list = inbox->listView();
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        const auto shoot = [&](const QString& what) {
            QCoreApplication::processEvents();
            QVERIFY(frame.grab().toImage().save(shotPath(u"reconcile-"_s + what + u"-"_s + tag)));
        };
        // Tab in, the keys two lines down, scrolled a little, the bar showing.
        auto* upload = findWidget<SturdyButton>(inbox, u"uploadButton"_s);
        upload->setFocus(Qt::TabFocusReason);
        QTest::keyClick(upload, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), list);
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() + 24);
        shoot(u"long"_s);
        for (const auto& [row, what] : {std::pair(2, u"match"_s), std::pair(1, u"categorise"_s)}) {
            list->setCurrentIndex(rows->index(row));
            QTest::keyClick(list, Qt::Key_Return);
            QListWidget* shown = nullptr;
            QTRY_VERIFY((shown = menuInWindow(&frame)));
            QVERIFY(frame.rect().contains(layerInWindow(shown)));
            shoot(what);
            QTest::keyClick(shown, Qt::Key_Escape);
            QTRY_VERIFY(!inbox->openMenu());
        }
    }
};

WORKLOOM_TEST_MAIN(TestReconcileKeys)
#include "tst_reconcilekeys.moc"
