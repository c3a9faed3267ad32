#pragma once

#include "hmrc/HMRCRecords.h"
#include "hmrc/HMRCTransport.h"
#include "hmrc/MTDPeriodicUpdate.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

// The app's client of HMRC's Making Tax Digital APIs for Income Tax. It keeps the OAuth tokens
// and the National Insurance number in the Keychain, sends every HMRC request through the
// backend function and publishes its state as fields the HMRC views read; changed() follows
// every change of a field. One instance lives for the process (the shell's); the operations
// compare a generation number after every wait, so a reply that lands after a disconnect or a
// new National Insurance number changes nothing.
class HMRCConnection final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HMRCConnection)

public:
    struct Settings
    {
        // "production" selects HMRC's production services; anything else the sandbox.
        QString environment = QStringLiteral("sandbox");
        QString productionAuthBaseURL = QStringLiteral("https://www.tax.service.gov.uk");
        QString sandboxAuthBaseURL = QStringLiteral("https://test-www.tax.service.gov.uk");
        QString clientID;
        QString redirectURI;
    };
    using FraudHeaderSource = std::function<QJsonObject()>;

    static constexpr QStringView accessTokenKey = u"hmrc_access_token";
    static constexpr QStringView refreshTokenKey = u"hmrc_refresh_token";
    static constexpr QStringView ninoKey = u"hmrc_nino";

    // Reads the tokens and the number from the Keychain.
    HMRCConnection(Settings settings, HMRCTransport& transport, FraudHeaderSource fraudHeaders,
                   QObject* parent = nullptr);
    ~HMRCConnection() override;

    const Settings& settings() const { return m_settings; }
    QString environment() const { return m_settings.environment; }
    bool isProduction() const { return m_settings.environment == u"production"; }

    std::optional<QString> accessToken() const { return m_accessToken; }
    std::optional<QString> refreshToken() const { return m_refreshToken; }
    bool isConnected() const { return m_accessToken && !m_accessToken->isEmpty(); }
    quint64 connectionGeneration() const { return m_generation; }
    bool connecting() const { return m_connecting; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    std::optional<QString> testResult() const { return m_testResult; }
    QString nino() const { return m_nino; }
    std::optional<QString> businessId() const { return m_businessId; }
    std::optional<QString> finalCalcId() const { return m_finalCalcId; }
    // The tax year the final calculation was made for.
    std::optional<int> finalCalcYear() const { return m_finalCalcYear; }
    bool working() const { return m_working; }
    std::optional<QString> actionResult() const { return m_actionResult; }
    std::optional<QString> accountingType() const { return m_accountingType; }
    std::optional<QString> quarterlyPeriodType() const { return m_quarterlyPeriodType; }
    int seBusinessCount() const { return m_seBusinessCount; }
    const QList<HMRCObligation>& obligations() const { return m_obligations; }
    std::optional<int> obligationsYear() const { return m_obligationsYear; }
    std::optional<QString> obligationsError() const { return m_obligationsError; }
    const std::optional<HMRCCalculationSummary>& calculation() const { return m_calculation; }
    std::optional<int> calculationCount() const { return m_calculationCount; }
    bool calcWorking() const { return m_calcWorking; }
    std::optional<QString> calcError() const { return m_calcError; }

    // The number as typed; saved on every assignment, and a new one forgets the business.
    void setNino(const QString& nino);
    // The connect row's own messages.
    void setErrorMessage(const std::optional<QString>& message);

    // Forgets everything here and in the Keychain; nothing is revoked at HMRC.
    void disconnect();

    std::optional<QUrl> authURL(const QString& state) const;
    QCoro::Task<> exchange(QString code, quint64 expectedGeneration);

    QCoro::Task<> testConnection();
    QCoro::Task<> validateHeaders();

    QCoro::Task<> fetchBusinesses();
    QCoro::Task<> fetchObligations(int taxYearStart);
    QCoro::Task<> submit(MTDPeriodicUpdate update);

    QCoro::Task<> refreshCalculation(int taxYearStart);
    QCoro::Task<> triggerFinalCalculation(int taxYearStart);
    QCoro::Task<> submitFinalDeclaration(int taxYearStart);

    // The HMRC error reply as one sentence, ending "  (HMRC <status> · <code>)".
    static QString hmrcError(const QJsonObject& reply, const QString& doing);
    static QString headerValidationSummary(const QJsonValue& body);
    // HMRC's status in a reply object, when it is a whole number; 2xx or not.
    static std::optional<int> replyStatus(const QJsonObject& reply);
    static bool is2xx(const QJsonObject& reply);
    // Two decimals in the user's locale.
    static QString money(double amount);
    // 2025 gives "2025-26".
    static QString hmrcTaxYear(int startYear);
    static std::optional<int> taxYearStart(const QString& isoDate);
    // Two letters, six digits, one letter, ASCII only, nothing around them.
    static bool validNino(const QString& nino);
    // An id from a reply, safe as one path segment.
    static QString pathSegment(const QString& id);

    // Tests: the wait between polls of a calculation that is not ready.
    void setRetryDelay(std::chrono::milliseconds delay) { m_retryDelay = delay; }

Q_SIGNALS:
    void changed();

private:
    class Run;

    QCoro::Task<HMRCCallResult> apiRequest(QString method, QString path, QString accept,
                                           std::optional<QJsonObject> body = std::nullopt);
    // The data of a 2xx reply to a GET, while the connection is still in `generation`.
    QCoro::Task<std::optional<QJsonObject>> readData(QString path, QString accept,
                                                     quint64 generation);
    QCoro::Task<bool> refreshAccessToken();
    QCoro::Task<> fetchBusinessDetail(QString businessId, quint64 generation);
    QCoro::Task<> confirmSubmission(QString businessId, QString taxYear, quint64 generation);
    // A call of the backend function: its action and this machine's fraud-prevention headers.
    QJsonObject functionCall(const QString& action) const;
    QJsonObject requestObject(const QString& method, const QString& path, const QString& accept,
                              const std::optional<QJsonObject>& body) const;

    // Whether a request can go now; if not, `message` says why. Requests about the user's own
    // records need a well-formed number too.
    bool checkConnected(std::optional<QString>& message);
    bool checkReady(std::optional<QString>& message);
    static bool succeeded(const HMRCCallResult& result);
    // The data object of a 2xx reply.
    static std::optional<QJsonObject> successData(const HMRCCallResult& result);
    // A call that did not succeed, as one sentence: the transport's or HMRC's.
    static QString failureText(const HMRCCallResult& result, const QString& doing);

    // Each run that raises a busy flag holds it under a ticket; a run whose reply is dropped
    // lowers the flag only while no later run holds it.
    quint64 hold(bool& flag, quint64& holder);
    void dropped(bool& flag, quint64 holder, quint64 ticket);
    void raiseGeneration();
    void clearBusiness();

    template <typename T>
    void assign(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        Q_EMIT changed();
    }

    Settings m_settings;
    HMRCTransport& m_transport;
    FraudHeaderSource m_fraudHeaders;

    std::optional<QString> m_accessToken;
    std::optional<QString> m_refreshToken;
    quint64 m_generation = 0;
    bool m_connecting = false;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_testResult;
    QString m_nino;
    std::optional<QString> m_businessId;
    std::optional<QString> m_finalCalcId;
    std::optional<int> m_finalCalcYear;
    bool m_working = false;
    std::optional<QString> m_actionResult;
    std::optional<QString> m_accountingType;
    std::optional<QString> m_quarterlyPeriodType;
    int m_seBusinessCount = 0;
    QList<HMRCObligation> m_obligations;
    std::optional<int> m_obligationsYear;
    std::optional<QString> m_obligationsError;
    std::optional<HMRCCalculationSummary> m_calculation;
    std::optional<int> m_calculationCount;
    bool m_calcWorking = false;
    std::optional<QString> m_calcError;

    quint64 m_tickets = 0;
    quint64 m_connectingHolder = 0;
    quint64 m_workingHolder = 0;
    quint64 m_calcHolder = 0;
    // A quarterly update or final declaration on its way: a second one is not sent. Held
    // under its own ticket, since the runs nested in a submission take the busy flag's.
    bool m_sending = false;
    quint64 m_sendingHolder = 0;
    std::chrono::milliseconds m_retryDelay{1200};
};
