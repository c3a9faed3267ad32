/*
 * Holds what the command centre shows (section, composer card, editors, chat, toast, onboarding)
 * and tells the views of changes by signals. Navigation requests arrive through the router, are
 * cleared there and then pass the leave check, which may make the change later or not at all; the
 * plain setters change the state at once. onScreen() makes the router and session connections and
 * starts the rotations. The toast and insight delays go through a replaceable scheduler, while the
 * onboarding check is a coroutine that waits for the signed-in user's settings. An assistant
 * request is made stale by raising a generation number.
 */
#include "shell/CommandCenterModel.h"

#include "dictation/PocketSphinxRecogniser.h"
#include "dictation/VoiceTranscriber.h"
#include "models/Clock.h"
#include "models/Preferences.h"
#include "models/TaskJoin.h"
#include "models/Uuid.h"
#include "shell/ShellStores.h"
#include "ui/MacNavRouter.h"

#include <QCoroTimer>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Spaces and tabs only, as the composer's title rule says.
QString trimSpacesAndTabs(const QString& text)
{
    // The two indices close in from both ends and the text is copied once. Text made of blanks
    // alone leaves them equal and gives an empty string; a line break is not a blank here, so it
    // stops the trimming and stays.
    qsizetype start = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) {
        return c == u' ' || c == u'\t';
    };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// The onboarding runs once per user: its end is remembered on this machine by user id, so
// neither a settings reset on an account switch nor a dropped backend write brings it back.
QString onboardingDoneKey(const QUuid& userId)
{
    return u"mac_onboarding_done_"_s + Uuid::toText(userId);
}

// The timer lives in the coroutine frame, so it survives the suspension. The event loop keeps
// running meanwhile, so a caller must expect its own object to be gone when the wait ends.
QCoro::Task<> sleepFor(int milliseconds)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(milliseconds);
    co_await timer;
}

} // namespace

CommandCenterModel::CommandCenterModel(ShellStores& stores,
                                       std::unique_ptr<SpeechRecogniser> recogniser,
                                       QObject* parent)
    : QObject(parent)
    , m_stores(stores)
    , m_promptTimer(new QTimer(this))
    , m_insightTimer(new QTimer(this))
    , m_voice(new VoiceTranscriber(
          recogniser ? std::move(recogniser) : std::make_unique<PocketSphinxRecogniser>(), this))
    , m_schedule([this](int delayMs, std::function<void()> work) {
        // The model is the context object, so Qt drops the work if the model is destroyed before
        // the delay is over. The scheduled lambdas capture this and rely on it.
        QTimer::singleShot(delayMs, this, std::move(work));
    })
{
    // The signal comes when chat starts as well as when it ends, so the flag decides. With the
    // transcriber as context, the connection ends when the transcriber does.
    connect(this, &CommandCenterModel::chatActiveChanged, m_voice, [this] {
        if (!m_chatActive)
            m_voice->stop();
    });
    m_promptTimer->setInterval(promptIntervalMs);
    m_insightTimer->setInterval(insightIntervalMs);
    connect(m_promptTimer, &QTimer::timeout, this, &CommandCenterModel::rotatePrompt);
    connect(m_insightTimer, &QTimer::timeout, this, &CommandCenterModel::rotateInsight);
}

CommandCenterModel::~CommandCenterModel()
{
    invalidateWrenRequest();
}

const QStringList& CommandCenterModel::examplePrompts()
{
    static const QStringList prompts{
        u"Ask Wren anything…"_s,       u"Plan my week"_s,
        u"What needs my attention?"_s, u"Draft an invoice for a client"_s,
        u"How's my month looking?"_s,  u"Add a task for tomorrow"_s,
    };
    return prompts;
}

void CommandCenterModel::setSchedulerForTesting(Scheduler scheduler)
{
    // The scheduler set here replaces the one bound to this object's lifetime, so work it keeps
    // must not run after the model is gone.
    m_schedule = std::move(scheduler);
}

