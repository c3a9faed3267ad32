/*
 * Plays the part of a payment provider using two tables in the server's own database. handle()
 * turns away a wrong method, an anonymous caller and a malformed body before it picks an action,
 * and logs the answer on its way out. connect-account has to come first, since pay-link stores a
 * session only under an account row of the same user. That session starts as 'unpaid', pay() flips
 * it to 'paid', and session-status reads it back. Both entry points create the tables before their
 * first query, so either may be the first to run.
 */
#include "StripeConnectFunction.h"

#include "LogText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace StripeConnectFunction {

namespace {

constexpr double maxAmount = 999999.99;
// Compared with QString::size(), which counts UTF-16 units, so a character outside the basic plane
// counts as two.
constexpr qsizetype maxDescription = 500;

// Cheap to repeat on each request, as existing tables are left alone. For the same reason a column
// added here does not reach a database that already has the table.
bool ensureTables(Database& db)
{
    static const char* sql =
        "CREATE TABLE IF NOT EXISTS stripe_accounts (account_id TEXT PRIMARY KEY, "
        "user_id TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS stripe_sessions (session_id TEXT PRIMARY KEY, "
        "user_id TEXT NOT NULL, account_id TEXT NOT NULL, amount REAL NOT NULL, "
        "currency TEXT NOT NULL, description TEXT NOT NULL, invoice_number TEXT NOT NULL, "
        "status TEXT NOT NULL);";
    return db.exec(sql);
}

// The 16 random bytes become 32 hex digits, so "cs_test_" yields an id of 40 characters that needs
// no escaping in a URL.
QString randomId(const QString& prefix)
{
    QByteArray bytes(16, Qt::Uninitialized);
    // The count is in 32-bit words, not bytes: 4 words fill the 16 bytes exactly. The array starts
    // uninitialized, so its size and this count must change together.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 4);
    return prefix + QString::fromLatin1(bytes.toHex());
}

HttpResponse error(int status, const QString& message)
{
    return Functions::jsonReply(status, {{u"error"_s, message}});
}

// One line per request: who asked for what and the answer; never a header value or a
// session or account id beyond its prefix.
void logCall(const QString& userId, const QString& action, int status)
{
    // The action is the client's own text, hence the cut to 32 characters and the escaping before
    // it joins the log line.
    std::fprintf(stderr, "stripe-connect user=%s action=%s status=%d auth=[redacted]\n",
                 LogText::escaped(userId).constData(),
                 LogText::escaped(action.left(32)).constData(), status);
}

// An unknown account and one of another user both give false, so callers answer them alike and do
// not reveal which ids exist.
bool ownsAccount(Database& db, const QString& accountId, const QString& userId)
{
    Statement st = db.prepare(u"SELECT user_id FROM stripe_accounts WHERE account_id = ?"_s);
    st.bind(1, accountId);
    return st.step() == 100 /* SQLITE_ROW */ && st.text(0) == userId;
}

bool validAmount(const QJsonValue& value)
{
    // A number sent as a string, such as "10", is refused rather than converted.
    if (!value.isDouble())
        return false;
    const double amount = value.toDouble();
    if (!std::isfinite(amount) || amount <= 0.0 || amount > maxAmount)
        return false;
    // Pounds with at most pence: the amount in pence must be whole.
    const double pence = amount * 100.0;
    // The tolerance absorbs binary rounding: 19.99 * 100 may miss 1999 by a tiny fraction and
    // still passes, while 0.125 gives 12.5, which is 0.5 from a whole number, and is refused.
    return std::fabs(pence - std::round(pence)) < 1e-6;
}

// Each call inserts a fresh account, so one user may own several.
HttpResponse connectAccount(const FunctionService::Call& call)
{
    const QString accountId = randomId(u"acct_test_"_s);
    Statement st = call.context.db->prepare(
        u"INSERT INTO stripe_accounts (account_id, user_id) VALUES (?, ?)"_s);
    st.bind(1, accountId);
    st.bind(2, call.caller.userId);
    if (st.step() != 101 /* SQLITE_DONE */)
        return error(500, u"Could not create the account"_s);
    return Functions::jsonReply(200, {{u"accountId"_s, accountId}});
}

// Ownership is checked before the other fields, and nothing is written until all checks have
// passed.
HttpResponse payLink(const FunctionService::Call& call, const QJsonObject& body)
{
    Database& db = *call.context.db;
    const QString accountId = body.value(u"accountId").toString();
    if (accountId.isEmpty() || !ownsAccount(db, accountId, call.caller.userId))
        return error(403, u"No such payment account for this user"_s);
    if (!validAmount(body.value(u"amount")))
        return error(400, u"The amount must be a positive number of pounds with at most two "
                          u"decimals, up to 999999.99"_s);
    const QString currency = body.value(u"currency").toString();
    if (currency != u"gbp")
        return error(400, u"Only the currency gbp is supported"_s);
    const QJsonValue description = body.value(u"description");
    // The field must be present as a string, though an empty one is accepted.
    if (!description.isString() || description.toString().size() > maxDescription)
        return error(400, u"The description must be a text of at most 500 characters"_s);
    // A JSON number turns into an empty string here and fails the pattern. Keeping the value as
    // text preserves leading zeros, so "0042" is stored as sent.
    const QString number = body.value(u"invoiceNumber").toString();
    static const QRegularExpression digits(u"^[0-9]{1,12}$"_s);
    if (!digits.match(number).hasMatch())
        return error(400, u"The invoice number must be a text of digits"_s);

    const QString sessionId = randomId(u"cs_test_"_s);
    Statement st = db.prepare(u"INSERT INTO stripe_sessions (session_id, user_id, account_id, "
                              u"amount, currency, description, invoice_number, status) "
                              u"VALUES (?, ?, ?, ?, ?, ?, ?, 'unpaid')"_s);
    st.bind(1, sessionId);
    st.bind(2, call.caller.userId);
    st.bind(3, accountId);
    st.bind(4, body.value(u"amount").toDouble());
    st.bind(5, currency);
    st.bind(6, description.toString());
    st.bind(7, number);
    if (st.step() != 101)
        return error(500, u"Could not create the payment session"_s);
    const QString url = call.context.baseUrl + u"/stripe-stand-in/pay/"_s + sessionId;
    return Functions::jsonReply(200, {{u"url"_s, url}, {u"id"_s, sessionId}});
}

// Asks for the account's owner first, then for a session matching id, user and account together; a
// session made under another account of the same user is therefore a 404.
HttpResponse sessionStatus(const FunctionService::Call& call, const QJsonObject& body)
{
    Database& db = *call.context.db;
    const QString accountId = body.value(u"accountId").toString();
    if (accountId.isEmpty() || !ownsAccount(db, accountId, call.caller.userId))
        return error(403, u"No such payment account for this user"_s);
    Statement st = db.prepare(u"SELECT status FROM stripe_sessions WHERE session_id = ? AND "
                              u"user_id = ? AND account_id = ?"_s);
    st.bind(1, body.value(u"sessionId").toString());
    st.bind(2, call.caller.userId);
    st.bind(3, accountId);
    if (st.step() != 100)
        return error(404, u"No such payment session"_s);
    return Functions::jsonReply(200, {{u"paymentStatus"_s, st.text(0)}});
}

} // namespace

