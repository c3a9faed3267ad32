#pragma once

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

class Preferences;

// Payment links through the backend function "stripe-connect": asks for a payment page for
// an invoice, remembers which invoices wait for such a payment, and asks whether one was paid.
// Every failure ends as a value; replies that arrive after a disconnect are dropped by the
// generation number.
class StripeConnect final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StripeConnect)

public:
    static constexpr const char16_t* accountKey = u"stripe_account_id";
    static constexpr const char16_t* pendingKey = u"stripe_pending_sessions";

    // Reads the account id from the Keychain and the pending sessions from the preferences.
    explicit StripeConnect(Preferences& preferences, QObject* parent = nullptr);
    ~StripeConnect() override;

    std::optional<QString> accountId() const { return m_accountId; }
    bool hasAccount() const { return m_accountId && !m_accountId->isEmpty(); }
    quint64 connectionGeneration() const { return m_generation; }
    bool chargesEnabled() const { return m_chargesEnabled; }
    bool working() const { return m_working; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    // Invoice id (upper-case UUID text) to the payment id the backend gave.
    const QHash<QString, QString>& pendingSessions() const { return m_pending; }

    // A new payment page for the invoice; its address, or none (the reason in errorMessage).
    QCoro::Task<std::optional<QString>> payLink(QUuid invoiceId, double amount, QString description,
                                                int invoiceNumber);
    // True only when the invoice's remembered payment is complete; then it is forgotten.
    QCoro::Task<bool> isPaid(QUuid invoiceId);
    // Every remembered invoice asked about, one after another; the ids found paid.
    QCoro::Task<QList<QUuid>> sweepPaid();
    // Forgets the account and everything pending, here, in the Keychain and the preferences.
    void disconnect();

    static QString invoiceKey(const QUuid& id);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<QJsonObject> call(QJsonObject body);
    void setPending(QHash<QString, QString> pending);
    void savePending();

    Preferences& m_preferences;
    std::optional<QString> m_accountId;
    quint64 m_generation = 0;
    bool m_chargesEnabled = false;
    bool m_working = false;
    std::optional<QString> m_errorMessage;
    QHash<QString, QString> m_pending;
};
