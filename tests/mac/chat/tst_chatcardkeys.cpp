#include "TestMain.h"

#include "AssistantScreensTestData.h"
#include "ChatTestEnvironment.h"
#include "FakeRecogniser.h"
#include "ScriptedDialogService.h"
#include "chat/AskWrenBox.h"
#include "chat/AssistantText.h"
#include "chat/ChatInvoiceLayers.h"
#include "chat/ChatLogView.h"
#include "chat/MacWrenInvoiceResult.h"
#include "dictation/VoiceTranscriber.h"
#include "invoices/InvoicesText.h"
#include "invoices/MacInvoicePreviewSheet.h"
#include "stores/ProjectStore.h"
#include "stores/RecurringInvoiceStore.h"
#include "ui/MacNavRouter.h"
#include "ui/MacThemeV2.h"
#include "ui/SheetLayer.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The command centre's chat as its host lays it out: the log over the ask box, the invoice
// preview a card asks for in a layer over both, and a sheet for the task a card opens.
class ChatHost final : public QWidget
{
public:
    ChatHost(CommandCenterChat& chat, VoiceTranscriber& voice, const ChatInvoiceLayerStores& stores,
             const InvoiceComposerStores& composerStores)
        : m_stores(stores)
        , m_composerStores(composerStores)
    {
        auto* column = new QVBoxLayout(this);
        log = new CommandCenterChatLog(chat, this);
        column->addWidget(log, 1, Qt::AlignHCenter);
        box = new AskWrenBox(voice, this);
        bindAskBox(*box, chat);
        column->addWidget(box, 0, Qt::AlignHCenter);
        connect(&chat, &CommandCenterChat::previewInvoiceRequested, this,
                [this](const std::optional<QUuid>& id) { showPreview(id); });
        connect(&chat, &CommandCenterChat::editTaskRequested, this,
                [this](const std::optional<FreelanceTask>& task) {
                    if (!task || taskSheet)
                        return;
                    taskSheet = new QDialog(this);
                    taskSheet->setObjectName(u"taskSheet"_s);
                    taskSheet->setAttribute(Qt::WA_DeleteOnClose);
                    auto* done = new QPushButton(u"Done"_s, taskSheet);
                    connect(done, &QAbstractButton::clicked, taskSheet, &QDialog::accept);
                    (new QVBoxLayout(taskSheet))->addWidget(done);
                    SheetLayer::open(taskSheet);
                });
        resize(760, 700);
    }

    CommandCenterChatLog* log;
    AskWrenBox* box;
    QPointer<QWidget> layer;
    QPointer<QWidget> editorLayer;
    QPointer<QDialog> taskSheet;

private:
    void showPreview(const std::optional<QUuid>& id)
    {
        const std::optional<Invoice> invoice = id ? m_stores.invoices.invoice(*id) : std::nullopt;
        if (!invoice || layer)
            return;
        layer = new QWidget(this);
        layer->setObjectName(u"invoicePreviewLayer"_s);
        layer->setGeometry(rect());
        auto* preview = new ChatInvoicePreview(*invoice, m_stores, layer);
        (new QVBoxLayout(layer))->addWidget(preview, 0, Qt::AlignHCenter);
        // Taken off at once, as the host does, and freed after the event that asked for it.
        connect(preview, &ChatInvoicePreview::closeRequested, this, [this] { discard(layer); });
        // The editor opens over the preview, which then goes.
        connect(preview, &ChatInvoicePreview::editRequested, this, [this](const Invoice& edited) {
            editorLayer = new QWidget(this);
            editorLayer->setObjectName(u"invoiceEditorLayer"_s);
            editorLayer->setGeometry(rect());
            auto* editor = new ChatInvoiceEditor(edited, m_composerStores, editorLayer);
            (new QVBoxLayout(editorLayer))->addWidget(editor, 0, Qt::AlignHCenter);
            connect(editor, &ChatInvoiceEditor::done, this, [this] { discard(editorLayer); });
            // Nothing is typed in these tests, so Cancel closes at once, as the host's guard
            // lets it.
            connect(editor, &ChatInvoiceEditor::cancelRequested, this,
                    [this] { discard(editorLayer); });
            editorLayer->show();
            editorLayer->raise();
            discard(layer);
        });
        layer->show();
        layer->raise();
    }

