#pragma once

#include "models/MoneyRecords.h"
#include "stores/BankFeedStore.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class AuthStore;
class Clock;
class ExpenseStore;
class InvoiceStore;
class SettingsStore;

// One row of the inbox list: a pending line, the caught-up line, the "Reconciled" caption or a
// handled line, with the texts it shows.
struct InboxRow
{
    enum class Kind
    {
        pending,
        caughtUp,
        handledHeader,
        handled,
    };

    QUuid id;
    Kind kind = Kind::pending;
    BankTransaction line;
    QString title;
    QString dateCaption;
    QString amountText;
    // Handled rows: the server's outcome, or "Reconciled". Header rows: their caption.
    QString caption;
    std::optional<Expense::ExpenseCategory> guess;
    // A reconcile or undo of this line is on its way.
    bool busy = false;

    bool isLine() const { return kind == Kind::pending || kind == Kind::handled; }
    friend bool operator==(const InboxRow&, const InboxRow&) = default;
};

// What the reconcile inbox shows and does, over the bank store and the invoice, expense and
// settings stores. Each action calls the store's procedure first; the invoice or expense store
// follows only when the server acted.
class ReconcileInboxModel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReconcileInboxModel)

public:
    enum class State
    {
        loading,
        empty,
        list,
    };

    ReconcileInboxModel(BankFeedStore& feed, InvoiceStore& invoices, ExpenseStore& expenses,
                        SettingsStore& settings, AuthStore& auth, const Clock& clock,
                        QObject* parent = nullptr);
    ~ReconcileInboxModel() override;

    BankFeedStore& feed() const { return m_feed; }

    State state() const;
    QString headerTitle() const;
    // The last import's summary, else the span the lines cover; empty with no lines.
    QString headerCaption() const;
    std::optional<QString> coverage() const;
    std::optional<QString> errorText() const { return m_feed.errorMessage(); }
    std::optional<QString> progressText() const;
    QList<InboxRow> rows() const;

    // Where one line stands in rows(): its row, its index there, and the rows around the lines
    // that depend on the counts (the caught-up row, the "Reconciled" caption).
    struct LinePlace
    {
        InboxRow row;
        int index = -1;
        bool caughtUp = false;
        std::optional<InboxRow> handledHeader;
        // The caption's index in rows(), where it shows.
        int headerIndex = -1;
    };
    // Found without making every row: one line's action moves only that line among years of
    // them. None when the store holds no such line.
    std::optional<LinePlace> linePlace(const QUuid& id) const;
    // The row shown when no line waits, and the caption over the handled lines.
    static InboxRow caughtUpRow();
    static InboxRow handledHeaderRow(int handled);

    // The invoices a money-in line may be matched to: the unpaid ones of its amount, then the
    // paid ones it may be the bank record of (paidMatches), each newest first.
    QList<Invoice> matchingInvoices(const BankTransaction& line) const;
    // Unpaid invoices whose total lies within a penny of the amount, newest first.
    static QList<Invoice> matchingInvoices(const QList<Invoice>& invoices, double amount);
    // Paid invoices of the line's amount that no line in tied records yet, however long ago
    // they were marked paid: those whose number the line's text names; naming none, those of
    // the clients it names; naming no client either, all of them; newest first.
    static QList<Invoice> paidMatches(const QList<Invoice>& invoices, const BankTransaction& line,
                                      const QSet<QUuid>& tied);
    // The paid invoice a line booked otherwise may really be the payment of: the first of
    // paidMatches, asked about before the line is booked as income or an expense.
    std::optional<Invoice> paidInvoiceFor(const BankTransaction& line) const;
    // A match entry; a paid invoice's says so, with its paid day.
    QString invoiceEntry(const Invoice& invoice) const;
    QString amountText(const BankTransaction& line) const;
    // Whole pounds with grouping, rounded half to even.
    static QString whole(double value, const QLocale& locale = QLocale());
    static QString categoryText(Expense::ExpenseCategory category);
    static QString categorySymbol(Expense::ExpenseCategory category);

    // Each showing of the inbox: point the store at the current user and reload.
    QCoro::Task<> appear();
    QCoro::Task<> matchInvoice(BankTransaction line, QUuid invoiceId);
    QCoro::Task<> bookOtherIncome(BankTransaction line);
    QCoro::Task<> ignore(BankTransaction line);
    QCoro::Task<> categorise(Expense::ExpenseCategory category, BankTransaction line);
    QCoro::Task<> undo(BankTransaction line);
    // Reads the chosen file (UTF-8, else Latin-1) and imports it.
    QCoro::Task<> importFile(QString path);
    void fileOpenFailed(const QString& reason);

Q_SIGNALS:
    // Anything of what the inbox shows may have changed.
    void changed();
    // Only this line's row (and the counts) changed: the store's lineChanged().
    void lineChanged(const QUuid& id);

private:
    // The invoices a reconciled line is tied to.
    QSet<QUuid> tiedInvoices() const;
    InboxRow lineRow(const BankTransaction& line, InboxRow::Kind kind) const;
    // The row last made for a line, or a new one where the line, its group or its busy state
    // changed.
    InboxRow cachedLineRow(const BankTransaction& line, InboxRow::Kind kind) const;
    // Lets the row cache go when the currency, locale or day its texts were made for changed.
    void checkRowCache() const;

    BankFeedStore& m_feed;
    InvoiceStore& m_invoices;
    ExpenseStore& m_expenses;
    SettingsStore& m_settings;
    AuthStore& m_auth;
    const Clock& m_clock;
    // Each line's row as rows() last made it: a change of one line among years of them makes
    // only that line's row again (its guess and texts cost a frame over all the lines). Kept
    // for one currency, locale and day, as the rows' texts depend on them.
    mutable QHash<QUuid, InboxRow> m_rowCache;
    mutable QString m_rowCacheCurrency;
    mutable QString m_rowCacheLocale;
    mutable QDate m_rowCacheDay;
};