void CommandCenterModel::onScreen()
{
    // onScreen() may come more than once. Without this guard each slot would be connected again
    // and one request would be handled twice.
    if (!m_attached) {
        m_attached = true;
        MacNavRouter& router = m_stores.router;
        connect(&router, &MacNavRouter::requestedSectionChanged, this,
                &CommandCenterModel::onSectionRequested);
        connect(&router, &MacNavRouter::requestedComposerChanged, this,
                &CommandCenterModel::onComposerRequested);
        connect(&router, &MacNavRouter::celebrationTickChanged, this,
                &CommandCenterModel::onCelebration);
        connect(&m_stores.authStore, &AuthStore::currentUserIdChanged, this,
                &CommandCenterModel::accountReset);
        // The preview keeps only an id, so a change to the stored invoice, or its removal, alters
        // what is shown without the id changing. The views are told here instead.
        connect(&m_stores.invoiceStore, &InvoiceStore::invoicesChanged, this, [this] {
            if (m_previewInvoiceID)
                emit invoiceLayersChanged();
        });
        m_promptTimer->start();
        m_insightTimer->start();
    }
    // This part lies outside the guard and runs on each call; onboardingCheck() has its own flag
    // against a second run.
    QTimer::singleShot(uiReadyMs, this, [this] {
        m_uiReady = true;
        emit uiReadyChanged();
    });
    startDetached(onboardingCheck());
}

void CommandCenterModel::onGone()
{
    // Connections and rotations stay as they are, which is why onScreen() has no need to set them
    // up a second time.
    invalidateWrenRequest();
}

void CommandCenterModel::setActiveSection(const std::optional<QString>& section)
{
    if (m_activeSection == section)
        return;
    m_activeSection = section;
    emit activeSectionChanged();
}

void CommandCenterModel::setComposerKind(const std::optional<QString>& kind)
{
    if (m_composerKind == kind)
        return;
    m_composerKind = kind;
    emit composerKindChanged();
}

void CommandCenterModel::requestSection(const std::optional<QString>& section)
{
    // Asking for the section already open ends here, so the user is not questioned about a change
    // that would drop nothing.
    if (m_activeSection == section)
        return;
    // With no section open there is no page that could hold typed work, so the change needs no
    // check.
    if (!m_activeSection || !m_leaveCheck) {
        setActiveSection(section);
        return;
    }
    // The check may answer much later. The guarded pointer turns an answer that comes after the
    // model's end into nothing.
    m_leaveCheck(Dropping::section, [self = QPointer<CommandCenterModel>(this), section] {
        if (self)
            self->setActiveSection(section);
    });
}

void CommandCenterModel::requestComposer(const QString& kind)
{
    if (m_composerKind == kind)
        return;
    // A card open over the section is replaced, and what it holds with it.
    if (!m_composerKind || !m_leaveCheck) {
        setComposerKind(kind);
        return;
    }
    m_leaveCheck(Dropping::composer, [self = QPointer<CommandCenterModel>(this), kind] {
        if (self)
            self->setComposerKind(kind);
    });
}

void CommandCenterModel::closeComposerThen(std::function<void()> then)
{
    // With no card open, `then` is not run either: it belongs to a close that really happens.
    if (!m_composerKind)
        return;
    if (!m_leaveCheck) {
        setComposerKind(std::nullopt);
        if (then)
            then();
        return;
    }
    m_leaveCheck(Dropping::composer,
                 [self = QPointer<CommandCenterModel>(this), then = std::move(then)] {
                     if (!self)
                         return;
                     // The card goes first, so `then` already finds no composer open and can put
                     // something else in its place.
                     self->setComposerKind(std::nullopt);
                     if (then)
                         then();
                 });
}

void CommandCenterModel::closeInvoiceEditorThen(std::function<void()> then)
{
    // The same rule as for the composer card: without an open editor `then` is dropped.
    if (!m_editingInvoice)
        return;
    if (!m_leaveCheck) {
        setEditingInvoice(std::nullopt);
        if (then)
            then();
        return;
    }
    m_leaveCheck(Dropping::invoiceEditor,
                 [self = QPointer<CommandCenterModel>(this), then = std::move(then)] {
                     if (!self)
                         return;
                     self->setEditingInvoice(std::nullopt);
                     if (then)
                         then();
                 });
}

void CommandCenterModel::setToastKind(const std::optional<QString>& kind)
{
    if (m_toastKind == kind)
        return;
    m_toastKind = kind;
    emit toastKindChanged();
}

void CommandCenterModel::setChatActive(bool active)
{
    if (m_chatActive == active)
        return;
    m_chatActive = active;
    emit chatActiveChanged();
}

void CommandCenterModel::finishOnboarding()
{
    if (!m_showOnboarding)
        return;
    // The mark goes to the user the onboarding was shown to, not to whoever is signed in now. If
    // it was shown with no user, it closes but nothing is remembered.
    if (const std::optional<QUuid>& user = m_onboardingUser) {
        m_stores.preferences.setBoolean(onboardingDoneKey(*user), true);
        m_stores.preferences.sync();
    }
    m_showOnboarding = false;
    emit showOnboardingChanged();
}

QString CommandCenterModel::currentPrompt() const
{
    const QStringList& prompts = examplePrompts();
    return prompts.at(m_promptIndex % prompts.size());
}

