// The reconcile inbox by keyboard and with assistive tools, over a long statement: one Tab
// stop for the list, the arrows between lines and actions, the focused action in the
// accessibility tree, the menus beside their action, and screenshots with the menus open.
#include "DrawnContrast.h"
#include "InboxFixture.h"
#include "TestMain.h"
#include "bank/InboxListAccess.h"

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

        // Right and Space ignore line 58 and no other; the keys go on to the next line waiting,
        // now in its place, on its first action, in view.
        const QUuid shop = rows->recordAt(58).id;
        const QUuid next = rows->recordAt(59).id;
        QTest::keyClick(list, Qt::Key_Right);
        QTest::keyClick(list, Qt::Key_Space);
        QTRY_COMPARE(feed->pendingCount(), 105);
        QTRY_COMPARE(rows->recordAt(58).id, next);
        QCOMPARE(rows->record(shop)->kind, InboxRow::Kind::handled);
        QCOMPARE(list->currentIndex().row(), 58);
        QVERIFY(list->viewport()->rect().contains(list->visualRect(list->currentIndex())));
        QCOMPARE(focusedActions(&inbox), QStringList{u"Match"_s});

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
        QCOMPARE(focusedActions(&inbox), QStringList{u"Match"_s});
        QTest::keyClick(list, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), upload);
    }

    // After an action by the keys that takes a line out of the waiting list, the keys go to
    // the next waiting line (the one before it when it was the last, the caught-up row when
    // none waits), on its first action, in view; after Undo they stay on the line put back.
    // No other line changes, and the same key once more goes on with the work: it never
    // undoes what the first did.
    void keysGoOnWithTheWork_data()
    {
        QTest::addColumn<int>("waiting");
        QTest::addColumn<int>("row");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("kindAfter");
        QTest::addColumn<QString>("landsOn");
        const int handled = int(InboxRow::Kind::handled);
        const int pending = int(InboxRow::Kind::pending);
        using Keys = QList<int>;
        // Rows as longStatement lays them out: 0 Uber (a guess), 1 a shop, 2 Client 2 (£30,
        // which invoice 7 asks for); the lines past `waiting` are handled before the keys come.
        const QString next = u"next"_s;
        QTest::newRow("suggestion, Space") << 37 << 0 << Keys{Qt::Key_Space} << handled << next;
        QTest::newRow("ignore, Right Space")
            << 37 << 1 << Keys{Qt::Key_Right, Qt::Key_Space} << handled << next;
        QTest::newRow("category from its menu")
            << 37 << 1 << Keys{Qt::Key_Return, Qt::Key_Return} << handled << next;
        QTest::newRow("invoice from its menu")
            << 37 << 2 << Keys{Qt::Key_Return, Qt::Key_Return} << handled << next;
        QTest::newRow("other income from its menu")
            << 37 << 2 << Keys{Qt::Key_Return, Qt::Key_End, Qt::Key_Return} << handled << next;
        QTest::newRow("ignore from the Menu key")
            << 37 << 1 << Keys{Qt::Key_Menu, Qt::Key_End, Qt::Key_Return} << handled << next;
        QTest::newRow("last waiting line")
            << 37 << 36 << Keys{Qt::Key_Space} << handled << u"previous"_s;
        QTest::newRow("nothing left waiting")
            << 1 << 0 << Keys{Qt::Key_Space} << handled << u"caught up"_s;
        QTest::newRow("undo, Space") << 37 << -3 << Keys{Qt::Key_Space} << pending << u"itself"_s;
        QTest::newRow("undo from the Menu key")
            << 37 << -3 << Keys{Qt::Key_Menu, Qt::Key_Return} << pending << u"itself"_s;
    }

    void keysGoOnWithTheWork()
    {
        QFETCH(int, waiting);
        QFETCH(int, row);
        QFETCH(QList<int>, keys);
        QFETCH(int, kindAfter);
        QFETCH(QString, landsOn);
        signIn();
        serverInvoice(7, 30.0, u"Sent"_s);
        importLongStatement(40);
        for (const BankTransaction& t : feed->pending().mid(waiting))
            QVERIFY(QCoro::waitFor(feed->reconcile(t.id, u"ignore"_s, std::nullopt, std::nullopt)));
        MacReconcileInbox inbox(*model, dialogs);
        inbox.resize(1100, 750);
        inbox.show();
        inbox.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&inbox));
        InboxListModel* rows = inbox.listModel();
        QTRY_COMPARE(rows->rowCount(), 41);
        InboxListView* list = inbox.listView();

        // Tab in, then down to the line by the arrows; the handled lines from the end up.
        auto* upload = findWidget<SturdyButton>(&inbox, u"uploadButton"_s);
        upload->setFocus(Qt::TabFocusReason);
        QTest::keyClick(upload, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), list);
        if (row >= 0) {
            for (int i = 0; i < row; ++i)
                QTest::keyClick(list, Qt::Key_Down);
        } else {
            QTest::keyClick(list, Qt::Key_End);
            for (int i = -1; i > row; --i)
                QTest::keyClick(list, Qt::Key_Up);
        }
        const int at = list->currentIndex().row();
        const InboxRow acted = rows->recordAt(at);
        QCOMPARE(acted.kind, row >= 0 ? InboxRow::Kind::pending : InboxRow::Kind::handled);
        if (row < 0)
            QVERIFY(rows->recordAt(at + 1).kind == InboxRow::Kind::handled);
        std::optional<QUuid> target;
        if (landsOn == u"next"_s)
            target = rows->recordAt(at + 1).id;
        else if (landsOn == u"previous"_s)
            target = rows->recordAt(at - 1).id;
        else if (landsOn == u"itself"_s)
            target = acted.id;
        if (target && *target != acted.id)
            QCOMPARE(rows->record(*target)->kind, InboxRow::Kind::pending);
        QHash<QUuid, BankTransaction::Status> others;
        for (const BankTransaction& t : feed->transactions()) {
            if (t.id != acted.id)
                others.insert(t.id, t.status);
        }

        for (const int key : keys) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
            // A key that opens a menu hands its list the keys.
            if (key == Qt::Key_Return || key == Qt::Key_Menu)
                QTRY_VERIFY(inbox.openMenu() || rows->record(acted.id)->busy
                            || rows->record(acted.id)->kind != acted.kind);
        }
        QTRY_COMPARE(int(rows->record(acted.id)->kind), kindAfter);
        QTRY_VERIFY(!inbox.openMenu());
        QTRY_VERIFY(!rows->record(acted.id)->busy);
        for (const BankTransaction& t : feed->transactions()) {
            if (t.id != acted.id)
                QCOMPARE(t.status, others.value(t.id));
        }

        // The keys are on the line they go on with, on its first action, which the list shows.
        QCOMPARE(QApplication::focusWidget(), list);
        QVERIFY(list->viewport()->rect().contains(list->visualRect(list->currentIndex())));
        if (!target) {
            QCOMPARE(rows->recordAt(list->currentIndex().row()).kind, InboxRow::Kind::caughtUp);
            QCOMPARE(list->currentPart(), InboxRowGeometry::Part::none);
            QVERIFY(focusedActions(&inbox).isEmpty());
            QAccessibleInterface* focused =
                QAccessible::queryAccessibleInterface(list)->focusChild();
            QVERIFY(focused && focused->state().focused);
            QCOMPARE(focused->text(QAccessible::Name), BankText::caughtUp());
        } else {
            QCOMPARE(list->currentIndex().row(), rows->rowOf(*target));
            const InboxRow now = *rows->record(*target);
            const InboxRowGeometry::Part first = InboxListView::partsOf(now).first();
            QCOMPARE(list->currentPart(), first);
            QCOMPARE(focusedActions(&inbox), QStringList{InboxListView::partName(now, first)});
        }

        // The last key once more acts there, if anywhere, and never on the line acted on.
        const InboxRow actedNow = *rows->record(acted.id);
        QTest::keyClick(list, Qt::Key(keys.last()));
        if (target)
            QTRY_VERIFY(inbox.openMenu() || rows->record(*target)->busy
                        || rows->record(*target)->kind != InboxRow::Kind::pending);
        else
            QVERIFY(!inbox.openMenu());
        QCOMPARE(*rows->record(acted.id), actedNow);
        if (inbox.openMenu())
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!inbox.openMenu());
        if (target)
            QTRY_VERIFY(!rows->record(*target)->busy);
        QCOMPARE(rows->record(acted.id)->kind, actedNow.kind);
    }

    // New lines come in while the keys are elsewhere: Tab back into the list lands on the
    // first line waiting, on its first action (never the Undo of a line handled before), unless
    // the keys were on a waiting line, which keeps them. The list is named for what it holds.
    void tabAfterAnImportLandsOnTheWork_data()
    {
        QTest::addColumn<QString>("keysOn");
        QTest::newRow("a handled line") << u"handled"_s;
        QTest::newRow("the caught-up row") << u"caught up"_s;
        QTest::newRow("a waiting line") << u"waiting"_s;
    }

    void tabAfterAnImportLandsOnTheWork()
    {
        QFETCH(QString, keysOn);
        signIn();
        importStatement();
        for (const BankTransaction& t : feed->pending().mid(2))
            QVERIFY(QCoro::waitFor(feed->reconcile(t.id, u"ignore"_s, std::nullopt, std::nullopt)));
        MacReconcileInbox inbox(*model, dialogs);
        inbox.resize(1100, 750);
        inbox.show();
        inbox.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&inbox));
        InboxListModel* rows = inbox.listModel();
        QTRY_COMPARE(rows->rowCount(), 6);
        InboxListView* list = inbox.listView();
        QCOMPARE(list->accessibleName(), u"Transactions, 2 to reconcile"_s);
        auto* upload = findWidget<SturdyButton>(&inbox, u"uploadButton"_s);
        upload->setFocus(Qt::TabFocusReason);
        QTest::keyClick(upload, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), list);

        std::optional<QUuid> kept;
        if (keysOn == u"handled") {
            QTest::keyClick(list, Qt::Key_End);
            QCOMPARE(rows->recordAt(list->currentIndex().row()).kind, InboxRow::Kind::handled);
            QCOMPARE(list->currentPart(), InboxRowGeometry::Part::undo);
        } else if (keysOn == u"waiting") {
            QTest::keyClick(list, Qt::Key_Down);
            kept = rows->recordAt(list->currentIndex().row()).id;
            QCOMPARE(rows->record(*kept)->kind, InboxRow::Kind::pending);
        } else {
            for (const BankTransaction& t : feed->pending())
                QVERIFY(
                    QCoro::waitFor(feed->reconcile(t.id, u"ignore"_s, std::nullopt, std::nullopt)));
            QTRY_COMPARE(rows->recordAt(list->currentIndex().row()).kind, InboxRow::Kind::caughtUp);
            QCOMPARE(list->accessibleName(), u"Transactions, all reconciled"_s);
        }
        QTest::keyClick(list, Qt::Key_Tab);
        QWidget* after = QApplication::focusWidget();
        QVERIFY(after && after != list);

        QCoro::waitFor(model->importFile(
            writeFile(u"more.csv"_s, "Date,Counter Party,Reference,Amount (GBP)\n"
                                     "09/03/2026,Figma,FIGMA MONTHLY,-12.00\n"
                                     "10/03/2026,Northgate Studio,INV 008,450.00\n")));
        QCOMPARE(feed->errorMessage(), std::nullopt);
        QTRY_COMPARE(rows->recordAt(0).line.descriptionText, u"INV 008"_s);
        const int waiting = feed->pendingCount();
        QCOMPARE(list->accessibleName(), u"Transactions, %1 to reconcile"_s.arg(waiting));

        QTest::keyClick(after, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), list);
        const InboxRow on = rows->recordAt(list->currentIndex().row());
        QCOMPARE(on.kind, InboxRow::Kind::pending);
        QCOMPARE(on.id, kept.value_or(rows->recordAt(0).id));
        const InboxRowGeometry::Part first = InboxListView::partsOf(on).first();
        QCOMPARE(list->currentPart(), first);
        QCOMPARE(focusedActions(&inbox), QStringList{InboxListView::partName(on, first)});
        QVERIFY(list->viewport()->rect().contains(list->visualRect(list->currentIndex())));
    }

    // A line paying an invoice already marked paid offers it after the unpaid ones, said to
    // be paid and since when, in both appearances at 1100 points and at the minimum size.
    void paidMatchInTheMenu_data() { longListScreenshots_data(); }

    void paidMatchInTheMenu()
    {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        signIn();
        serverInvoice(8, 800.0, u"Sent"_s);
        serverInvoice(7, 800.0, u"Paid"_s);
        importStatement();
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
        QTRY_COMPARE(rows->rowCount(), 5);
        InboxListView* list = inbox->listView();
        auto* upload = findWidget<SturdyButton>(inbox, u"uploadButton"_s);
        upload->setFocus(Qt::TabFocusReason);
        QTest::keyClick(upload, Qt::Key_Tab);
        const int row = rows->rowOf(line(u"INV 007"_s)->id);
        while (list->currentIndex().row() < row)
            QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(focusedActions(inbox), QStringList{BankText::match()});
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_VERIFY(inbox->openMenu());
        QListWidget* shown = menuInWindow(&frame);
        QVERIFY(shown);
        QCOMPARE(entriesOf(shown),
                 (QStringList{u"INV #008 · Northgate Studio · £800"_s,
                              u"INV #007 · Northgate Studio · £800 · already paid 25 Feb 2026"_s,
                              u"Other income"_s}));
        QCoreApplication::processEvents();
        QVERIFY(frame.grab().toImage().save(
            shotPath(u"reconcile-paid-match-"_s + QString::fromLatin1(QTest::currentDataTag()))));
        // Its widest entry shows whole.
        const QFontMetrics metrics(shown->font());
        QVERIFY(shown->viewport()->width() >= metrics.horizontalAdvance(entriesOf(shown).at(1)));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!inbox->openMenu());
    }

    // The ring around the last action of a line keeps clear of the scroll bar over the list's
    // right edge, on pending and handled lines alike.
    void focusRingClearsTheScrollBar()
    {
        signIn();
        importLongStatement(40);
        QVERIFY(QCoro::waitFor(
            feed->reconcile(feed->pending().first().id, u"ignore"_s, std::nullopt, std::nullopt)));
        MacReconcileInbox inbox(*model, dialogs);
        inbox.resize(1100, 750);
        inbox.show();
        QVERIFY(QTest::qWaitForWindowExposed(&inbox));
        InboxListModel* rows = inbox.listModel();
        QTRY_COMPARE(rows->rowCount(), 41);
        InboxListView* list = inbox.listView();
        const OverlayScrollBar* bar = OverlayScrollBar::of(list);
        QVERIFY(bar);
        const int barLeft = list->viewport()->mapFrom(list, bar->geometry().topLeft()).x();
        for (const int row : {0, rows->rowCount() - 1}) {
            const InboxRow& record = rows->recordAt(row);
            const InboxRowGeometry::Part last = InboxListView::partsOf(record).last();
            const QRectF ring =
                InboxRowGeometry::of(record, QRectF(list->visualRect(rows->index(row)))).ring(last);
            QVERIFY2(ring.right() < barLeft,
                     qPrintable(u"%1: the ring ends at %2, the bar at %3"_s.arg(record.title)
                                    .arg(ring.right())
                                    .arg(barLeft)));
        }
    }

    // An action's node asked for its line's node after the line went, when the list has
    // nodes of lines gone to prune, among them the asking node itself: the answer is made for
    // that line, the asking node outlives its call, and the nodes of lines gone go later.
    void goneActionFindsItsLine()
    {
        signIn();
        importLongStatement(40);
        MacReconcileInbox inbox(*model, dialogs);
        inbox.resize(1100, 750);
        inbox.show();
        QVERIFY(QTest::qWaitForWindowExposed(&inbox));
        InboxListModel* rows = inbox.listModel();
        QTRY_COMPARE(rows->rowCount(), 40);
        InboxListView* list = inbox.listView();
        // The actions' nodes, asked for straight, without their lines' nodes.
        QAccessibleInterface* asking = nullptr;
        for (int row = 0; row < rows->rowCount(); ++row) {
            const InboxRow& record = rows->recordAt(row);
            for (const InboxRowGeometry::Part part : InboxListView::partsOf(record)) {
                QAccessibleInterface* action = InboxListAccess::action(list, record.id, part);
                QVERIFY(action);
                if (!asking)
                    asking = action;
            }
        }
        const QAccessible::Id askingId = QAccessible::uniqueId(asking);
        QVERIFY(askingId);
        // The lines go (another user's feed): every action's node is now of a line gone.
        feed->configure(Uuid::random());
        QTRY_COMPARE(rows->rowCount(), 0);
        QVERIFY(!asking->isValid());
        QAccessibleInterface* line = asking->parent();
        // Looked up by id, so a node deleted during the call is never touched.
        QCOMPARE(QAccessible::accessibleInterface(askingId), asking);
        QVERIFY(!asking->isValid());
        QVERIFY(line);
        QCOMPARE(line->role(), QAccessible::ListItem);
        QVERIFY(!line->isValid());
        QTRY_VERIFY(!QAccessible::accessibleInterface(askingId));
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
        // The keys on the ×, whose ring keeps clear of the bar.
        QTest::keyClick(list, Qt::Key_Right);
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() + 1);
        shoot(u"long-ignore"_s);
        QTest::keyClick(list, Qt::Key_Left);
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
        // Line 1 ignored by the keys: they are on the next line waiting, now in its place.
        list->setCurrentIndex(rows->index(1));
        QTest::keyClick(list, Qt::Key_Right);
        QTest::keyClick(list, Qt::Key_Space);
        QTRY_COMPARE(feed->pendingCount(), 105);
        QTRY_COMPARE(list->currentIndex().row(), 1);
        QTRY_VERIFY(!rows->recordAt(1).busy);
        shoot(u"after-ignore"_s);
    }
};

WORKLOOM_TEST_MAIN(TestReconcileKeys)
#include "tst_reconcilekeys.moc"