HttpResponse handle(const FunctionService::Call& call)
{
    // Each return below goes through this, so a request leaves one log line. Refusals made before
    // the action is read log it as empty.
    const auto finish = [&call](const QString& action, HttpResponse response) {
        logCall(call.caller.userId, action, response.status);
        return response;
    };
    if (call.request.method != "POST")
        return finish(QString(), error(405, u"Use POST"_s));
    // Comes before the table setup and the parsing, so an anonymous call costs no database work.
    if (!call.caller.authenticated)
        return finish(QString(), error(401, u"Sign in to use payments"_s));
    if (!ensureTables(*call.context.db))
        return finish(QString(), error(500, u"Storage unavailable"_s));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(call.request.body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return finish(QString(), error(400, u"The request body must be a JSON object"_s));
    const QJsonObject body = document.object();
    const QString action = body.value(u"action").toString();
    if (action == u"connect-account")
        return finish(action, connectAccount(call));
    if (action == u"pay-link")
        return finish(action, payLink(call, body));
    if (action == u"session-status")
        return finish(action, sessionStatus(call, body));
    return finish(action, error(400, u"Unknown action"_s));
}

// Takes no caller: whoever holds the session id may read the status or pay.
HttpResponse pay(ServerContext& context, const HttpRequest& request, const QString& sessionId)
{
    if (!ensureTables(*context.db))
        return error(500, u"Storage unavailable"_s);
    Database& db = *context.db;
    if (request.method == "GET") {
        Statement st = db.prepare(u"SELECT status FROM stripe_sessions WHERE session_id = ?"_s);
        st.bind(1, sessionId);
        if (st.step() != 100)
            return error(404, u"No such payment session"_s);
        return Functions::jsonReply(200, {{u"paymentStatus"_s, st.text(0)}});
    }
    if (request.method != "POST")
        return error(405, u"Use GET or POST"_s);
    Statement st = db.prepare(u"UPDATE stripe_sessions SET status = 'paid' WHERE session_id = ?"_s);
    st.bind(1, sessionId);
    // An UPDATE that matches no row still ends with SQLITE_DONE, so only the change count reveals
    // an unknown id. SQLite also counts a matched row whose value stays the same, so paying twice
    // succeeds twice.
    if (st.step() != 101 || db.changes() == 0)
        return error(404, u"No such payment session"_s);
    // Of the 12 characters logged, 8 are the prefix "cs_test_", leaving 4 of the 32 random digits.
    std::fprintf(stderr, "stripe-connect payment completed session=%s…\n",
                 LogText::escaped(sessionId.left(12)).constData());
    return Functions::jsonReply(200, {{u"paymentStatus"_s, u"paid"_s}});
}

} // namespace StripeConnectFunction
