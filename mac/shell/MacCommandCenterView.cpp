#include "shell/MacCommandCenterView.h"

#include "chat/AskWrenBox.h"
#include "chat/AssistantText.h"
#include "chat/ChatInvoiceLayers.h"
#include "chat/ChatLogView.h"
#include "chat/CommandCenterChat.h"
#include "composers/MacGoalToast.h"
#include "dashboard/DashboardModel.h"
#include "dashboard/DashboardView.h"
#include "dictation/VoiceTranscriber.h"
#include "models/JsonCoding.h"
#include "onboarding/MacWrenOnboardingView.h"
#include "settings/MacWrappedView.h"
#include "shell/CommandCenterModel.h"
#include "shell/MacSectionsV2.h"
#include "shell/ShellStores.h"
#include "studio/MacRichTextEditor.h"
#include "studio/StudioRules.h"
#include "studio/StudioText.h"
#include "tasks/MacEditTaskSheet.h"
#include "ui/DialogService.h"
#include "ui/FocusOrder.h"
#include "ui/MacNavRouter.h"
#include "ui/MacStreaks.h"
#include "ui/PaintEffects.h"
#include "ui/SectionHeaderV2.h"
#include "ui/SheetLayer.h"
#include "ui/SturdyButton.h"
#include "ui/UnsavedWork.h"
#include "ui/WrenOrbV2.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QSettings>
#include <QVBoxLayout>

#include <functional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Room between the creation toast and the top of the ask box below it.
constexpr int askClearance = 14;

