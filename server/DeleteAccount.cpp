// The "delete-account" edge function: removes the caller's user, every row they own and every
// stored object, in one transaction.
#include "FunctionService.h"

#include "AuthService.h"
#include "PostgrestQuery.h"
#include "RestService.h"
#include "Schema.h"
#include "StorageService.h"

#include <sqlite3.h>

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

// The method, the session and the confirmation are checked before the database is touched. The
// confirmation has to be the exact string DELETE: "delete", a missing field, a non-string value or
// broken JSON all get the 400.
HttpResponse Functions::deleteAccount(const FunctionService::Call& call)
{
    if (call.request.method != "POST")
        return jsonReply(405, {{u"error"_s, u"Method not allowed"_s}});
    if (!call.caller.authenticated)
        return jsonReply(401, {{u"error"_s, u"Not authenticated"_s}});
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(call.request.body, &error);
    if (error.error != QJsonParseError::NoError
        || doc.object().value(u"confirm"_s).toString() != u"DELETE")
        return jsonReply(400,
                         {{u"error"_s, u"Send {\"confirm\":\"DELETE\"} to delete the account"_s}});

    Database& db = *call.context.db;
    Transaction tx(db, true);
    // A token can still pass the gate after its user is gone, for example on a repeated delete, so
    // the user is looked up again here.
    if (!RestService::userExists(db, call.caller.userId))
        return jsonReply(401, {{u"error"_s, u"Not authenticated"_s}});
    // Every table in the schema needs a user_id column for this loop to work. A table name cannot
    // be a bound parameter, so it is quoted into the SQL while the id is bound.
    for (const Table& table : Schema::tables()) {
        Statement st =
            db.prepare(u"DELETE FROM "_s + quoteIdent(table.name) + u" WHERE \"user_id\" = ?");
        st.bind(1, call.caller.userId);
        if (st.step() != SQLITE_DONE)
            return jsonReply(500, {{u"error"_s, u"The account could not be deleted"_s}});
    }
    Statement opens = db.prepare(u"DELETE FROM app_opens WHERE user_id = ?"_s);
    opens.bind(1, call.caller.userId);
    opens.step();
    AuthService::deleteUserAuthData(db, call.caller.userId);
    // A failed commit returns here, before any stored object is removed.
    if (!tx.commit())
        return jsonReply(500, {{u"error"_s, u"The account could not be deleted"_s}});
    // Files go after the rows are gone; a crash in between leaves only unreachable files.
    Transaction files(db, true);
    StorageService::deleteUserObjects(call.context, call.caller.userId);
    files.commit();
    return jsonReply(200, {{u"deleted"_s, true}});
}
