#pragma once

#include "models/Date.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <variant>

class WrenCalendar;

namespace WrenService {

// An invoice's due term as the assistant wrote it; absent means no terms were given.
class InvoiceDueInstruction
{
public:
    enum class Kind
    {
        specificDate,
        onReceipt,
        days15,
        days30,
        days60,
    };

    static InvoiceDueInstruction specificDate(Date date) { return {Kind::specificDate, date}; }
    static InvoiceDueInstruction onReceipt() { return {Kind::onReceipt, {}}; }
    static InvoiceDueInstruction days15() { return {Kind::days15, {}}; }
    static InvoiceDueInstruction days30() { return {Kind::days30, {}}; }
    static InvoiceDueInstruction days60() { return {Kind::days60, {}}; }

    Kind kind() const { return m_kind; }
    // The due instant of a specificDate; absent for the other kinds.
    std::optional<Date> date() const
    {
        return m_kind == Kind::specificDate ? std::optional<Date>(m_date) : std::nullopt;
    }

    bool operator==(const InvoiceDueInstruction& other) const
    {
        return m_kind == other.m_kind && date() == other.date();
    }

private:
    InvoiceDueInstruction(Kind kind, Date date)
        : m_kind(kind)
        , m_date(date)
    {}

    Kind m_kind;
    Date m_date;
};

// One thing the assistant asks the application to do. The alternatives of payload are in
// dispatch order, so kind() is the payload's index; a runner switches on kind() and reads the
// payload with as<T>() or std::get.
//
// Dates are starts of days and times are instants on the day of parsing whose clock time
// counts (WrenPhrases.h). Fragments, identifiers and the names of the delete and rename
// actions are search texts for the runner; they are never empty.
struct WrenAction
{
    struct CreateTask
    {
        QString title;
        std::optional<Date> date;
        std::optional<Date> time;
        std::optional<QString> project;
        bool operator==(const CreateTask&) const = default;
    };
    struct CreateDocument
    {
        QString title;
        QString content;
        // Free text; "doc", "brief" and "proposal" are what the instructions name.
        QString type;
        bool operator==(const CreateDocument&) const = default;
    };
    struct UpdateDocument
    {
        QString titleFragment;
        QString content;
        bool operator==(const UpdateDocument&) const = default;
    };
    // Another reading of an invoice command whose client's name may run on over a number
    // ("Studio 54 for the logo"): that longer client, and the amount and line after it.
    struct LongerClient
    {
        QString client;
        std::optional<double> amount; // none: the words left no amount
        std::optional<QString> description;
        bool operator==(const LongerClient&) const = default;
    };
    struct CreateInvoice
    {
        QString client;
        // In the user's currency; always finite and greater than 0.
        double amount = 0.0;
        std::optional<QString> description;
        std::optional<InvoiceDueInstruction> due;
        // The offline reader's longer readings, shortest first: the longest whose client a
        // saved client is named stands instead.
        QList<LongerClient> longerClients = {};
        bool operator==(const CreateInvoice&) const = default;
    };
    struct CreateClient
    {
        QString name;
        std::optional<QString> email;
        std::optional<QString> notes;
        bool operator==(const CreateClient&) const = default;
    };
    struct CreateProject
    {
        QString name;
        std::optional<QString> client;
        bool operator==(const CreateProject&) const = default;
    };
    struct CompleteTask
    {
        QString titleFragment;
        // The offline reader's note that the words may be no name ("the new task"): they name
        // a record only as its exact name; otherwise these words are looked up instead, or,
        // when they are empty, the user is asked which record is meant.
        std::optional<QString> otherwise = std::nullopt;
        bool operator==(const CompleteTask&) const = default;
    };
    struct UncompleteTask
    {
        QString titleFragment;
        bool operator==(const UncompleteTask&) const = default;
    };
    struct MarkInvoicePaid
    {
        QString identifier;
        bool operator==(const MarkInvoicePaid&) const = default;
    };
    struct MarkInvoiceSent
    {
        QString identifier;
        bool operator==(const MarkInvoiceSent&) const = default;
    };
    struct UpdateTask
    {
        QString titleFragment;
        std::optional<Date> newDate;
        std::optional<Date> newTime;
        // The offline reader's note that the words may be no name ("the new task"): they name
        // a record only as its exact name; otherwise these words are looked up instead, or,
        // when they are empty, the user is asked which record is meant.
        std::optional<QString> otherwise = std::nullopt;
        bool operator==(const UpdateTask&) const = default;
    };
    struct DeleteTask
    {
        QString titleFragment;
        // The offline reader's note that the words may be no name ("the new task"): they name
        // a record only as its exact name; otherwise these words are looked up instead, or,
        // when they are empty, the user is asked which record is meant.
        std::optional<QString> otherwise = std::nullopt;
        bool operator==(const DeleteTask&) const = default;
    };
    struct DeleteProject
    {
        QString name;
        // The offline reader's note that the words may be no name ("the new task"): they name
        // a record only as its exact name; otherwise these words are looked up instead, or,
        // when they are empty, the user is asked which record is meant.
        std::optional<QString> otherwise = std::nullopt;
        bool operator==(const DeleteProject&) const = default;
    };
    struct UpdateClient
    {
        QString nameOrId;
        std::optional<QString> newEmail;
        std::optional<QString> newNotes;
        std::optional<QString> newContact;
        bool operator==(const UpdateClient&) const = default;
    };
    struct DeleteClient
    {
        QString name;
        bool operator==(const DeleteClient&) const = default;
    };
    struct UpdateInvoice
    {
        QString identifier;
        // Finite and not negative when present.
        std::optional<double> newAmount;
        std::optional<QString> newDescription;
        std::optional<Date> newDueDate;
        bool operator==(const UpdateInvoice&) const = default;
    };
    struct DeleteInvoice
    {
        QString identifier;
        bool operator==(const DeleteInvoice&) const = default;
    };
    struct DeleteDocument
    {
        QString titleFragment;
        bool operator==(const DeleteDocument&) const = default;
    };
    struct UpdateProject
    {
        QString oldName;
        QString newName;
        bool operator==(const UpdateProject&) const = default;
    };
    struct LinkTaskToClient
    {
        QString taskTitleFragment;
        QString clientName;
        bool operator==(const LinkTaskToClient&) const = default;
    };

