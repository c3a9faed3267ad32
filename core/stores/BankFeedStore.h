#pragma once

#include "models/Clock.h"
#include "models/Date.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimeZone>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <optional>

struct BankTransactionRow;
struct Invoice;
struct MoneyStatementLine;

// One imported statement line, as the backend holds it.
struct BankTransaction
{
    enum class Status
    {
        pending,
        reconciled,
        ignored,
    };

    QUuid id;
    // The dedupe key of the statement reader.
    std::optional<QString> providerID;
    // The statement day, at the start of that day.
    Date date;
    QString descriptionText;
    std::optional<QString> merchant;
    // Positive is money in, negative money out.
    double amount = 0.0;
    Status status = Status::pending;
    std::optional<QString> outcome;
    std::optional<QUuid> expenseID;
    std::optional<QUuid> invoiceID;
    std::optional<QString> incomeKind;
    std::optional<QString> invoicePreviousStatus;
    std::optional<Date> invoicePreviousPaidAt;

    bool isMoneyIn() const { return amount >= 0; }

    friend bool operator==(const BankTransaction&, const BankTransaction&) = default;
};

// The lines as the money figures read them. A payment whose invoice is no longer among
// `invoices` (deleted on another screen, by the assistant or on another computer) is money
// received all the same: it counts as the turnover it paid, never through the invoice gone.
QList<MoneyStatementLine> moneyStatementLines(const QList<BankTransaction>& transactions,
                                              const QList<Invoice>& invoices);

// The signed-in user's imported statement lines. They live only in memory and in the table
// "bank_transactions": nothing is written locally, and the list changes only by a reload after
// the server has acted. Operations the user waits for are sent once and never queued.
class BankFeedStore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BankFeedStore)

public:
    static constexpr const char16_t* table = u"bank_transactions";
    // Lines per insert request: one request a line would crawl, one for a whole long file
    // would outgrow what the backend takes in one body.
    static constexpr int insertBatchSize = 1000;
    // Statements longer than this (in characters) are read off the main thread.
    static constexpr qsizetype offThreadParseSize = 256 * 1024;

    struct Progress
    {
        int saved = 0;
        int total = 0;
    };

    explicit BankFeedStore(const Clock& clock = Clock::system(),
                           const QTimeZone& zone = QTimeZone::systemTimeZone(),
                           QObject* parent = nullptr);
    ~BankFeedStore() override;

    const QList<BankTransaction>& transactions() const { return m_transactions; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    const std::optional<QString>& lastImportSummary() const { return m_lastImportSummary; }
    const std::optional<QUuid>& userId() const { return m_userId; }
    // A whole read of this user's lines is in hand (possibly with no lines). A failed read
    // leaves it as it was: lines that could not be read are never taken as none.
    bool loaded() const { return m_loaded; }
    // The last read failed; the lines in hand (none before a first read) may be missing some.
    bool loadFailed() const { return m_loadFailed; }
    // Reads again after a failed read (the network came back); nothing otherwise.
    void retryFailedLoad();
    // While an import is sending its lines: how many of the parsed lines have gone.
    const std::optional<Progress>& importProgress() const { return m_progress; }
    // A reconcile or undo of this line is on its way.
    bool isBusy(const QUuid& id) const { return m_busy.contains(id); }

    // Newest statement day first; lines of one day keep the backend's order.
    QList<BankTransaction> pending() const;
    QList<BankTransaction> handled() const;
    int pendingCount() const;

    // Points the store at a user; a different one empties it.
    void configure(const std::optional<QUuid>& userId);
    // An import that failed before the store saw its text (a file that cannot be read): the
    // message replaces the last import's outcome, as a failed importCSV() does.
    void setErrorMessage(const QString& message);

    QCoro::Task<> loadFromCloud();
    QCoro::Task<> importCSV(QString text);
    // True once the server has acted (and the list was reloaded). A second call for a line
    // whose call is still on its way is refused at once, so a double click acts once.
    QCoro::Task<bool> reconcile(QUuid id, QString action, std::optional<QString> category,
                                std::optional<QUuid> invoiceID);
    QCoro::Task<bool> undoReconciliation(QUuid id);

    // The day form of the table's date columns.
    static QString dayText(Date date, const QTimeZone& zone);
    static std::optional<Date> dayFromText(QStringView text, const QTimeZone& zone);
    // A table row as a line; an unreadable day gives `now`.
    static BankTransaction fromRow(const BankTransactionRow& row, Date now, const QTimeZone& zone);

    static QString loadFailedText();
    static QString saveFailedText();
    static QString signInText();
    static QString reconcileFailedText();
    static QString undoFailedText();
    static QString summaryText(int newCount, int skippedCount);

Q_SIGNALS:
    // The list, a message or the import's progress changed: anything lineChanged() does not say.
    void changed();
    // One line changed (its fields or its busy mark), and with it only the counts; every other
    // line is as it was. Years of lines are not looked at again for one line's action.
    void lineChanged(const QUuid& id);

private:
    // Loads and reports whether the load succeeded; dropped when the user changed meanwhile.
    QCoro::Task<bool> reload();
    // Reads one line again after the server acted on it alone; the whole list where that
    // line cannot be read.
    QCoro::Task<bool> reloadLine(QUuid id);
    QCoro::Task<bool> runProcedure(QUuid id, QString function, QByteArray body,
                                   QString failureText);
    void setProgress(std::optional<Progress> progress);

    const Clock& m_clock;
    QTimeZone m_zone;
    QList<BankTransaction> m_transactions;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_lastImportSummary;
    std::optional<QUuid> m_userId;
    bool m_loaded = false;
    bool m_loadFailed = false;
    bool m_reloading = false;
    std::optional<Progress> m_progress;
    QSet<QUuid> m_busy;
    // Raised on each change of user, so late replies for the one before are dropped.
    quint64 m_generation = 0;
};
