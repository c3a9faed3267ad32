/*
 * Runs the first-run chat as a chain of coroutines. start() enters runStep(), which types a
 * question through sayWren() and then opens it; submit() closes it again and hands the text to
 * afterAnswer(), which stores the answer and runs the next step, or asks again on the same one.
 * After the last key the summary is typed and m_closing lets finish() save. m_awaiting is the gate
 * between typing and answering. The model may be destroyed during any wait, so each coroutine
 * checks a QPointer to itself before touching members again.
 */
#include "onboarding/OnboardingModel.h"

#include "onboarding/OnboardingText.h"

#include "assistant/TextFolding.h"
#include "models/Preferences.h"
#include "models/TaskJoin.h"
#include "models/Uuid.h"
#include "stores/SettingsStore.h"

#include <QCoroTimer>
#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

// Remembers whether onboarding was already complete, so onSettingsChanged() reacts only to a
// change from incomplete to complete.
OnboardingModel::OnboardingModel(SettingsStore& settings, Preferences& preferences, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_preferences(preferences)
    , m_wasCompleted(settings.onboardingCompleted())
{
    connect(&m_settings, &SettingsStore::settingsChanged, this,
            &OnboardingModel::onSettingsChanged);
}

OnboardingModel::~OnboardingModel() = default;

QString OnboardingModel::awaitingKey() const
{
    // The index is in range because runStep() opens only steps below keys().size().
    return m_awaiting ? OnboardingText::keys().at(*m_awaiting) : QString();
}

void OnboardingModel::setInput(const QString& text)
{
    // Unchanged text emits nothing, so a field that writes back on inputChanged does not loop.
    if (m_input == text)
        return;
    m_input = text;
    emit inputChanged();
}

bool OnboardingModel::canSend() const
{
    return m_awaiting && !TextFolding::trimSpacesAndTabs(m_input).isEmpty();
}

QString OnboardingModel::closeText() const
{
    return OnboardingText::closeText(m_answers, m_settings.currencySymbol());
}

void OnboardingModel::start()
{
    if (m_started)
        return;
    m_started = true;
    startDetached(runStep(0));
}

void OnboardingModel::setAwaiting(std::optional<int> step)
{
    if (m_awaiting == step)
        return;
    m_awaiting = step;
    emit awaitingChanged();
}

QCoro::Task<> OnboardingModel::pause(int milliseconds)
{
    // The timer lives in the coroutine, not under this object, so the wait always ends and
    // the caller can see whether the model is still there.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(milliseconds);
    co_await timer;
}

QCoro::Task<> OnboardingModel::runStep(int step)
{
    QPointer<OnboardingModel> self(this);
    setAwaiting(std::nullopt);
    if (step == 0) {
        co_await sayWren(OnboardingText::opener());
        if (!self)
            co_return;
        co_await pause(m_pace.openerPauseMs);
        if (!self)
            co_return;
    }
    const QStringList& keys = OnboardingText::keys();
    if (step < keys.size()) {
        co_await sayWren(OnboardingText::question(keys.at(step), m_answers.name));
        if (!self)
            co_return;
        // Opened only after the whole question and its tail pause, so an answer sent while Wren
        // types is ignored.
        setAwaiting(step);
        co_return;
    }
    co_await sayWren(closeText());
    if (!self)
        co_return;
    m_closing = true;
    emit closingChanged();
}

QCoro::Task<> OnboardingModel::sayWren(QString text)
{
    QPointer<OnboardingModel> self(this);
    // Split at every single space, keeping empty pieces, so runs of spaces come back intact.
    const QStringList pieces = text.split(u' ');
    m_messages.append(Msg{Uuid::random(), Role::wren, QString()});
    // Messages are only ever appended, so n - 1 stays this line's index for the whole stream.
    const qsizetype n = m_messages.size();
    QString built;
    bool first = true;
    for (const QString& piece : pieces) {
        if (!first)
            built += u' ';
        built += piece;
        if (m_messages.size() >= n)
            m_messages[n - 1].text = built;
        if (first)
            emit messageAppended(); // the first word arrives with the line: no empty bubble
        else
            emit messageTextChanged(int(n - 1));
        first = false;
        ++m_streamTick;
        emit streamTickChanged();
        co_await pause(m_pace.wordMs);
        if (!self)
            co_return;
    }
    co_await pause(m_pace.tailMs);
}

void OnboardingModel::submit(const QString& text)
{
    if (!m_awaiting || m_saving)
        return;
    const QString trimmed = TextFolding::trimWhitespaceAndNewlines(text);
    if (trimmed.isEmpty())
        return;
    // Taken before anything waits, so a second submission meanwhile finds no open question.
    const int step = *m_awaiting;
    setAwaiting(std::nullopt);
    m_messages.append(Msg{Uuid::random(), Role::me, trimmed});
    emit messageAppended();
    setInput(QString());
    startDetached(afterAnswer(step, trimmed));
}

// The text is taken by value because submit() returns, and its local string goes, while this
// coroutine is still waiting.
QCoro::Task<> OnboardingModel::afterAnswer(int step, QString text)
{
    QPointer<OnboardingModel> self(this);
    const QString key = OnboardingText::keys().at(step);
    if (key == u"name") {
        m_answers.name = OnboardingParsing::nameFrom(text);
    } else if (key == u"trade") {
        m_answers.trade = text;
    } else if (key == u"earnings" && OnboardingParsing::isZeroAnswer(text)) {
        m_answers.earnings = 0;
    } else if (key == u"earnings" || key == u"goal") {
        // A typed £ means the figure is literal: "45" is read as 45000, but "£45" as 45. A goal of
        // "0" gives no amount and is asked again, as only earnings accept zero.
        const std::optional<double> amount =
            OnboardingParsing::parseMoney(text, !text.contains(u'£'));
        if (!amount) {
            co_await sayWren(OnboardingText::reAsk());
            if (!self)
                co_return;
            setAwaiting(step);
            co_return;
        }
        (key == u"goal" ? m_answers.goal : m_answers.earnings) = *amount;
    } else if (key == u"growth") {
        m_answers.growth = text;
    }
    co_await runStep(step + 1);
}

void OnboardingModel::finish()
{
    if (!m_closing || m_saving)
        return;
    // Set before anything is written, so the change made by our own save does not end the chat
    // through onSettingsChanged(). It is never reset, so a second finish() does nothing.
    m_saving = true;
    emit savingChanged();
    // Zero is the default for a goal not given; parseMoney() yields only amounts above zero.
    if (m_answers.goal > 0) {
        m_preferences.setNumber(QString::fromUtf16(SettingsStore::annualIncomeGoalKey),
                                m_answers.goal);
        m_preferences.sync();
    }
    startDetached(save());
}

QCoro::Task<> OnboardingModel::save()
{
    QPointer<OnboardingModel> self(this);
    // The copy lives in the coroutine, so the arguments stay valid if the model goes during the
    // save.
    const OnboardingParsing::Answers a = m_answers;
    co_await m_settings.applyOnboardingAnswers(a.name, a.trade, a.earnings, a.goal, a.growth);
    if (self)
        signalDone();
}

void OnboardingModel::onSettingsChanged()
{
    const bool completed = m_settings.onboardingCompleted();
    const bool becameCompleted = completed && !m_wasCompleted;
    m_wasCompleted = completed;
    if (!becameCompleted || m_saving)
        return;
    // Completed elsewhere (another device's row): over, unless the user has begun answering.
    const bool answered = std::any_of(m_messages.begin(), m_messages.end(),
                                      [](const Msg& m) { return m.role == Role::me; });
    if (!answered)
        signalDone();
}

void OnboardingModel::signalDone()
{
    // Both save() and onSettingsChanged() can get here; the flag keeps done() to one emission.
    if (m_doneSignalled)
        return;
    m_doneSignalled = true;
    emit done();
}