void CommandCenterModel::setDocTitle(const QString& title)
{
    if (m_docTitle == title)
        return;
    m_docTitle = title;
    emit docTitleChanged();
}

void CommandCenterModel::setEditingDoc(const std::optional<StudioDocument>& document)
{
    // Unlike the setters for ids and titles, this one does not compare first, so setting an equal
    // document signals again.
    m_editingDoc = document;
    emit editorsChanged();
}

void CommandCenterModel::setEditingTask(const std::optional<FreelanceTask>& task)
{
    m_editingTask = task;
    emit editorsChanged();
}

void CommandCenterModel::setPreviewInvoiceID(const std::optional<QUuid>& id)
{
    if (m_previewInvoiceID == id)
        return;
    m_previewInvoiceID = id;
    emit invoiceLayersChanged();
}

void CommandCenterModel::setEditingInvoice(const std::optional<Invoice>& invoice)
{
    m_editingInvoice = invoice;
    emit invoiceLayersChanged();
}

std::optional<Invoice> CommandCenterModel::previewInvoice() const
{
    if (!m_previewInvoiceID)
        return std::nullopt;
    // Looked up afresh on each call, so a preview can have an id set and still have no invoice to
    // show.
    return m_stores.invoiceStore.invoice(*m_previewInvoiceID);
}

double CommandCenterModel::annualGoal() const
{
    return m_stores.settingsStore.annualGoal();
}

QString CommandCenterModel::goalShort() const
{
    const QString symbol = m_stores.settingsStore.currencySymbol();
    const double goal = annualGoal();
    // An infinite or undefined goal shows as zero. The others are cut, not rounded: 60000 gives
    // 60k, 1999 gives 1k and 999.9 gives 999, each after the currency symbol.
    if (!std::isfinite(goal))
        return symbol + u'0';
    // Formatted from the double itself, so no goal is ever cast to an integer.
    if (goal >= 1000)
        return symbol + QString::number(std::trunc(goal / 1000), 'f', 0) + u'k';
    // Cutting -0.5 gives negative zero, which would print with a minus sign. It compares equal to
    // 0, so plain zero is printed in its place.
    const double whole = std::trunc(goal);
    return symbol + QString::number(whole == 0 ? 0.0 : whole, 'f', 0);
}

double CommandCenterModel::goalProgress() const
{
    const double goal = annualGoal();
    // Written as a negation so that an undefined goal is caught too; the division below then has a
    // positive, finite divisor. The result is not capped: income of 90000 against a goal of 60000
    // gives 1.5.
    if (!(goal > 0) || !std::isfinite(goal))
        return 0;
    // Received as Money's goal counts it: the ledger's income, statement income among it.
    return m_stores.moneyFigures.figures().totalIncome() / goal;
}

void CommandCenterModel::onSectionRequested()
{
    // Clearing the request below can bring this slot back with nothing requested, and that call
    // ends here.
    const std::optional<QString> requested = m_stores.router.requestedSection();
    if (!requested)
        return;
    // Consumed at once, so the same request can come again while the check waits.
    m_stores.router.setRequestedSection(std::nullopt);
    // The dashboard is the state with no section open, so a request for it closes the open
    // section, under the same leave check.
    requestSection(*requested == MacSection::dashboard ? std::nullopt : requested);
}

void CommandCenterModel::onComposerRequested()
{
    const std::optional<QString> requested = m_stores.router.requestedComposer();
    if (!requested)
        return;
    m_stores.router.setRequestedComposer(std::nullopt);
    requestComposer(*requested);
}

void CommandCenterModel::onCelebration()
{
    const std::optional<QString> kind = m_stores.router.celebrationKind();
    if (!kind)
        return;
    setToastKind(kind);
    // The copy ties the timer to the toast it was started for: if another kind is showing when it
    // fires, that toast is left alone.
    const QString shown = *kind;
    // Never cancelled: a later celebration of the same kind is cleared by the earlier timer.
    m_schedule(toastMs, [this, shown] {
        if (m_toastKind == shown)
            setToastKind(std::nullopt);
    });
}

void CommandCenterModel::rotatePrompt()
{
    // During chat the index stands still, so the rotation goes on afterwards from the prompt it
    // had reached.
    if (m_chatActive)
        return;
    m_promptIndex = (m_promptIndex + 1) % int(examplePrompts().size());
    emit promptChanged();
}

void CommandCenterModel::rotateInsight()
{
    // The old insight is hidden first and the index moves only after the 850 ms delay, so the text
    // changes while out of sight. Hence the two signals per turn.
    m_insightVisible = false;
    emit insightChanged();
    m_schedule(insightFadeMs, [this] {
        ++m_insightIndex;
        m_insightVisible = true;
        emit insightChanged();
    });
}