    enum class Kind
    {
        createTask,
        createDocument,
        updateDocument,
        createInvoice,
        createClient,
        createProject,
        completeTask,
        uncompleteTask,
        markInvoicePaid,
        markInvoiceSent,
        updateTask,
        deleteTask,
        deleteProject,
        updateClient,
        deleteClient,
        updateInvoice,
        deleteInvoice,
        deleteDocument,
        updateProject,
        linkTaskToClient,
    };

    using Payload =
        std::variant<CreateTask, CreateDocument, UpdateDocument, CreateInvoice, CreateClient,
                     CreateProject, CompleteTask, UncompleteTask, MarkInvoicePaid, MarkInvoiceSent,
                     UpdateTask, DeleteTask, DeleteProject, UpdateClient, DeleteClient,
                     UpdateInvoice, DeleteInvoice, DeleteDocument, UpdateProject, LinkTaskToClient>;

    Payload payload;

    Kind kind() const { return static_cast<Kind>(payload.index()); }

    template <typename T>
    const T* as() const
    {
        return std::get_if<T>(&payload);
    }

    // Creating a task, a document or an invoice: the actions that make a result card.
    bool isCreation() const;

    bool operator==(const WrenAction&) const = default;
};

// A tag or function call of a reply that makes no action: an unknown kind, a malformed or
// incomplete one, a value given but unreadable. It changes nothing and the user is told.
struct WrenRefusal
{
    enum class Reason
    {
        notUnderstood,
        // A date, time or due term was given and does not read; text holds it.
        unreadableDate,
        // A document update came without a body.
        missingBody,
        // An amount was given and does not read as one in the user's currency; text holds it.
        unreadableAmount,
        // A tag or call that repeats text sent with the request (the user's records, memory,
        // earlier turns or words): quoted data, never an instruction.
        quoted,
        // Something shaped nearly as a tag (a space after the bracket, a kind in pieces, a tag
        // inside a tag): it acts nothing and its text is not shown.
        malformed,
    };
    Reason reason = Reason::notUnderstood;
    QString text;
    bool operator==(const WrenRefusal&) const = default;
};

// What a reply parser returns: the text to show, the actions in the order produced, and what
// it could not read.
struct WrenResponse
{
    QString message;
    QList<WrenAction> actions;
    QList<WrenRefusal> refusals;
};

// What a reply is read against besides the calendar.
struct ReplyContext
{
    // The user's currency sign: an amount carries it or none.
    QString currencySymbol = QStringLiteral("\u00A3");
    // The texts that went with the request from the user's records and words (not the
    // instructions): a tag or call that repeats one of them is quoted data.
    QStringList sentData;
    // The user's own words of this turn: a tag that repeats sent data still acts when they ask
    // for that action on that record.
    QString userText;
};

// A reply whose whole text (white space and line breaks around it aside) is one JSON
// function-call object; absent for any other reply, which then goes to the tag parser.
std::optional<WrenResponse> parseJSONFunctionCalls(const QString& reply,
                                                   const WrenCalendar& calendar,
                                                   const ReplyContext& context = {});

// An amount as the assistant writes it, after the caller has removed what it removes: digits
// with at most two decimals after a point, the whole text (no sign, exponent, leading point,
// blanks, symbols or letters). Absent when the text is not such a number; the value may be
// infinite when the number overflows.
std::optional<double> parseAmountNumber(QStringView text);

// An amount as written, the one reading of tags, calls and the offline reader's words: the
// user's currency sign or none (blanks may follow it), then a number whose "," stands only
// between groups of three digits before the point ("1,250", "12,500.50"), the first not opening
// with zero. Absent for a decimal comma ("12,50", "1.000,50", "0,250"), any other comma, another
// currency's sign, a sign, an exponent, a leading point, a third decimal, letters or blanks round
// it; the value may be infinite or zero, for the caller to judge.
std::optional<double> parseAmount(QStringView text, QStringView currencySymbol);

// The texts sent with a request, in the form a reply's tag or call is compared in: the inert
// form data is sent in, letter case and blanks aside.
class QuotedData
{
public:
    explicit QuotedData(const QStringList& sentData);
    // Whether text, a tag or a call as the reply wrote it, repeats a part of a sent text.
    bool contains(QStringView text) const;

private:
    QStringList m_forms;
    // Whether any sent text holds a tag's opening ("(delete_task:"), by opening: most tags
    // need no search of the whole data.
    mutable QHash<QString, bool> m_openings;
};

// Whether the user's own words ask for a tag's kind of action ("CREATE_TASK") on the record its
// first field names: a verb of that kind and the name, both as whole words, outside any tag
// syntax the words hold (a tag the user pasted is data, as anywhere else).
bool userAsks(QStringView tagKind, QStringView target, const QString& userText);

// A date, time or due text that was given (not absent, not blank) and read as nothing.
template <typename T>
bool givenButUnread(const std::optional<QString>& text, const std::optional<T>& read)
{
    return text && !text->trimmed().isEmpty() && !read;
}

} // namespace WrenService
