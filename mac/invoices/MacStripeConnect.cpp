/*
 * Talks to the backend's payment function and keeps a map from invoice to payment session,
 * mirrored in the preferences. payLink() adds an entry, isPaid() removes one once its payment is
 * complete, and sweepPaid() runs isPaid() over all of them; both requests go through call().
 * Because each waits on the network, they note m_generation first and drop the result if
 * disconnect() has raised it or the object is gone. State changes are announced through changed().
 */
#include "invoices/MacStripeConnect.h"

#include "backend/KeychainHelper.h"
#include "backend/SupabaseManager.h"
#include "models/Preferences.h"

#include <QJsonDocument>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// Reads the map written by savePending(). A missing key, text that is not JSON, or JSON that is
// not an object gives an empty map.
QHash<QString, QString> loadPendingSessions(const Preferences& preferences)
{
    QHash<QString, QString> pending;
    const std::optional<QString> stored =
        preferences.string(QString::fromUtf16(StripeConnect::pendingKey));
    if (!stored)
        return pending;
    const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8());
    if (!document.isObject())
        return pending;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // One value that is not a string discards the whole map, including entries already read.
        if (!it.value().isString())
            return {};
        pending.insert(it.key(), it.value().toString());
    }
    return pending;
}

} // namespace

StripeConnect::StripeConnect(Preferences& preferences, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
{
    const std::optional<QString> account =
        KeychainHelper::loadProtected(QString::fromUtf16(accountKey));
    // An empty stored id is treated as no account, so m_accountId is either unset or has text
    // after construction.
    if (account && !account->isEmpty())
        m_accountId = account;
    m_pending = loadPendingSessions(preferences);
}

StripeConnect::~StripeConnect() = default;

// Map lookups are case-sensitive, so entries are added, found and removed under this one spelling:
// upper case, no braces, 36 characters.
QString StripeConnect::invoiceKey(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

void StripeConnect::savePending()
{
    QJsonObject object;
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it)
        object.insert(it.key(), it.value());
    m_preferences.setString(
        QString::fromUtf16(pendingKey),
        QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

// Memory first, then the preferences, then the signal, so a listener that reads either one sees
// the new map.
void StripeConnect::setPending(QHash<QString, QString> pending)
{
    m_pending = std::move(pending);
    savePending();
    Q_EMIT changed();
}

// Never reports failure separately: local and network problems come back as an object with an
// "error" text, the same field payLink() reads from a backend reply. The HTTP status code is not
// examined, only whether there was one.
QCoro::Task<QJsonObject> StripeConnect::call(QJsonObject body)
{
    std::optional<QNetworkRequest> request =
        SupabaseManager::makeBareRequest(u"/functions/v1/stripe-connect"_s);
    QJsonObject failure;
    if (!request) {
        failure.insert(u"error"_s, u"Bad function URL."_s);
        co_return failure;
    }
    const std::optional<QString> token = SupabaseManager::accessToken();
    if (!token || token->isEmpty()) {
        failure.insert(u"error"_s, u"Please sign in again to use payments."_s);
        co_return failure;
    }
    request->setRawHeader("Content-Type", "application/json");
    request->setRawHeader("Authorization", "Bearer " + token->toUtf8());
    request->setRawHeader("apikey", SupabaseManager::apiKey().toUtf8());
    const SupabaseManager::HttpReply reply = co_await SupabaseManager::send(
        *request, "POST", QJsonDocument(body).toJson(QJsonDocument::Compact));
    if (!reply.hasStatus()) {
        failure.insert(u"error"_s, reply.errorText.isEmpty() ? u"The network connection was lost."_s
                                                             : reply.errorText);
        co_return failure;
    }
    const QJsonDocument document = QJsonDocument::fromJson(reply.body);
    // A body that is not a JSON object becomes an empty one. payLink() then finds neither "url"
    // nor "error" and falls back to "Couldn't reach Stripe."
    co_return document.isObject() ? document.object() : QJsonObject();
}

QCoro::Task<std::optional<QString>> StripeConnect::payLink(QUuid invoiceId, double amount,
                                                           QString description, int invoiceNumber)
{
    if (!hasAccount()) {
        m_errorMessage = u"Connect Stripe first (Settings)."_s;
        Q_EMIT changed();
        co_return std::nullopt;
    }
    QPointer<StripeConnect> self(this);
    const quint64 generation = m_generation;
    m_working = true;
    m_errorMessage.reset();
    Q_EMIT changed();
    // Built before the wait: GCC 12 mishandles a braced list that spans a co_await.
    QJsonObject body;
    body.insert(u"action"_s, u"pay-link"_s);
    body.insert(u"accountId"_s, *m_accountId);
    body.insert(u"amount"_s, amount);
    body.insert(u"currency"_s, u"gbp"_s);
    body.insert(u"description"_s, description);
    body.insert(u"invoiceNumber"_s, QString::number(invoiceNumber));
    const QJsonObject reply = co_await call(std::move(body));
    // `self` must be tested first, since m_generation cannot be read from a destroyed object.
    // m_working is left alone here because disconnect() has already cleared it.
    if (!self || m_generation != generation)
        co_return std::nullopt;
    m_working = false;
    const QJsonValue url = reply.value(u"url");
    if (url.isString()) {
        const QJsonValue id = reply.value(u"id");
        if (id.isString()) {
            // Copied after the wait, so entries added or removed meanwhile are respected. A second
            // link for the same invoice replaces the earlier session id.
            QHash<QString, QString> pending = m_pending;
            pending.insert(invoiceKey(invoiceId), id.toString());
            setPending(std::move(pending));
        } else {
            // setPending() emits changed() in the other branch; without an id this emit is what
            // announces that m_working has ended.
            Q_EMIT changed();
        }
        co_return url.toString();
    }
    const QJsonValue error = reply.value(u"error");
    m_errorMessage =
        error.isString() ? QString(u"Stripe: "_s + error.toString()) : u"Couldn't reach Stripe."_s;
    Q_EMIT changed();
    co_return std::nullopt;
}

QCoro::Task<bool> StripeConnect::isPaid(QUuid invoiceId)
{
    if (!hasAccount())
        co_return false;
    const QString key = invoiceKey(invoiceId);
    const auto found = m_pending.constFind(key);
    if (found == m_pending.constEnd())
        co_return false;
    QPointer<StripeConnect> self(this);
    const quint64 generation = m_generation;
    QJsonObject body;
    body.insert(u"action"_s, u"session-status"_s);
    body.insert(u"accountId"_s, *m_accountId);
    // The iterator is used for the last time here, before the wait, because a change to m_pending
    // during it could invalidate it. `key` is a separate copy and stays usable.
    body.insert(u"sessionId"_s, found.value());
    const QJsonObject reply = co_await call(std::move(body));
    if (!self || m_generation != generation)
        co_return false;
    // A missing field compares unequal too, so an error reply counts as not paid and the entry
    // stays for a later check.
    if (reply.value(u"paymentStatus") != QJsonValue(u"paid"_s))
        co_return false;
    QHash<QString, QString> pending = m_pending;
    pending.remove(key);
    setPending(std::move(pending));
    co_return true;
}

QCoro::Task<QList<QUuid>> StripeConnect::sweepPaid()
{
    QPointer<StripeConnect> self(this);
    const quint64 generation = m_generation;
    // A snapshot, because isPaid() removes entries from m_pending while this loop runs.
    const QStringList keys = m_pending.keys();
    QList<QUuid> paid;
    for (const QString& key : keys) {
        const QUuid id = QUuid::fromString(key);
        // 36 is the length of 32 hex digits and 4 hyphens, so a braced id of 38 is skipped
        // although QUuid can parse it.
        const bool wellFormed = !id.isNull() && key.size() == 36;
        if (wellFormed) {
            const bool done = co_await isPaid(id);
            if (!self)
                co_return {};
            if (done && m_generation == generation)
                paid.append(id);
        }
        // After a disconnect the whole result is dropped, even ids already found paid, since they
        // belong to the former account.
        if (m_generation != generation)
            co_return {};
    }
    co_return paid;
}

void StripeConnect::disconnect()
{
    // Raised first, so requests still waiting see a different number and leave the new state
    // untouched.
    ++m_generation;
    m_accountId.reset();
    m_chargesEnabled = false;
    m_pending.clear();
    savePending();
    m_working = false;
    m_errorMessage.reset();
    KeychainHelper::deleteProtected(QString::fromUtf16(accountKey));
    // savePending() has just written an empty object under this key; removing it leaves no entry
    // at all for the next start.
    m_preferences.remove(QString::fromUtf16(pendingKey));
    Q_EMIT changed();
}