    static void discard(QWidget* widget)
    {
        widget->hide();
        widget->deleteLater();
    }

    ChatInvoiceLayerStores m_stores;
    InvoiceComposerStores m_composerStores;
};

QAccessibleInterface* inAccessibleTree(QAccessibleInterface* at, QObject* object, int depth = 0)
{
    if (!at || depth > 64)
        return nullptr;
    if (at->object() == object)
        return at;
    for (int i = 0; i < at->childCount(); ++i) {
        if (QAccessibleInterface* found = inAccessibleTree(at->child(i), object, depth + 1))
            return found;
    }
    return nullptr;
}

} // namespace

class TestChatCardKeys : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ChatTestEnvironment> env;
    ScriptedDialogService dialogs;
    std::unique_ptr<VoiceTranscriber> voice;

    ChatInvoiceLayerStores layerStores()
    {
        return {env->f.store<InvoiceStore>(), env->f.store<SettingsStore>(), env->f.preferences(),
                dialogs, env->f.clock()};
    }

    InvoiceComposerStores composerStores()
    {
        return {env->f.store<InvoiceStore>(),
                env->f.store<ClientStore>(),
                env->f.store<ProjectStore>(),
                env->f.store<SettingsStore>(),
                env->f.store<RecurringInvoiceStore>(),
                env->f.router(),
                env->f.clock()};
    }

    static QWidget* focused() { return QApplication::focusWidget(); }

    // The chat after one reply that drafted an invoice, in its host, the window active.
    std::unique_ptr<ChatHost> hostWithInvoiceCard()
    {
        env->script(
            {QJsonObject{{u"content"_s, u"[CREATE_INVOICE: Bolt | 1250 | Logo design]"_s}}});
        auto host = std::make_unique<ChatHost>(*env->chat, *voice, layerStores(), composerStores());
        host->show();
        if (!QTest::qWaitForWindowActive(host.get()))
            return nullptr;
        QSignalSpy finished(env->chat.get(), &CommandCenterChat::requestFinished);
        env->chat->sendChat(u"bill bolt"_s);
        if (!finished.wait(10000))
            return nullptr;
        return host;
    }

    static bool tabTo(QWidget* target)
    {
        for (int i = 0; i < 40 && focused() != target; ++i)
            QTest::keyClick(focused(), Qt::Key_Tab);
        return focused() == target;
    }

    // Tabs from the ask field to the host's invoice card and opens its preview with Return;
    // the card, once the preview holds the focus.
    static MacWrenResultCard* openPreviewByKeyboard(ChatHost& host)
    {
        MacWrenResultCard* card = nullptr;
        if (!QTest::qWaitFor([&] {
                card = host.log->findChild<MacWrenResultCard*>();
                return card && card->isVisible();
            }))
            return nullptr;
        host.box->input()->setFocus(Qt::OtherFocusReason);
        if (!tabTo(card))
            return nullptr;
        QTest::keyClick(card, Qt::Key_Return);
        if (!QTest::qWaitFor([&] { return host.layer && host.layer->isAncestorOf(focused()); }))
            return nullptr;
        return card;
    }

