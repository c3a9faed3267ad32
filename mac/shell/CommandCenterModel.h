#pragma once

#include "dictation/SpeechRecogniser.h"
#include "models/MoneyRecords.h"
#include "models/StudioDocument.h"
#include "models/WorkRecords.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class QTimer;
class ShellStores;
class VoiceTranscriber;

// The command centre's state and rules, without pixels: which section or composer card is
// open, the Escape order, the navigation requests it consumes, the creation toast, the two
// rotations, the onboarding check and the reset when the signed-in user changes.
class CommandCenterModel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CommandCenterModel)

public:
    static constexpr int promptIntervalMs = 6000;
    static constexpr int insightIntervalMs = 60000;
    static constexpr int toastMs = 2600;
    static constexpr int insightFadeMs = 850;
    static constexpr int uiReadyMs = 800;
    static constexpr double onboardingWaitSeconds = 8;
    static constexpr int onboardingPollMs = 200;

    // The ask box dictates through recogniser; none: pocketsphinx.
    explicit CommandCenterModel(ShellStores& stores,
                                std::unique_ptr<SpeechRecogniser> recogniser = nullptr,
                                QObject* parent = nullptr);
    ~CommandCenterModel() override;

    static const QStringList& examplePrompts();

    // Starts following the router and the session (changes only), the timers and the
    // on-screen actions. Called when the view comes on screen.
    void onScreen();
    // When the view goes away: any assistant request becomes stale.
    void onGone();

    const std::optional<QString>& activeSection() const { return m_activeSection; }
    void setActiveSection(const std::optional<QString>& section);
    const std::optional<QString>& composerKind() const { return m_composerKind; }
    void setComposerKind(const std::optional<QString>& kind);

    // What a change would drop, for the leave check.
    enum class Dropping
    {
        section,
        composer,
        invoiceEditor
    };
    // Asked before a change that drops the open section page or composer card, where typed
    // work may lie; it calls `go` to make the change, or never. None: changes go at once.
    using LeaveCheck = std::function<void(Dropping what, std::function<void()> go)>;
    void setLeaveCheck(LeaveCheck check) { m_leaveCheck = std::move(check); }
    // What the user asks for (the router, the home view, Back, Escape): the change once the
    // leave check lets it through.
    void requestSection(const std::optional<QString>& section);
    void requestComposer(const QString& kind);
    // The user's ways out of the composer card and the chat's invoice editor (Escape, Cancel,
    // a click beside): they close once the leave check lets them.
    void closeComposer() { closeComposerThen({}); }
    // Closes as closeComposer() does, and `then` runs once the card has gone.
    void closeComposerThen(std::function<void()> then);
    void closeInvoiceEditor() { closeInvoiceEditorThen({}); }
    // As closeComposerThen(), for the chat's invoice editor.
    void closeInvoiceEditorThen(std::function<void()> then);
    const std::optional<QString>& toastKind() const { return m_toastKind; }
    bool chatActive() const { return m_chatActive; }
    void setChatActive(bool active);
    bool showOnboarding() const { return m_showOnboarding; }
    // The onboarding is over (answered, or completed elsewhere): it stays away for this user
    // from now on.
    void finishOnboarding();
    bool onboardingChecked() const { return m_onboardingChecked; }
    // The dictation of the ask box, one per command centre; leaving chat mode stops it.
    VoiceTranscriber& voice() const { return *m_voice; }
    // The check has decided whether the onboarding shows.
    bool onboardingDecided() const { return m_onboardingDecided; }
    bool uiReady() const { return m_uiReady; }
    int insightIndex() const { return m_insightIndex; }
    bool insightVisible() const { return m_insightVisible; }
    int promptIndex() const { return m_promptIndex; }
    QString currentPrompt() const;
    quint64 wrenRequestGeneration() const { return m_wrenRequestGeneration; }
    void setWrenRequestGeneration(quint64 value) { m_wrenRequestGeneration = value; }
    QString docTitle() const { return m_docTitle; }
    void setDocTitle(const QString& title);

    const std::optional<StudioDocument>& editingDoc() const { return m_editingDoc; }
    void setEditingDoc(const std::optional<StudioDocument>& document);
    const std::optional<FreelanceTask>& editingTask() const { return m_editingTask; }
    void setEditingTask(const std::optional<FreelanceTask>& task);
    const std::optional<QUuid>& previewInvoiceID() const { return m_previewInvoiceID; }
    void setPreviewInvoiceID(const std::optional<QUuid>& id);
    const std::optional<Invoice>& editingInvoice() const { return m_editingInvoice; }
    void setEditingInvoice(const std::optional<Invoice>& invoice);
    // The stored invoice the preview shows; none when it is gone.
    std::optional<Invoice> previewInvoice() const;

    double annualGoal() const;
    QString goalShort() const;
    double goalProgress() const;

    // The Escape key: the front-most thing closes. False when there was nothing to close.
    bool handleEscape();
    void exitChat();
    void invalidateWrenRequest();
    void accountReset();

    void createDoc();
    void cancelDocComposer();

    void rotatePrompt();
    void rotateInsight();

    // Runs work after a delay, on this object's thread; tests keep the work and run it when
    // they choose, so timing checks need no real waiting.
    using Scheduler = std::function<void(int delayMs, std::function<void()> work)>;
    void setSchedulerForTesting(Scheduler scheduler);

signals:
    void activeSectionChanged();
    void composerKindChanged();
    void toastKindChanged();
    void chatActiveChanged();
    void showOnboardingChanged();
    void editorsChanged();
    void invoiceLayersChanged();
    void promptChanged();
    void insightChanged();
    void docTitleChanged();
    void uiReadyChanged();

private:
    void onSectionRequested();
    void onComposerRequested();
    void onCelebration();
    QCoro::Task<> onboardingCheck();
    void setToastKind(const std::optional<QString>& kind);

    ShellStores& m_stores;
    QTimer* m_promptTimer;
    QTimer* m_insightTimer;
    VoiceTranscriber* m_voice;
    // The user the onboarding was shown to.
    std::optional<QUuid> m_onboardingUser;
    bool m_attached = false;
    Scheduler m_schedule;
    LeaveCheck m_leaveCheck;

    std::optional<QString> m_activeSection;
    int m_insightIndex = 0;
    bool m_insightVisible = true;
    bool m_chatActive = false;
    quint64 m_wrenRequestGeneration = 0;
    std::optional<QString> m_composerKind;
    std::optional<StudioDocument> m_editingDoc;
    std::optional<FreelanceTask> m_editingTask;
    std::optional<QUuid> m_previewInvoiceID;
    std::optional<Invoice> m_editingInvoice;
    bool m_showOnboarding = false;
    bool m_onboardingChecked = false;
    bool m_onboardingDecided = false;
    std::optional<QString> m_toastKind;
    int m_promptIndex = 0;
    bool m_uiReady = false;
    QString m_docTitle;
};