bool CommandCenterModel::handleEscape()
{
    // The invoice layers lie in front of everything else, so they take Escape first.
    if (m_editingInvoice) {
        // The key counts as used even if the leave check keeps the editor open, so nothing behind
        // it closes on the same press.
        closeInvoiceEditor();
        return true;
    }
    // The invoice is asked for, not just the id: a preview whose invoice is gone must not swallow
    // the key.
    if (previewInvoice()) {
        setPreviewInvoiceID(std::nullopt);
        return true;
    }
    if (m_composerKind) {
        closeComposer();
        return true;
    }
    if (m_activeSection) {
        requestSection(std::nullopt);
        return true;
    }
    if (m_chatActive) {
        exitChat();
        return true;
    }
    return false;
}

void CommandCenterModel::exitChat()
{
    // The conversation, its request and the ask text live in the chat (CommandCenterChat),
    // which leaves with chat mode; here any request becomes stale and the modules return.
    invalidateWrenRequest();
    setChatActive(false);
}

void CommandCenterModel::invalidateWrenRequest()
{
    // Unsigned arithmetic wraps to 0 after the largest value.
    ++m_wrenRequestGeneration;
}

void CommandCenterModel::accountReset()
{
    // Raised before the early return, so a reply asked for under the old session is stale even
    // when nobody is signed in now.
    invalidateWrenRequest();
    // A session the server ended leaves the editors as they are: the window keeps them until
    // the user has saved or discarded what they typed. Another account rebuilds the window.
    if (!m_stores.authStore.currentUserId())
        return;
    // These setters do not go through the leave check; ContentView asks about typed work before it
    // lets another account's sign-in go on.
    setChatActive(false);
    setPreviewInvoiceID(std::nullopt);
    setEditingInvoice(std::nullopt);
    setEditingDoc(std::nullopt);
    setEditingTask(std::nullopt);
}

void CommandCenterModel::createDoc()
{
    const Date now = m_stores.clock.now();
    StudioDocument document;
    document.id = Uuid::random();
    document.title = trimSpacesAndTabs(m_docTitle);
    document.createdAt = now;
    document.updatedAt = now;
    document.type = StudioDocument::DocumentType::doc;
    m_stores.documentStore.addDocument(document);
    // The title is in the stored document by now, so the field is emptied and the card closed
    // directly, without the leave check.
    setDocTitle(QString());
    setComposerKind(std::nullopt);
    // The kind must be in place before the tick: onCelebration() runs on the tick and reads the
    // kind to choose the toast.
    m_stores.router.setCelebrationKind(QString(MacComposer::document.toString()));
    m_stores.router.bumpCelebrationTick();
    setEditingDoc(document);
}

void CommandCenterModel::cancelDocComposer()
{
    setComposerKind(std::nullopt);
    setDocTitle(QString());
}

QCoro::Task<> CommandCenterModel::onboardingCheck()
{
    if (m_onboardingChecked)
        co_return;
    // Set before the first wait, so another onScreen() during the polling does not start a second
    // check.
    m_onboardingChecked = true;
    // The coroutine runs detached and the model may be destroyed during a wait, so this pointer is
    // tested after each one before a member is touched.
    QPointer<CommandCenterModel> self(this);
    const Clock& clock = m_stores.clock;
    const Date started = clock.now();
    // Settings hydrated for the signed-in user: a new account's command centre can come on
    // screen before the previous account's settings have been reset.
    auto hydrated = [this] {
        return m_stores.settingsStore.hasHydrated()
               && m_stores.settingsStore.userId() == m_stores.authStore.currentUserId();
    };
    // Polls every 200 ms for about 8 seconds at most, then goes on with the settings as they
    // stand, so a slow backend cannot leave the check undecided.
    while (!hydrated() && clock.now().secondsSince(started) < onboardingWaitSeconds) {
        co_await sleepFor(onboardingPollMs);
        if (!self)
            co_return;
    }
    // Read after the wait, since the signed-in user may have changed during it.
    const std::optional<QUuid> user = m_stores.authStore.currentUserId();
    const bool done =
        user && m_stores.preferences.boolean(onboardingDoneKey(*user)).value_or(false);
    // Set before the signal below, so whoever handles that signal already finds the decision made.
    // Either the account's setting or this machine's mark is enough to keep the onboarding away.
    m_onboardingDecided = true;
    if (!m_stores.settingsStore.onboardingCompleted() && !done) {
        m_onboardingUser = user;
        m_showOnboarding = true;
        emit showOnboardingChanged();
    }
}