private slots:
    void init()
    {
        env = std::make_unique<ChatTestEnvironment>();
        QVERIFY(env->start());
        dialogs.clear();
        voice = std::make_unique<VoiceTranscriber>(std::make_unique<FakeRecogniser>());
    }

    void cleanup()
    {
        voice.reset();
        env.reset();
        SupabaseManager::setAccessToken(std::nullopt);
    }

    // The card by keyboard alone: a named button that Tab reaches from the ask field; what it
    // opens takes the focus, Escape closes it, and the focus comes back to the card.
    void cardByKeyboard_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("name");
        const QString invoice = u"[CREATE_INVOICE: Bolt | 1250 | Logo design]"_s;
        QTest::newRow("invoice, Return")
            << invoice << int(Qt::Key_Return) << u"Open invoice for Bolt"_s;
        QTest::newRow("invoice, Enter")
            << invoice << int(Qt::Key_Enter) << u"Open invoice for Bolt"_s;
        QTest::newRow("invoice, Space")
            << invoice << int(Qt::Key_Space) << u"Open invoice for Bolt"_s;
        QTest::newRow("task, Return")
            << u"[CREATE_TASK: Call Bolt]"_s << int(Qt::Key_Return) << u"Open task Call Bolt"_s;
    }

    void cardByKeyboard()
    {
        QFETCH(QString, reply);
        QFETCH(int, key);
        QFETCH(QString, name);
        env->script({QJsonObject{{u"content"_s, reply}}});
        ChatHost host(*env->chat, *voice, layerStores(), composerStores());
        host.show();
        QVERIFY(QTest::qWaitForWindowActive(&host));

        host.box->input()->setFocus(Qt::OtherFocusReason);
        QSignalSpy finished(env->chat.get(), &CommandCenterChat::requestFinished);
        QTest::keyClicks(host.box->input(), u"do it for bolt"_s);
        QTest::keyClick(host.box->input(), Qt::Key_Return);
        QVERIFY(finished.wait(10000));
        // A new task opens in its sheet after the reply; Escape puts it away.
        if (host.taskSheet) {
            QTRY_VERIFY(host.taskSheet->isAncestorOf(focused()));
            QTest::keyClick(focused(), Qt::Key_Escape);
            QTRY_VERIFY(!host.taskSheet);
        }

        MacWrenResultCard* card = nullptr;
        QTRY_VERIFY((card = host.log->findChild<MacWrenResultCard*>()) && card->isVisible());
        // A screen reader walking down from the window meets the card by its name.
        QAccessibleInterface* named =
            inAccessibleTree(QAccessible::queryAccessibleInterface(&host), card);
        QVERIFY(named);
        QCOMPARE(named->role(), QAccessible::Button);
        QCOMPARE(named->text(QAccessible::Name), name);
        QVERIFY(named->actionInterface());
        QVERIFY(named->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
        QVERIFY(named->parent());
        QVERIFY(inAccessibleTree(named->parent(), card));

        // Tab from the ask field reaches the card, which stays there wherever the pointer is.
        host.box->input()->setFocus(Qt::OtherFocusReason);
        QVERIFY(tabTo(card));
        QTest::mouseMove(host.log->view()->viewport(),
                         host.log->view()->visualRect(host.log->model().index(0)).center());
        QCOMPARE(focused(), card);

        QTest::keyClick(card, Qt::Key(key));
        QWidget* opened = nullptr;
        QTRY_VERIFY((opened = host.layer ? host.layer.data() : host.taskSheet.data())
                    && opened->isVisible());
        QTRY_VERIFY(focused() && opened->isAncestorOf(focused()));
        QTest::keyClick(focused(), Qt::Key_Escape);
        QTRY_VERIFY(!host.layer && !host.taskSheet);
        QCOMPARE(focused(), card);
    }

    // The editor opened from the preview takes the focus over from it and, once done, gives it
    // back to the card the preview came from.
    void editorGivesTheFocusBackToTheCard()
    {
        const std::unique_ptr<ChatHost> host = hostWithInvoiceCard();
        QVERIFY(host);
        MacWrenResultCard* const card = openPreviewByKeyboard(*host);
        QVERIFY(card);

        auto* edit = host->layer->findChild<QAbstractButton*>(u"editButton"_s);
        QVERIFY(edit);
        QVERIFY(tabTo(edit));
        QTest::keyClick(edit, Qt::Key_Space);
        QTRY_VERIFY(!host->layer && host->editorLayer);
        QTRY_VERIFY(host->editorLayer->isAncestorOf(focused()));

        auto* cancel = host->editorLayer->findChild<QAbstractButton*>(u"cancelButton"_s);
        QVERIFY(cancel);
        QVERIFY(tabTo(cancel));
        QTest::keyClick(cancel, Qt::Key_Space);
        QTRY_VERIFY(!host->editorLayer);
        QCOMPARE(focused(), card);
    }

    // The editor starts in the amount with its value chosen: the amount typed replaces it.
    void editorReplacesTheAmountTyped()
    {
        const std::unique_ptr<ChatHost> host = hostWithInvoiceCard();
        QVERIFY(host);
        QVERIFY(openPreviewByKeyboard(*host));
        auto* edit = host->layer->findChild<QAbstractButton*>(u"editButton"_s);
        QVERIFY(edit);
        QVERIFY(tabTo(edit));
        QTest::keyClick(edit, Qt::Key_Space);
        QTRY_VERIFY(!host->layer && host->editorLayer);
        QTRY_VERIFY(host->editorLayer->isAncestorOf(focused()));
        auto* amount = qobject_cast<QLineEdit*>(focused());
        QVERIFY(amount);
        QCOMPARE(amount->objectName(), u"amountLineEdit"_s);
        QCOMPARE(amount->text(), u"1250"_s);
        QTest::keyClicks(amount, u"3"_s);
        QCOMPARE(amount->text(), u"3"_s);
    }

    // Deleting the invoice from its preview leaves the card disabled: the focus goes on to
    // the next control rather than to nowhere.
    void deletingTheInvoiceKeepsTheFocusInTheWindow()
    {
        const std::unique_ptr<ChatHost> host = hostWithInvoiceCard();
        QVERIFY(host);
        MacWrenResultCard* const card = openPreviewByKeyboard(*host);
        QVERIFY(card);
        auto* trash = host->layer->findChild<QAbstractButton*>(u"deleteButton"_s);
        QVERIFY(trash);
        QVERIFY(tabTo(trash));
        QTest::keyClick(trash, Qt::Key_Space);
        QTRY_VERIFY(!host->layer);
        QVERIFY(env->f.store<InvoiceStore>().invoices().isEmpty());
        QVERIFY(!card->isEnabled());
        QWidget* now = focused();
        QVERIFY(now && now->isVisible() && now->isEnabled() && host->isAncestorOf(now));
    }

    // After a result card, Tab goes through visible, named controls only, each the focused
    // node of the accessibility tree, and comes round to the card again; the pointer over a
    // message changes nothing.
    void tabAfterACardMeetsOnlyNamedControls()
    {
        const std::unique_ptr<ChatHost> host = hostWithInvoiceCard();
        QVERIFY(host);
        MacWrenResultCard* card = nullptr;
        QTRY_VERIFY((card = host->log->findChild<MacWrenResultCard*>()) && card->isVisible());
        ChatLogView* view = host->log->view();
        QTest::mouseMove(view->viewport(), view->visualRect(host->log->model().index(0)).center());
        host->box->input()->setFocus(Qt::OtherFocusReason);
        QVERIFY(tabTo(card));

        QStringList stops;
        for (int i = 0; i < 20; ++i) {
            QTest::keyClick(focused(), Qt::Key_Tab);
            QWidget* at = focused();
            QVERIFY(at);
            if (at == card)
                break;
            QAccessibleInterface* node =
                inAccessibleTree(QAccessible::queryAccessibleInterface(host.get()), at);
            const QString name = node ? node->text(QAccessible::Name) : QString();
            stops << name;
            QVERIFY2(at->isVisible() && !at->visibleRegion().isEmpty(),
                     qPrintable(at->objectName() + u" is out of sight"_s));
            QVERIFY2(node && node->state().focused,
                     qPrintable(at->objectName() + u" is not the tree's focused node"_s));
            QVERIFY2(!name.isEmpty(), qPrintable(at->objectName() + u" has no name"_s));
        }
        QCOMPARE(focused(), card);
        // Below the conversation: the ask field and its buttons, then round through the
        // conversation itself to the card.
        QCOMPARE(stops, (QStringList{u"Ask Wren"_s, u"Speak to Wren"_s, u"Send"_s,
                                     AssistantText::conversationName()}));
    }

    // The conversation is one Tab stop: the keys come in on the newest message, in view and
    // ringed, the tree's focused node inside it; the arrows go from message to message, and
    // never onto the thinking row.
    void conversationByKeys()
    {
        const std::unique_ptr<ChatHost> host = hostWithInvoiceCard();
        QVERIFY(host);
        MacWrenResultCard* card = nullptr;
        QTRY_VERIFY((card = host->log->findChild<MacWrenResultCard*>()) && card->isVisible());
        ChatLogView* view = host->log->view();
        const ChatLogModel& model = host->log->model();
        host->box->input()->setFocus(Qt::OtherFocusReason);
        QVERIFY(tabTo(card));
        const QImage unfocused = view->viewport()->grab().toImage();
        QTest::keyClick(card, Qt::Key_Backtab);
        QCOMPARE(focused(), view);
        QVERIFY(ThemeV2::showsFocusRing(view));
        const int newest = int(model.messages().size()) - 1;
        QCOMPARE(view->currentIndex().row(), newest);
        QVERIFY(view->viewport()->rect().intersects(view->visualRect(view->currentIndex())));
        QTRY_VERIFY(view->viewport()->grab().toImage() != unfocused);
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
        QVERIFY(list->state().focused);
        QCOMPARE(list->text(QAccessible::Name), AssistantText::conversationName());
        QVERIFY(list->focusChild());
        QCOMPARE(list->focusChild()->text(QAccessible::Name), model.messages().at(newest).content);

        QTest::keyClick(view, Qt::Key_Up);
        QCOMPARE(view->currentIndex().row(), newest - 1);
        QCOMPARE(list->focusChild()->text(QAccessible::Name), u"bill bolt"_s);
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(view->currentIndex().row(), newest);
        // The thinking row, while a reply is awaited, is no stop for the arrows.
        host->log->model().setThinking(true);
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(view->currentIndex().row(), newest);
        host->log->model().setThinking(false);
        // Tab goes on to the card under the newest message.
        QTest::keyClick(view, Qt::Key_Tab);
        QCOMPARE(focused(), card);
    }

    // The invoice sheet a card opens is named for its invoice, in the tree as a dialog, and
    // starts on its main action; each of its Tab stops is a named control, and Page Up and
    // Down scroll its page.
    void invoiceSheetIsNamedAndStartsOnItsMainAction()
    {
        const std::unique_ptr<ChatHost> host = hostWithInvoiceCard();
        QVERIFY(host);
        host->resize(760, 560);
        QVERIFY(openPreviewByKeyboard(*host));
        auto* sheet = host->layer->findChild<MacInvoicePreviewSheet*>();
        QVERIFY(sheet);
        const QString name =
            u"Invoice #"_s + InvoicesText::numberText(sheet->invoice().invoiceNumber);
        QCOMPARE(sheet->windowTitle(), name);
        QAccessibleInterface* dialog =
            inAccessibleTree(QAccessible::queryAccessibleInterface(host.get()), sheet);
        QVERIFY(dialog);
        QCOMPARE(dialog->role(), QAccessible::Dialog);
        QCOMPARE(dialog->text(QAccessible::Name), name);
        auto* edit = sheet->findChild<QAbstractButton*>(u"editButton"_s);
        QVERIFY(edit);
        QTRY_COMPARE(focused(), edit);
        QVERIFY(dialog->focusChild());
        QCOMPARE(dialog->focusChild()->text(QAccessible::Name), u"Edit"_s);

        // Back from Edit through the sheet's footer, the only stops the sheet has.
        QStringList stops;
        for (int i = 0; i < 10; ++i) {
            QTest::keyClick(focused(), Qt::Key_Backtab);
            if (!sheet->isAncestorOf(focused()))
                break;
            stops << QAccessible::queryAccessibleInterface(focused())->text(QAccessible::Name);
        }
        QCOMPARE(stops,
                 (QStringList{u"Mark as sent"_s, u"Close"_s, u"Download PDF"_s, u"Delete"_s}));

        // The page scrolls from the keys on a button.
        edit->setFocus(Qt::TabFocusReason);
        QScrollBar* bar = sheet->findChild<QScrollArea*>(u"pageScrollArea"_s)->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);
        QTest::keyClick(edit, Qt::Key_PageDown);
        QVERIFY(bar->value() > 0);
        QTest::keyClick(edit, Qt::Key_PageUp);
        QCOMPARE(bar->value(), 0);
        QCOMPARE(focused(), edit);
    }

    // The card reached by Tab shows its focus ring, in both appearances, and so does the sheet
    // it opens; kept for a look by eye.
    void focusedCardScreenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void focusedCardScreenshots()
    {
        QFETCH(bool, dark);
        const std::unique_ptr<ChatHost> host = hostWithInvoiceCard();
        QVERIFY(host);
        paintAsWindow(*host, dark ? ColorScheme::dark : ColorScheme::light);
        MacWrenResultCard* card = nullptr;
        QTRY_VERIFY((card = host->log->findChild<MacWrenResultCard*>()) && card->isVisible());
        const QImage before = card->grab().toImage();
        host->box->input()->setFocus(Qt::OtherFocusReason);
        QVERIFY(tabTo(card));
        QVERIFY(ThemeV2::showsFocusRing(card));
        QTRY_VERIFY(card->grab().toImage() != before);
        keepAssistantScreenshot(host->grab().toImage(),
                                dark ? u"chat-card-focused-dark"_s : u"chat-card-focused-light"_s);
        // Shift+Tab: the conversation, its newest message ringed.
        QTest::keyClick(card, Qt::Key_Backtab);
        QVERIFY(ThemeV2::showsFocusRing(host->log->view()));
        keepAssistantScreenshot(host->grab().toImage(), dark
                                                            ? u"chat-conversation-focused-dark"_s
                                                            : u"chat-conversation-focused-light"_s);
        QTest::keyClick(focused(), Qt::Key_Tab);
        // Return opens the invoice's sheet with the keys, and the ring, on its main action.
        QTest::keyClick(card, Qt::Key_Return);
        QTRY_VERIFY(host->layer && host->layer->isAncestorOf(focused()));
        QVERIFY(ThemeV2::showsFocusRing(focused()));
        keepAssistantScreenshot(host->grab().toImage(), dark ? u"chat-invoice-sheet-dark"_s
                                                             : u"chat-invoice-sheet-light"_s);
    }

    // Every card is a Tab stop, in the order of the conversation.
    void cardsFollowTheConversation()
    {
        env->script({QJsonObject{{u"contains"_s, u"first"_s},
                                 {u"content"_s, u"[CREATE_INVOICE: Bolt | 100 | One]"_s}},
                     QJsonObject{{u"content"_s, u"[CREATE_INVOICE: Acme | 200 | Two]"_s}}});
        ChatHost host(*env->chat, *voice, layerStores(), composerStores());
        host.show();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        QSignalSpy finished(env->chat.get(), &CommandCenterChat::requestFinished);
        env->chat->sendChat(u"the first"_s);
        QVERIFY(finished.wait(10000));
        env->chat->sendChat(u"the second"_s);
        QVERIFY(finished.wait(10000));

        QList<MacWrenResultCard*> cards;
        QTRY_COMPARE((cards = host.log->findChildren<MacWrenResultCard*>()).size(), 2);
        QStringList reached;
        host.box->input()->setFocus(Qt::OtherFocusReason);
        for (int i = 0; i < 40 && reached.size() < 2; ++i) {
            QTest::keyClick(focused(), Qt::Key_Tab);
            if (auto* card = qobject_cast<MacWrenResultCard*>(focused()))
                reached << card->accessibleName();
        }
        QCOMPARE(reached, (QStringList{u"Open invoice for Bolt"_s, u"Open invoice for Acme"_s}));
    }
};

WORKLOOM_TEST_MAIN(TestChatCardKeys)
#include "tst_chatcardkeys.moc"