// A layer that centres one widget over a dimmed backdrop; a click beside it calls back.
QWidget* centredLayer(QWidget* content, std::function<void()> onBackdrop, QWidget* parent)
{
    auto* layer = new DimBackdrop(0.55, std::move(onBackdrop), parent);
    auto* column = new QVBoxLayout(layer);
    column->addStretch(1);
    content->setParent(layer);
    column->addWidget(content, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return layer;
}

// Fades a new layer in, easing out; the effect goes once the layer is fully shown, so it
// paints without one afterwards, and `shown` runs then.
void fadeLayerIn(QWidget* layer, int durationMs, std::function<void()> shown = {})
{
    if (!ThemeV2::animationsEnabled()) {
        if (shown)
            shown();
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(layer);
    effect->setOpacity(0);
    layer->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", layer);
    fade->setDuration(durationMs);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    QObject::connect(fade, &QAbstractAnimation::finished, layer, [layer, shown] {
        layer->setGraphicsEffect(nullptr);
        if (shown)
            shown();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// Takes a layer away at once for input and fades it out, easing out, then frees it. The
// pointer is cleared.
void fadeLayerOut(QWidget*& layer, int durationMs)
{
    if (!layer || !ThemeV2::animationsEnabled()) {
        discardLater(layer);
        return;
    }
    QWidget* leaving = std::exchange(layer, nullptr);
    // What lies beneath shows through the fade again.
    leaving->setAttribute(Qt::WA_OpaquePaintEvent, false);
    leaving->setAttribute(Qt::WA_TransparentForMouseEvents);
    leaving->setEnabled(false);
    // A fade-in still running gives way; it would take the effect away when done.
    for (auto* running : leaving->findChildren<QPropertyAnimation*>(Qt::FindDirectChildrenOnly))
        delete running;
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(leaving->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(leaving);
        leaving->setGraphicsEffect(effect);
    }
    auto* fade = new QPropertyAnimation(effect, "opacity", leaving);
    fade->setDuration(durationMs);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    fade->setStartValue(effect->opacity());
    fade->setEndValue(0.0);
    QObject::connect(fade, &QAbstractAnimation::finished, leaving, &QObject::deleteLater);
    fade->start();
}

} // namespace

MacCommandCenterView::MacCommandCenterView(ShellStores& stores,
                                           std::unique_ptr<SpeechRecogniser> recogniser,
                                           QWidget* parent)
    : BackdropPane(parent)
    , m_stores(stores)
    , m_model(new CommandCenterModel(stores, std::move(recogniser), this))
    , m_stack(new LayerStack(this))
{
    setObjectName(u"commandCenterView"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);

    auto* figures = new DashboardModel(
        stores.taskStore(), stores.invoiceStore, stores.clientStore, stores.calendarEventStore,
        stores.documentStore, stores.settingsStore, stores.moneyFigures, stores.clock,
        [](bool isGreen) {
            const GreenStreakCounts counts = GreenStreak::update(isGreen);
            return Dashboard::StreakCounts{counts.current, counts.longest};
        },
        this);
    auto* home = new DashboardView(*figures, stores.router, MacAppearance::shared(), m_stack);
    m_dashboard = home;
    m_stack->addLayer(m_dashboard, 0);
    connect(home, &DashboardView::sectionRequested, m_model,
            [this](const QString& section) { m_model->requestSection(section); });
    connect(home, &DashboardView::composerRequested, m_model,
            [this](const QString& kind) { m_model->requestComposer(kind); });
    // A section page or a composer card with typed work in it goes only once the user agrees.
    m_model->setLeaveCheck([this](CommandCenterModel::Dropping what, std::function<void()> go) {
        QWidget* dropped = what == CommandCenterModel::Dropping::section    ? m_section
                           : what == CommandCenterModel::Dropping::composer ? m_composerLayer
                                                                            : m_editorLayer;
        UnsavedWorkGuard::confirmLeave(dropped, m_stores.dialogs, this, std::move(go));
    });
    connect(home, &DashboardView::exitChatRequested, m_model, &CommandCenterModel::exitChat);
    // The inline chat itself belongs to the assistant screens; sending opens its frame.
    connect(home, &DashboardView::askSubmitted, m_model, [this] { m_model->setChatActive(true); });
    connect(m_model, &CommandCenterModel::chatActiveChanged, home,
            [this, home] { home->setChatActive(m_model->chatActive()); });
    connect(m_model, &CommandCenterModel::insightChanged, home,
            [this, home] { home->setInsight(m_model->insightIndex(), m_model->insightVisible()); });
    connect(m_model, &CommandCenterModel::promptChanged, home,
            [this, home] { home->setPrompt(m_model->currentPrompt()); });
    home->setInsight(m_model->insightIndex(), m_model->insightVisible());
    home->setPrompt(m_model->currentPrompt());
    wireChat(home);

    connect(m_model, &CommandCenterModel::activeSectionChanged, this,
            &MacCommandCenterView::syncSection);
    connect(m_model, &CommandCenterModel::composerKindChanged, this,
            &MacCommandCenterView::syncComposer);
    connect(m_model, &CommandCenterModel::toastKindChanged, this, &MacCommandCenterView::syncToast);
    connect(m_model, &CommandCenterModel::showOnboardingChanged, this,
            &MacCommandCenterView::syncOnboarding);
    connect(m_model, &CommandCenterModel::invoiceLayersChanged, this,
            &MacCommandCenterView::syncInvoiceLayers);
    connect(m_model, &CommandCenterModel::editorsChanged, this, &MacCommandCenterView::syncSheets);
}

MacCommandCenterView::~MacCommandCenterView()
{
    m_model->onGone();
    if (m_docSheet)
        delete m_docSheet.data();
    if (m_taskSheet)
        delete m_taskSheet.data();
}

void MacCommandCenterView::showEvent(QShowEvent* event)
{
    BackdropPane::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    m_model->onScreen();
}

void MacCommandCenterView::paintEvent(QPaintEvent* event)
{
    BackdropPane::paintEvent(event);
    if (m_painted)
        return;
    m_painted = true;
    // What this screen does not show is read now that it has been drawn once.
    m_stores.firstScreenPainted();
}

void MacCommandCenterView::syncSection()
{
    const std::optional<QString>& name = m_model->activeSection();
    const bool wasHome = m_dashboard->isVisible();
    QWidget* before = QApplication::focusWidget();
    // A card or an invoice layer over the page stays open across the switch, and so keeps
    // the keyboard it holds.
    QPointer<QWidget> heldAbove;
    for (QWidget* layer : {m_composerLayer, m_previewLayer, m_editorLayer}) {
        if (before && layer && layer->isAncestorOf(before))
            heldAbove = before;
    }
    if (wasHome && name && before && m_dashboard->isAncestorOf(before))
        m_homeFocus = before;
    if (m_section && (!name || m_section->name() != *name)) {
        discardLater(m_section);
        m_section = nullptr;
    }
    QPointer<QWidget> chosen;
    const bool opened = name && !m_section;
    if (opened) {
        // Made apart from the window, then put in it: laying out its widgets then reparents
        // them within the page, not within a window that holds every other view's widgets.
        m_section = new MacSectionPage(*name, m_stores, *m_model);
        m_stack->addLayer(m_section, 2);
        m_section->show();
        chosen = QApplication::focusWidget();
        if (chosen == before || !m_section->isAncestorOf(chosen))
            chosen = nullptr;
    }
    // The home view stays in the tree (keeping its state), only out of sight.
    m_dashboard->setVisible(!name);
    // Hiding takes the focus to whatever comes next in the window, unseen. A new page holds
    // it itself instead (unless its screen chose a field), so the first Tab reaches its first
    // control; back home, the control that opened the section has it again.
    if (heldAbove) {
        if (QApplication::focusWidget() != heldAbove)
            heldAbove->setFocus(Qt::OtherFocusReason);
    } else if (opened) {
        if (chosen)
            chosen->setFocus(Qt::OtherFocusReason);
        else
            m_section->setFocus(Qt::OtherFocusReason);
    } else if (!name && !wasHome) {
        // Else the home view's first named control: never the bare view itself.
        QWidget* to = m_homeFocus && m_homeFocus->isVisible() && m_homeFocus->isEnabled()
                          ? m_homeFocus.data()
                          : FocusOrder::firstNamedStop(m_dashboard);
        (to ? to : m_dashboard)->setFocus(Qt::OtherFocusReason);
    }
}

void MacCommandCenterView::syncComposer()
{
    // The control that opened the card gets the focus back when it closes, as after a sheet;
    // a card replaced by another keeps the first opener.
    if (!m_composerLayer) {
        QWidget* focused = QApplication::focusWidget();
        m_composerOpener = focused && focused->window() == window() ? focused : nullptr;
    }
    QWidget* leaving = m_composerLayer;
    discardLater(m_composerLayer);
    m_card = nullptr;
    const std::optional<QString>& kind = m_model->composerKind();
    restCoveredOrbs();
    if (!kind) {
        if (leaving)
            ModalLayer::returnFocus(leaving, m_composerOpener,
                                    m_section ? static_cast<QWidget*>(m_section) : m_dashboard);
        return;
    }
    m_card = new MacComposerCard(*kind, m_stores, *m_model);
    auto* shadow = new LiftShadowEffect(m_card);
    QColor black(Qt::black);
    black.setAlphaF(0.6f);
    shadow->setShadow(black, 44, QPointF(0, 16));
    m_card->setGraphicsEffect(shadow);
    m_composerLayer = centredLayer(
        m_card,
        [this] {
            // A click beside the card is a way out to what lies under it: once the card has
            // gone (asked, and Discard), the control clicked does what it does.
            const QPoint at = static_cast<DimBackdrop*>(m_composerLayer)->lastClick();
            m_model->closeComposerThen([self = QPointer<MacCommandCenterView>(this), at] {
                if (self)
                    self->pressControlAt(at);
            });
        },
        m_stack);
    m_composerLayer->setObjectName(u"composerLayer"_s);
    m_stack->addLayer(m_composerLayer, 4);
    m_composerLayer->show();
}

void MacCommandCenterView::pressControlAt(const QPoint& globalPos)
{
    // Not while another layer took over the window meanwhile (a sheet, the question again).
    if (m_composerLayer || m_editorLayer || ModalLayer::holding(window()))
        return;
    QWidget* under = m_stack->childAt(m_stack->mapFromGlobal(globalPos));
    for (QWidget* w = under; w && w != m_stack; w = w->parentWidget()) {
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (button->isVisible() && button->isEnabled())
                button->click();
            return;
        }
    }
}

void MacCommandCenterView::syncToast()
{
    const std::optional<QString>& kind = m_model->toastKind();
    QWidget* previous = m_toastLayer;
    m_toastLayer = nullptr;
    if (previous) {
        auto* leaving = previous->findChild<MacGoalToast*>();
        // A toast that times out slides away; one replaced by the next goes at once, so only
        // one shows at a time.
        if (!kind && leaving) {
            connect(leaving, &MacGoalToast::dismissed, previous, &QObject::deleteLater);
            leaving->dismiss();
        } else {
            discardLater(previous);
        }
    }
    if (!kind)
        return;
    m_toastLayer = new QWidget(m_stack);
    m_toastLayer->setObjectName(u"toastLayer"_s);
    m_toastLayer->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = new QVBoxLayout(m_toastLayer);
    // The card sits 30 points above the bottom edge, or above the ask box when the home view
    // shows it, so it never covers what the user types; its shadow takes the margin around it.
    int clearance = 30;
    if (m_dashboard->isVisible()) {
        const auto* ask = m_dashboard->findChild<AskWrenBox*>();
        if (ask && ask->isVisible())
            clearance = std::max(
                clearance, m_stack->height() + askClearance
                               - ask->mapTo(m_stack, ask->capsuleRect().topLeft().toPoint()).y());
    }
    column->setContentsMargins(0, 0, 0, std::max(0, clearance - MacGoalToast::shadowMargin));
    column->addStretch(1);
    auto* toast =
        new MacGoalToast(*kind, m_model->goalProgress(), m_model->goalShort(), m_toastLayer);
    column->addWidget(toast, 0, Qt::AlignHCenter);
    m_stack->addLayer(m_toastLayer, 5);
    m_toastLayer->show();
    toast->present();
}

void MacCommandCenterView::restCoveredOrbs()
{
    // Under the onboarding or a composer card the dashboard's orb is out of sight: it rests, so
    // nothing repaints under the card while nothing changes.
    const bool covered = m_model->showOnboarding() || m_model->composerKind().has_value();
    for (WrenOrbV2* orb : m_dashboard->findChildren<WrenOrbV2*>())
        orb->setPaused(covered);
}

void MacCommandCenterView::syncOnboarding()
{
    m_dashboard->setEnabled(!m_model->showOnboarding());
    restCoveredOrbs();
    // The overlay comes in over 0.4 s and goes over 0.3 s, fading.
    fadeLayerOut(m_onboardingLayer, 300);
    if (!m_model->showOnboarding())
        return;
    auto* pane = new MacWrenOnboardingView(m_stores.settingsStore, m_stores.preferences, m_stack);
    pane->setObjectName(u"onboardingLayer"_s);
    connect(pane, &MacWrenOnboardingView::done, m_model, &CommandCenterModel::finishOnboarding);
    m_onboardingLayer = pane;
    m_stack->addLayer(pane, 20);
    // While it runs, the window's shortcuts are off: nothing opens hidden under it.
    ModalLayer::holdKeyboard(pane);
    // Once fully shown it covers every pixel (its backdrop is opaque): what lies beneath is not
    // painted again for each frame of its orb.
    fadeLayerIn(pane, 400, [pane] { pane->setAttribute(Qt::WA_OpaquePaintEvent); });
    pane->show();
}

void MacCommandCenterView::wireChat(DashboardView* home)
{
    m_chat = new CommandCenterChat(
        {m_stores.taskStore(), m_stores.invoiceStore, m_stores.clientStore, m_stores.projectStore,
         m_stores.documentStore, m_stores.pulseStore, m_stores.settingsStore,
         m_stores.wrenMemoryStore},
        [this] { return m_stores.authStore.currentUserId(); }, WrenCalendar(m_stores.clock), this);
    // Before the model's own reset: the chat empties without storing anything.
    connect(&m_stores.authStore, &AuthStore::currentUserIdChanged, m_chat,
            &CommandCenterChat::accountChanged);
    auto* box = new AskWrenBox(m_model->voice());
    home->setAskBox(box);
    bindAskBox(*box, *m_chat);
    home->setChatLog(new CommandCenterChatLog(*m_chat));

    // The empty chat's hint follows dictation: the listening line, and the last failure.
    VoiceTranscriber& voice = m_model->voice();
    const auto applyDictation = [home, &voice] {
        home->setDictation(voice.isListening(), voice.errorMessage().value_or(QString()));
    };
    connect(&voice, &VoiceTranscriber::listeningChanged, home, applyDictation);
    connect(&voice, &VoiceTranscriber::errorMessageChanged, home, applyDictation);
    applyDictation();

    const auto applyPrompt = [this, box] {
        box->setPlaceholder(m_chat->chatActive() ? AssistantText::replyPlaceholder()
                                                 : m_model->currentPrompt());
    };
    applyPrompt();
    connect(m_model, &CommandCenterModel::promptChanged, box, applyPrompt);
    connect(m_chat, &CommandCenterChat::chatActiveChanged, m_model,
            [this, applyPrompt](bool active) {
                m_model->setChatActive(active);
                applyPrompt();
            });
    connect(m_model, &CommandCenterModel::chatActiveChanged, m_chat, [this] {
        if (m_model->chatActive())
            m_chat->enterChat();
        else if (m_chat->chatActive())
            m_chat->exitChat(); // Esc or the back button
    });
    connect(box->input(), &ChatInputEdit::focusedByUser, m_chat, [this] {
        if (m_model->uiReady())
            m_chat->enterChat();
    });
    const auto started = [this, home] {
        home->setConversationStarted(!m_chat->messages().isEmpty() || m_chat->isThinking());
    };
    connect(m_chat, &CommandCenterChat::messagesReset, home, started);
    connect(m_chat, &CommandCenterChat::messageAppended, home, started);
    connect(m_chat, &CommandCenterChat::thinkingChanged, home, started);
    connect(m_chat, &CommandCenterChat::orbModeChanged, home,
            [home](CommandCenterChat::OrbMode mode) {
                home->setOrbMode(
                    mode == CommandCenterChat::OrbMode::thinking ? WrenOrbV2::OrbMode::thinking
                    : mode == CommandCenterChat::OrbMode::burst  ? WrenOrbV2::OrbMode::burst
                                                                 : WrenOrbV2::OrbMode::idle);
            });
    connect(m_chat, &CommandCenterChat::previewInvoiceRequested, m_model,
            [this](const std::optional<QUuid>& id) { m_model->setPreviewInvoiceID(id); });
    connect(m_chat, &CommandCenterChat::editDocumentRequested, m_model,
            [this](const std::optional<StudioDocument>& document) {
                m_model->setEditingDoc(document);
            });
    connect(m_chat, &CommandCenterChat::editTaskRequested, m_model,
            [this](const std::optional<FreelanceTask>& task) { m_model->setEditingTask(task); });
}

void MacCommandCenterView::syncInvoiceLayers()
{
    const std::optional<Invoice> preview = m_model->previewInvoice();
    // The layer always shows the stored invoice: it is rebuilt when the store changes it.
    auto* shown = m_previewLayer ? m_previewLayer->findChild<ChatInvoicePreview*>() : nullptr;
    const auto coded = [](const Invoice& invoice) {
        JsonWriter out;
        invoice.encode(out);
        return out.object();
    };
    if (m_previewLayer && (!preview || !shown || coded(shown->invoice()) != coded(*preview))) {
        discardLater(m_previewLayer);
        m_previewLayer = nullptr;
    }
    const ChatInvoiceLayerStores layerStores{m_stores.invoiceStore, m_stores.settingsStore,
                                             m_stores.preferences, m_stores.dialogs,
                                             m_stores.clock};
    if (preview && !m_previewLayer) {
        auto* content = new ChatInvoicePreview(*preview, layerStores);
        connect(content, &ChatInvoicePreview::closeRequested, m_model,
                [this] { m_model->setPreviewInvoiceID(std::nullopt); });
        connect(content, &ChatInvoicePreview::editRequested, m_model,
                [this](const Invoice& invoice) {
                    m_model->setEditingInvoice(invoice);
                    m_model->setPreviewInvoiceID(std::nullopt);
                });
        m_previewLayer = centredLayer(
            content, [this] { m_model->setPreviewInvoiceID(std::nullopt); }, m_stack);
        m_previewLayer->setObjectName(u"invoicePreviewLayer"_s);
        m_stack->addLayer(m_previewLayer, 8);
        m_previewLayer->show();
    }
    const bool editor = m_model->editingInvoice().has_value();
    if (!editor && m_editorLayer) {
        discardLater(m_editorLayer);
        m_editorLayer = nullptr;
    }
    if (editor && !m_editorLayer) {
        auto* content = new ChatInvoiceEditor(
            *m_model->editingInvoice(),
            InvoiceComposerStores{m_stores.invoiceStore, m_stores.clientStore,
                                  m_stores.projectStore, m_stores.settingsStore,
                                  m_stores.recurringStore, m_stores.router, m_stores.clock});
        connect(content, &ChatInvoiceEditor::done, m_model,
                [this] { m_model->setEditingInvoice(std::nullopt); });
        connect(content, &ChatInvoiceEditor::cancelRequested, m_model,
                &CommandCenterModel::closeInvoiceEditor);
        m_editorLayer = centredLayer(
            content,
            [this] {
                // As beside a composer card: once the editor has gone, the control clicked
                // does what it does.
                const QPoint at = static_cast<DimBackdrop*>(m_editorLayer)->lastClick();
                m_model->closeInvoiceEditorThen([self = QPointer<MacCommandCenterView>(this), at] {
                    if (self)
                        self->pressControlAt(at);
                });
            },
            m_stack);
        m_editorLayer->setObjectName(u"invoiceEditorLayer"_s);
        m_stack->addLayer(m_editorLayer, 9);
        m_editorLayer->show();
    }
}

void MacCommandCenterView::saveEditedDocument(const StudioDocument& opened,
                                              const StudioDocument& edited)
{
    // Only a document still in the store is updated; one deleted meanwhile stays deleted.
    const QList<StudioDocument>& documents = m_stores.documentStore.documents();
    const auto stored = std::find_if(documents.begin(), documents.end(),
                                     [&](const StudioDocument& d) { return d.id == edited.id; });
    if (stored == documents.end())
        return;
    if (!StudioRules::changedSince(opened, *stored)) {
        m_stores.documentStore.updateDocument(edited);
        return;
    }
    // A sync changed the document while the sheet was open: ask before replacing it.
    m_stores.dialogs.confirm(window(),
                             ConfirmRequest{StudioText::changedElsewhereTitle(),
                                            StudioText::changedElsewhereText(),
                                            StudioText::keepMine(), StudioText::cancel(), false},
                             this, [this, edited](bool confirmed) {
                                 if (confirmed)
                                     m_stores.documentStore.updateDocument(edited);
                             });
}

void MacCommandCenterView::syncSheets()
{
    if (m_model->editingDoc() && !m_docSheet) {
        const StudioDocument opened = *m_model->editingDoc();
        auto* sheet = new MacRichDocumentEditor(
            opened,
            MacRichDocumentEditor::Services{m_stores.clientStore, m_stores.projectStore,
                                            m_stores.clock, m_stores.dialogs},
            this);
        sheet->setObjectName(u"documentEditorSheet"_s);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        connect(
            sheet, &MacRichDocumentEditor::saved, this,
            [this, opened](const StudioDocument& edited) { saveEditedDocument(opened, edited); });
        connect(sheet, &MacRichDocumentEditor::deleteRequested, this,
                [this](const StudioDocument& document) {
                    m_stores.documentStore.deleteDocument(document);
                });
        connect(sheet, &QDialog::finished, this, [this] {
            if (m_model->editingDoc())
                m_model->setEditingDoc(std::nullopt);
        });
        m_docSheet = sheet;
        SheetLayer::open(m_docSheet);
    } else if (!m_model->editingDoc() && m_docSheet) {
        m_docSheet->close();
    }
    if (m_model->editingTask() && !m_taskSheet) {
        // The real editor, as the Tasks and Wren sections open it. Opened from the command
        // centre, it is part of it: its typed work holds the command centre on screen, and
        // it goes with it.
        auto* sheet =
            new MacEditTaskSheet(*m_model->editingTask(), m_stores.clientStore,
                                 m_stores.projectStore, m_stores.dialogs, m_stores.clock, this);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        TaskStore& tasks = m_stores.taskStore();
        MacNavRouter& router = m_stores.router;
        connect(sheet, &MacEditTaskSheet::saveRequested, this,
                [this, &tasks](const FreelanceTask& t) {
                    tasks.updateTask(t);
                    m_model->setEditingTask(std::nullopt);
                });
        connect(sheet, &MacEditTaskSheet::deleteRequested, this,
                [this, &tasks](const FreelanceTask& t) {
                    tasks.deleteTask(t);
                    m_model->setEditingTask(std::nullopt);
                });
        connect(sheet, &MacEditTaskSheet::openClientRequested, this,
                [&router](const QUuid& id) { router.openClient(id); });
        m_taskSheet = sheet;
        connect(m_taskSheet, &QDialog::finished, this, [this] {
            if (m_model->editingTask())
                m_model->setEditingTask(std::nullopt);
        });
        // With the keyboard in the ask field the user may be typing the next message while a
        // reply's task opens: the sheet takes none of those keys, and they go on to Wren. The
        // window's own focus counts, active or not: a window brought back keeps it there.
        const auto* ask = m_dashboard->findChild<AskWrenBox*>();
        if (ask && window()->focusWidget() == ask->input())
            SheetLayer::openUnasked(m_taskSheet);
        else
            SheetLayer::open(m_taskSheet);
    } else if (!m_model->editingTask() && m_taskSheet) {
        m_taskSheet->dismiss();
    }
}

void MacCommandCenterView::setShowWrapped(bool show)
{
    if (show == showWrapped())
        return;
    if (!show) {
        discardLater(m_wrappedLayer);
        return;
    }
    ShellStores& s = m_stores;
    auto* wrapped = new MacWrappedView(
        WrappedServices{
            s.invoiceStore, s.taskStore(), s.documentStore, s.expenseStore, s.settingsStore,
            [] { return QSettings().value(GreenStreak::longestKey).toInt(); }, s.dialogs, s.clock},
        [this] { setShowWrapped(false); }, m_stack);
    m_wrappedLayer = wrapped;
    m_stack->addLayer(wrapped, 6);
    wrapped->show();
    wrapped->raise();
}
