/*
 * Serves table requests over the whitelisted schema: handle() finds the table and picks get, post,
 * patch or remove by the method. The three writes share one course: they check the request, open a
 * transaction, run SQL with bound values, collect returned rows in a ReplySpool through RowJson,
 * and commit only once that spool is ready. An error return before the commit gives up the whole
 * request, batches included. RowJson fixes each field's head and its place in the statement's row
 * once, so the column lists in the SQL must keep the order it expects.
 */
#include "RestService.h"

#include "RestRequest.h"
#include "RowStream.h"
#include "ValueCodec.h"

#include <sqlite3.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <cstring>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

PgError invalidJson()
{
    return PgError{400, u"PGRST102"_s, u"Empty or invalid json"_s, QJsonValue::Null,
                   QJsonValue::Null};
}

PgError missingColumn(const Table& table, const QString& key)
{
    return PgError{400, u"PGRST204"_s,
                   u"Could not find the '"_s + key + u"' column of '" + table.name
                       + u"' in the schema cache",
                   QJsonValue::Null, QJsonValue::Null};
}

PgError notNullError(const Table& table, const Column& column)
{
    return PgError{400, u"23502"_s,
                   u"null value in column \""_s + column.name + u"\" of relation \"" + table.name
                       + u"\" violates not-null constraint",
                   QJsonValue::Null, QJsonValue::Null};
}

// The value for a column that the payload leaves out. It is worked out here because the INSERT
// names each column and so leaves SQLite no default to apply. monostate stands for SQL NULL.
SqlValue defaultValue(const Column& column, const Caller& caller)
{
    switch (column.defaultValue) {
    case ColumnDefault::None:
        return std::monostate{};
    case ColumnDefault::RandomUuid:
        return ValueCodec::randomUuid();
    case ColumnDefault::AuthUid:
        return caller.authenticated ? SqlValue(caller.userId) : SqlValue(std::monostate{});
    case ColumnDefault::Now:
        return ValueCodec::nowTimestamp();
    case ColumnDefault::EmptyText:
        return u""_s;
    case ColumnDefault::False:
        return qint64(0);
    case ColumnDefault::One:
        return qint64(1);
    case ColumnDefault::Pending:
        return u"pending"_s;
    }
    return std::monostate{};
}

bool isNull(const SqlValue& v)
{
    return std::holds_alternative<std::monostate>(v);
}

HttpResponse noBody(int status, const Preferences& prefs)
{
    HttpResponse r = HttpResponse::empty(status);
    if (!prefs.applied.isEmpty())
        r.setHeader("Preference-Applied", prefs.applied.join(", "));
    return r;
}

// Only text and integer keys have a text form here; NULL or another type gives an empty string.
QString keyText(const SqlValue& value)
{
    if (const auto* s = std::get_if<QString>(&value))
        return *s;
    if (const auto* i = std::get_if<qint64>(&value))
        return QString::number(*i);
    return QString();
}

// The body as JSON, or nothing when it does not parse.
std::optional<QJsonDocument> jsonBody(const QByteArray& body)
{
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return doc;
}

// Every column of the table, quoted and in order, as a RETURNING or an INSERT lists them.
QString allColumns(const Table& table)
{
    QStringList names;
    for (const Column& c : table.columns)
        names << quoteIdent(c.name);
    return names.join(u", ");
}

// After appendRows(), SQLITE_DONE in `rc` means that the statement ran to its end; another code is
// the failure that stopped it, and `count` then tells only how many rows came before.
struct SteppedRows
{
    int rc = SQLITE_DONE; // the last step's
    int count = 0;
};

// Steps a write's statement to its end, each row it returns appended to the JSON array `body`.
SteppedRows appendRows(Statement& st, const RowJson& rowJson, ReplySpool& body)
{
    SteppedRows rows;
    // Without a RETURNING clause the first step does the whole write and gives SQLITE_DONE, so
    // `body` stays untouched and `count` stays 0.
    while ((rows.rc = st.step()) == SQLITE_ROW) {
        if (rows.count++)
            body.append(",");
        body.appendRow(rowJson, st);
    }
    return rows;
}

HttpResponse rowsResponse(int status, ReplySpool& body, const Preferences& prefs)
{
    // The response is made with an empty body for its status and headers; the spool then supplies
    // the rows.
    HttpResponse r = RestRequest::rowsResponse(status, QByteArray(), prefs);
    body.fill(r);
    return r;
}

} // namespace

HttpResponse RestService::errorResponse(const PgError& error)
{
    HttpResponse r = pgErrorResponse(error);
    // HTTP asks for a challenge with each 401. A 503 stands for a passing state, so the client is
    // told when to try again.
    if (error.status == 401)
        r.setHeader("WWW-Authenticate", "Bearer");
    if (error.status == 503)
        r.setHeader("Retry-After", "1");
    return r;
}

// An anonymous caller gets 401, as signing in could change the answer; a known caller gets 403.
// `usingClause` marks a refusal over the stored row rather than over the new one.
PgError RestService::rlsError(const Table& table, bool anonymous, bool usingClause)
{
    return PgError{anonymous ? 401 : 403, u"42501"_s,
                   u"new row violates row-level security policy"_s
                       + (usingClause ? u" (USING expression)"_s : QString()) + u" for table \""
                       + table.name + u'"',
                   QJsonValue::Null, QJsonValue::Null};
}

PgError RestService::constraintError(const Table& table, int code, const QString& detail)
{
    // The extended codes are compared before the low byte, which they share:
    // SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067 & 0xff is 19, plain SQLITE_CONSTRAINT. Testing
    // the low byte first would turn duplicate keys into internal errors.
    if (code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_UNIQUE)
        return PgError{409, u"23505"_s,
                       u"duplicate key value violates unique constraint \""_s + table.name
                           + (code == SQLITE_CONSTRAINT_PRIMARYKEY ? u"_pkey\""_s : u"_key\""_s),
                       detail.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(detail),
                       QJsonValue::Null};
    if (code == SQLITE_CONSTRAINT_NOTNULL)
        return PgError{400, u"23502"_s, u"null value violates not-null constraint"_s,
                       QJsonValue::Null, QJsonValue::Null};
    if ((code & 0xff) == SQLITE_CONSTRAINT)
        return RestRequest::internalError(u"could not write the row"_s);
    return RestRequest::writeFailure(code);
}

bool RestService::userExists(Database& db, const QString& userId)
{
    Statement st = db.prepare(u"SELECT 1 FROM auth_users WHERE id = ?"_s);
    st.bind(1, userId);
    return st.step() == SQLITE_ROW;
}

PgError RestService::missingUserError(const Table& table, const QString& userId)
{
    return missingUserError(table.name, userId);
}

PgError RestService::missingUserError(const QString& tableName, const QString& userId)
{
    return PgError{409, u"23503"_s,
                   u"insert or update on table \""_s + tableName
                       + u"\" violates foreign key constraint \"" + tableName + u"_user_id_fkey\"",
                   QString(u"Key (user_id)=("_s + userId + u") is not present in table \"users\"."),
                   QJsonValue::Null};
}

// Works out once what stays the same for each row: the text before a value and the value's place
// in the row. With `rowHasAllColumns` the row holds the whole table in order, so the table index
// is the place; otherwise the row is the one columnList() selects.
RowJson::RowJson(const Table& table, const QList<OutputColumn>& columns, bool rowHasAllColumns,
                 int known, const QString& knownValue)
{
    m_fields.reserve(columns.size());
    QByteArray knownJson;
    if (known >= 0)
        ValueCodec::appendJsonString(knownJson, knownValue);
    // Outputs that read table columns 4, 2 and 4 again get the places 0, 1 and 0, since the
    // statement selects a repeated column once.
    QHash<int, int> firstAt; // table column -> its place in the statement's row
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const OutputColumn& c = columns.at(i);
        // Names are identifiers (letters, digits, "_"): no escaping needed.
        Field f;
        // The four extra bytes are the brace or comma, the two quotes and the colon. For outputs
        // id and title the heads become {"id": and ,"title": with the opening brace of the object
        // in the first.
        f.head.reserve(c.key.size() + 4);
        f.head += i ? ',' : '{';
        f.head += '"';
        f.head += c.key;
        f.head += "\":";
        f.type = table.columns.at(c.index).type;
        // The shared value is written into the head itself, and -1 says that there is nothing to
        // read from the row. The column is not entered in `firstAt`, because columnList() leaves
        // it out too; counting it would shift the places after it.
        if (c.index == known && !rowHasAllColumns) {
            f.head += knownJson;
            f.col = -1;
        } else if (rowHasAllColumns) {
            f.col = c.index;
        } else {
            // Where columnList() puts it: each table column once, at its first output.
            if (!firstAt.contains(c.index))
                firstAt.insert(c.index, int(firstAt.size()));
            f.col = firstAt.value(c.index);
        }
        if (f.head.size() <= kShortHead)
            std::memcpy(f.shortHead.data(), f.head.constData(), size_t(f.head.size()));
        m_fields.append(std::move(f));
    }
}

// Writes field `i` in pieces of at most `most` bytes and returns true once it is finished. The
// caller keeps `*at` at 0 for a new field and repeats the call on the same row until then. With 10
// bytes of text and `most` 4, the calls write 4, 4 and 2 bytes, leaving `*at` at 4, 8 and 0. The
// object's closing brace is not written here.
bool RowJson::appendPart(ValueCodec::JsonWriter& json, const Statement& row, int i, qsizetype* at,
                         qsizetype most) const
{
    const Field& f = m_fields.at(i);
    QByteArrayView text;
    // Fields without text to cut, such as a NULL or the value held in the head, are written in one
    // go.
    if (f.col < 0 || !row.utf8OrNull(f.col, &text)) {
        appendField(json, row, i);
        *at = 0;
        return true;
    }
    // Stored JSON goes out as it is; text is a string, escaped.
    const bool quoted = f.type != ColumnType::Jsonb;
    // The head and the opening quote belong to the first piece only; the closing quote waits until
    // the text is used up.
    if (*at == 0) {
        json.appendRaw(f.head);
        if (quoted)
            json.appendRaw("\"");
    }
    // sliced() needs a start within the text, so the position is held to its size.
    const qsizetype start = std::min(*at, text.size());
    const QByteArrayView piece = text.sliced(start, std::min(most, text.size() - start));
    // The cut is made by bytes, so a piece may end inside a multi-byte UTF-8 character; quoted
    // text therefore goes through the writer's call for parts.
    if (quoted)
        json.appendUtf8Part(piece);
    else
        json.appendRaw(piece);
    *at += piece.size();
    if (*at < text.size())
        return false;
    if (quoted)
        json.appendRaw("\"");
    *at = 0;
    return true;
}

void RowJson::append(ValueCodec::JsonWriter& json, const Statement& row) const
{
    // The opening brace normally comes with the first field's head, so an object without fields
    // has to be written out whole.
    if (m_fields.isEmpty()) {
        json.appendRaw("{}");
        return;
    }
    for (int i = 0; i < fieldCount(); ++i)
        appendField(json, row, i);
    json.appendRaw("}");
}

void RowJson::append(QByteArray& out, const Statement& row) const
{
    ValueCodec::JsonWriter json(out);
    append(json, row);
}

// Replies with a JSON array holding the row with this id, or an empty array when there is none.
// The outputs are all the table's columns in table order, so columnList() gives the full row that
// RowJson's `rowHasAllColumns` relies on.
HttpResponse RestService::rowById(Database& db, SpoolBudget* spool, const Table& table,
                                  const QString& id)
{
    QList<OutputColumn> outputs;
    for (int i = 0; i < table.columns.size(); ++i)
        outputs << OutputColumn{table.columns.at(i).name, i};
    Statement st = db.prepare(u"SELECT "_s + columnList(table, outputs) + u" FROM "
                              + quoteIdent(table.name) + u" WHERE \"id\" = ?");
    st.bind(1, id);
    ReplySpool body(spool, "[");
    if (st.step() == SQLITE_ROW)
        body.appendRow(RowJson(table, outputs, true), st);
    body.append("]");
    if (!body.ready())
        return ReplySpool::refusal();
    HttpResponse r = HttpResponse::json(200, {});
    body.fill(r);
    return r;
}

// The table comes from the schema lookup, so the names put into SQL later are the schema's and not
// the request's. HEAD takes the same path as GET and so gets the same status and headers.
HttpResponse RestService::handle(const HttpRequest& request, const QString& tableName,
                                 const Caller& caller)
{
    const Table* table = Schema::find(tableName);
    if (!table)
        return errorResponse(
            PgError{404, u"PGRST205"_s,
                    u"Could not find the table 'public."_s + tableName + u"' in the schema cache",
                    QJsonValue::Null, QJsonValue::Null});
    const QByteArray& m = request.method;
    if (m == "GET" || m == "HEAD")
        return get(request, *table, caller);
    if (m == "POST")
        return post(request, *table, caller);
    if (m == "PATCH")
        return patch(request, *table, caller);
    if (m == "DELETE")
        return remove(request, *table, caller);
    HttpResponse r = errorResponse(PgError{405, u"PGRST117"_s,
                                           u"Unsupported HTTP method: "_s + QString::fromLatin1(m),
                                           QJsonValue::Null, QJsonValue::Null});
    r.setHeader("Allow", "GET, HEAD, POST, PATCH, DELETE");
    return r;
}

// Inserts one object or an array of them, and with a resolution preference merges into or skips
// rows that already exist. Everything that can be judged without the database is checked before
// the transaction opens. All the objects share that transaction, so one bad row undoes the rows
// before it.
HttpResponse RestService::post(const HttpRequest& request, const Table& table, const Caller& caller)
{
    const auto read = RestRequest::readTableRequest(request, table);
    if (const auto* e = RestRequest::errorOf(read))
        return errorResponse(*e);
    const auto& [q, prefs, outputs] = std::get<RestRequest::TableRequest>(read);

    const std::optional<QJsonDocument> doc = jsonBody(request.body);
    // An empty array passes: it writes nothing and is answered with 201.
    if (!doc || (!doc->isObject() && !doc->isArray()))
        return errorResponse(invalidJson());
    QList<QJsonObject> objects;
    if (doc->isObject()) {
        objects << doc->object();
    } else {
        for (const QJsonValue& v : doc->array()) {
            if (!v.isObject())
                return errorResponse(invalidJson());
            objects << v.toObject();
        }
    }

    // The payload's columns: the `columns` parameter, else the keys shared by every object.
    QStringList payloadColumns;
    // With `columns` the objects may differ in their keys: a key outside the list is ignored, and
    // a listed key that an object lacks is settled in the row loop. Without it the first object
    // sets the list for the rest.
    if (q.columns) {
        payloadColumns = *q.columns;
    } else if (!objects.isEmpty()) {
        payloadColumns = objects.first().keys();
        // keys() comes sorted and without repeats, so equal sets are equal lists.
        for (qsizetype i = 1; i < objects.size(); ++i) {
            if (objects.at(i).keys() != payloadColumns)
                return errorResponse(PgError{400, u"PGRST102"_s, u"All object keys must match"_s,
                                             QJsonValue::Null, QJsonValue::Null});
        }
    }
    // Positions in table.columns, in payload order. The SET list and its binds both walk this
    // list, which keeps each value at its own placeholder.
    QList<int> payloadIndexes;
    for (const QString& key : std::as_const(payloadColumns)) {
        const int index = table.indexOf(key);
        if (index < 0)
            return errorResponse(missingColumn(table, key));
        payloadIndexes << index;
    }

    // The conflict target falls back to the primary key. It has to be a unique key, because the
    // merge below looks up a single existing row by it.
    const bool upsert = prefs.resolution != Preferences::Resolution::None;
    QStringList conflict = q.onConflict.value_or(table.primaryKey);
    if (upsert && !table.hasUniqueKey(conflict))
        return errorResponse(
            PgError{400, u"42P10"_s,
                    u"there is no unique or exclusion constraint matching the ON CONFLICT target"_s,
                    QJsonValue::Null, QJsonValue::Null});
    // This comes after the checks of the request, so a malformed one gets its 400 even from an
    // anonymous caller.
    if (!caller.authenticated)
        return errorResponse(rlsError(table, true));

    Transaction tx(*m_ctx.db, true);
    if (!tx.isOpen())
        return errorResponse(RestRequest::writeFailure(m_ctx.db->failure()));
    // One lookup serves the whole batch, since the loop below refuses a row whose owner is not the
    // caller. With no objects there is no owner to check.
    if (!objects.isEmpty() && !userExists(*m_ctx.db, caller.userId))
        return errorResponse(missingUserError(table, caller.userId));

    const bool representation = prefs.returnMode == Preferences::Return::Representation;
    const QString columns = allColumns(table);
    QStringList marks;
    for (qsizetype i = 0; i < table.columns.size(); ++i)
        marks << u"?"_s;
    // RETURNING lists the columns in table order, as `rowJson` expects with `rowHasAllColumns`
    // set.
    const QString insertSql = u"INSERT INTO "_s + quoteIdent(table.name) + u" (" + columns
                              + u") VALUES (" + marks.join(u", ") + u')'
                              + (representation ? u" RETURNING "_s + columns : QString());
    // The statements of a merge, built only for an upsert.
    QStringList setParts;
    QString findSql;
    QString updateSql;
    QString selectByRowid;
    // With no payload columns the SET list is empty and updateSql is not valid SQL; the loop
    // prepares it only when setParts has entries.
    if (upsert) {
        for (int index : std::as_const(payloadIndexes))
            setParts << quoteIdent(table.columns.at(index).name) + u" = ?";
        QStringList conflictParts;
        for (const QString& c : std::as_const(conflict))
            conflictParts << quoteIdent(c) + u" = ?";
        // The order of the two results matters: the loop reads the owner at place 0 and the rowid
        // at place 1.
        findSql = u"SELECT \"user_id\", rowid FROM "_s + quoteIdent(table.name) + u" WHERE "
                  + conflictParts.join(u" AND ");
        // The row is addressed by rowid and not by the conflict columns, as those can be among the
        // columns being set.
        updateSql = u"UPDATE "_s + quoteIdent(table.name) + u" SET " + setParts.join(u", ")
                    + u" WHERE rowid = ?"
                    + (representation ? u" RETURNING "_s + columns : QString());
        selectByRowid =
            u"SELECT "_s + columns + u" FROM " + quoteIdent(table.name) + u" WHERE rowid = ?";
    }

    ReplySpool body(m_ctx.spool, "[");
    int inserted = 0;
    int updated = 0;
    int returned = 0;
    QList<SqlValue> firstKey; // the first written row's primary key, for Location
    // A filled list marks that a row was noted, so later rows leave it alone. Skipped duplicates
    // do not reach this call.
    auto noteKey = [&](const QList<SqlValue>& values) {
        if (!firstKey.isEmpty())
            return;
        for (const QString& k : table.primaryKey)
            firstKey << values.at(table.indexOf(k));
    };
    const RowJson rowJson(table, outputs, true);
    // Rows come from separate statements, one per object, so the count that places the commas is
    // kept outside them.
    auto emitRow = [&](const Statement& st) {
        if (returned++)
            body.append(",");
        body.appendRow(rowJson, st);
    };
    for (const QJsonObject& object : std::as_const(objects)) {
        QList<SqlValue> values(table.columns.size());
        for (int i = 0; i < table.columns.size(); ++i) {
            const Column& column = table.columns.at(i);
            const bool inPayload = payloadIndexes.contains(i);
            // A column takes its value from the object, else NULL, else its default. With
            // columns=id,title and an object holding only id, title becomes NULL, or its default
            // if the client asked for missing=default. A column outside the payload gets its
            // default in either case.
            if (inPayload && object.contains(column.name)) {
                const ValueCodec::Outcome o =
                    ValueCodec::fromJson(column, object.value(column.name));
                if (!o.ok)
                    return errorResponse(
                        PgError{400, o.sqlState, o.message, QJsonValue::Null, QJsonValue::Null});
                values[i] = o.value;
            } else if (inPayload && !prefs.missingDefault) {
                values[i] = std::monostate{}; // `columns=` names it, the object lacks it: NULL
            } else {
                values[i] = defaultValue(column, caller);
            }
        }
        // Each table written here must have a user_id column, as its index is used directly. NULL
        // is tested first because std::get would throw on it. The check covers objects that are
        // merged or skipped later as well.
        const int owner = table.userIdIndex();
        const SqlValue& ownerValue = values.at(owner);
        if (isNull(ownerValue) || std::get<QString>(ownerValue) != caller.userId)
            return errorResponse(rlsError(table, false));
        // Checking here lets the error name the column, which the general constraint error cannot.
        // As the owner check runs first, a NULL user_id is reported as a policy violation instead.
        for (int i = 0; i < table.columns.size(); ++i) {
            if (table.columns.at(i).notNull && isNull(values.at(i)))
                return errorResponse(notNullError(table, table.columns.at(i)));
        }

        if (upsert) {
            Statement find = m_ctx.db->prepareTransient(findSql);
            bool anyNull = false;
            // Under a unique key NULLs count as distinct, so a key with a NULL in it conflicts
            // with nothing and the object goes on to the insert.
            for (qsizetype k = 0; k < conflict.size(); ++k) {
                const SqlValue& v = values.at(table.indexOf(conflict.at(k)));
                anyNull = anyNull || isNull(v);
                find.bind(int(k) + 1, v);
            }
            // The lookup also sees rows written earlier in this batch: of two objects with the
            // same key, the first is inserted and the second is merged into it.
            if (!anyNull && find.step() == SQLITE_ROW) {
                // A skipped duplicate adds nothing to the reply or the counts, and the owner of
                // the stored row is not asked for.
                if (prefs.resolution == Preferences::Resolution::IgnoreDuplicates)
                    continue;
                // Merging into a row the caller may not update is refused, as the UPDATE policy
                // does.
                if (find.text(0) != caller.userId)
                    return errorResponse(rlsError(table, false, true));
                const qint64 rowid = find.integer(1);
                if (!setParts.isEmpty()) {
                    Statement up = m_ctx.db->prepareTransient(updateSql);
                    int b = 1;
                    for (int index : std::as_const(payloadIndexes))
                        up.bind(b++, values.at(index));
                    up.bind(b, rowid);
                    // SQLite makes all changes of a RETURNING statement during its first step, so
                    // a single step is enough: a row means done with output, SQLITE_DONE means
                    // done without.
                    const int rc = up.step();
                    if (rc == SQLITE_ROW)
                        emitRow(up);
                    else if (rc != SQLITE_DONE)
                        return errorResponse(constraintError(table, up.extendedError()));
                } else if (representation) {
                    // Nothing is to be set, but the client asked for the rows, so the stored one
                    // is read and returned unchanged.
                    Statement sel = m_ctx.db->prepareTransient(selectByRowid);
                    sel.bind(1, rowid);
                    if (sel.step() == SQLITE_ROW)
                        emitRow(sel);
                }
                ++updated;
                noteKey(values);
                continue;
            }
        }
        // Reached by plain inserts and by upserts that found no row. `values` has one entry per
        // table column, in the order the INSERT lists them.
        Statement ins = m_ctx.db->prepare(insertSql);
        for (int i = 0; i < values.size(); ++i)
            ins.bind(i + 1, values.at(i));
        const int rc = ins.step();
        if (rc == SQLITE_ROW) {
            emitRow(ins);
        } else if (rc != SQLITE_DONE) {
            const int code = ins.extendedError();
            QString detail;
            // The detail names the key only when it is one text column, as in: Key (id)=(abc)
            // already exists. Other cases send null for it.
            if (code == SQLITE_CONSTRAINT_PRIMARYKEY && table.primaryKey.size() == 1) {
                const SqlValue& key = values.at(table.indexOf(table.primaryKey.first()));
                if (const auto* s = std::get_if<QString>(&key))
                    detail =
                        u"Key ("_s + table.primaryKey.first() + u")=(" + *s + u") already exists.";
            }
            return errorResponse(constraintError(table, code, detail));
        }
        ++inserted;
        noteKey(values);
    }
    body.append("]");
    // The rows are kept before the write commits: a write whose reply cannot be kept is not made.
    if (!body.ready())
        return ReplySpool::refusal();
    if (!tx.commit())
        return errorResponse(RestRequest::writeFailure(m_ctx.db->failure()));
    // Only a merge that inserted nothing is a 200. Two merged objects give 200, one merged and one
    // inserted give 201, and duplicates that were all ignored give 201 as well, since neither
    // count moved.
    const int status = (upsert && inserted == 0 && updated > 0
                        && prefs.resolution == Preferences::Resolution::MergeDuplicates)
                           ? 200
                           : 201;
    if (!representation) {
        HttpResponse r = noBody(status, prefs);
        if (prefs.returnMode == Preferences::Return::HeadersOnly && !firstKey.isEmpty()) {
            // Builds a filter that finds the first written row, such as /notes?id=eq.abc, with the
            // parts of a longer key joined by an ampersand. The values are percent-encoded so that
            // an ampersand inside one does not split it.
            QStringList parts;
            for (qsizetype k = 0; k < table.primaryKey.size(); ++k)
                parts << table.primaryKey.at(k) + u"=eq."
                             + QString::fromLatin1(
                                 QUrl::toPercentEncoding(keyText(firstKey.at(k))));
            r.setHeader("Location", (u'/' + table.name + u'?' + parts.join(u'&')).toUtf8());
        }
        return r;
    }
    return rowsResponse(status, body, prefs);
}

// Updates the caller's rows that match the filters. The body is turned into SET parts before the
// filters are read, so an error in the body is reported ahead of one in a filter.
HttpResponse RestService::patch(const HttpRequest& request, const Table& table,
                                const Caller& caller)
{
    const auto read = RestRequest::readTableRequest(request, table);
    if (const auto* e = RestRequest::errorOf(read))
        return errorResponse(*e);
    const auto& [q, prefs, outputs] = std::get<RestRequest::TableRequest>(read);
    const std::optional<QJsonDocument> doc = jsonBody(request.body);
    if (!doc || !doc->isObject())
        return errorResponse(invalidJson());
    const QJsonObject object = doc->object();

    QStringList setParts;
    QList<SqlValue> setValues;
    // Only noted here and judged after the UPDATE: a change of owner that matches no row is not
    // refused. Setting user_id to the caller's own id does not count as a change.
    bool changesOwner = false;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const Column* column = table.column(it.key());
        if (!column)
            return errorResponse(missingColumn(table, it.key()));
        const ValueCodec::Outcome o = ValueCodec::fromJson(*column, it.value());
        if (!o.ok)
            return errorResponse(
                PgError{400, o.sqlState, o.message, QJsonValue::Null, QJsonValue::Null});
        if (column->notNull && isNull(o.value))
            return errorResponse(notNullError(table, *column));
        if (column->name == u"user_id")
            changesOwner = isNull(o.value) || std::get<QString>(o.value) != caller.userId;
        // The two lists grow together, so the placeholder at each position gets the value of the
        // same position.
        setParts << quoteIdent(column->name) + u" = ?";
        setValues << o.value;
    }
    const auto where = RestRequest::callerWhere(table, q, caller);
    if (const auto* e = RestRequest::errorOf(where))
        return errorResponse(*e);
    const SqlFragment& w = std::get<SqlFragment>(where);
    const bool representation = prefs.returnMode == Preferences::Return::Representation;
    // An empty object leaves nothing to set, and SQL has no UPDATE without a SET list, so the
    // reply is that of a change to no rows and no transaction is opened.
    if (setParts.isEmpty())
        return representation ? RestRequest::rowsResponse(200, "[]", prefs) : noBody(204, prefs);

    Transaction tx(*m_ctx.db, true);
    if (!tx.isOpen())
        return errorResponse(RestRequest::writeFailure(m_ctx.db->failure()));
    Statement st = m_ctx.db->prepareTransient(
        u"UPDATE "_s + quoteIdent(table.name) + u" SET " + setParts.join(u", ") + u" WHERE " + w.sql
        + (representation ? u" RETURNING "_s + allColumns(table) : QString()));
    if (!st.isValid())
        return errorResponse(RestRequest::internalError(m_ctx.db->lastError()));
    // Placeholders are numbered from 1 through the text, and SET stands before WHERE, so the new
    // values are bound before those of the filters.
    int b = 1;
    for (const SqlValue& v : std::as_const(setValues))
        st.bind(b++, v);
    for (const SqlValue& v : w.binds)
        st.bind(b++, v);
    ReplySpool body(m_ctx.spool, "[");
    // The update runs inside this call, with or without rows to return; `changed` below means
    // something only after it.
    const SteppedRows rows = appendRows(st, RowJson(table, outputs, true), body);
    if (rows.rc != SQLITE_DONE)
        return errorResponse(constraintError(table, st.extendedError()));
    // With RETURNING each changed row was counted as it came out; without it the count has to come
    // from the connection.
    const qint64 changed = representation ? rows.count : m_ctx.db->changes();
    // Moving a row to another owner fails the policy's check; nothing is written.
    if (changesOwner && changed > 0)
        return errorResponse(rlsError(table, false));
    body.append("]");
    // The rows are kept before the write commits: a write whose reply cannot be kept is not made.
    if (!body.ready())
        return ReplySpool::refusal();
    if (!tx.commit())
        return errorResponse(RestRequest::writeFailure(m_ctx.db->failure()));
    return representation ? rowsResponse(200, body, prefs) : noBody(204, prefs);
}

// Deletes the caller's rows that match the filters. With no body to read, the query and the scope
// are taken in one step.
HttpResponse RestService::remove(const HttpRequest& request, const Table& table,
                                 const Caller& caller)
{
    const auto scoped = RestRequest::readScopedRequest(request, table, caller);
    if (const auto* e = RestRequest::errorOf(scoped))
        return errorResponse(*e);
    const auto& [q, prefs, outputs] = std::get<RestRequest::ScopedRequest>(scoped).read;
    const SqlFragment& w = std::get<RestRequest::ScopedRequest>(scoped).where;
    const bool representation = prefs.returnMode == Preferences::Return::Representation;

    Transaction tx(*m_ctx.db, true);
    if (!tx.isOpen())
        return errorResponse(RestRequest::writeFailure(m_ctx.db->failure()));
    // RETURNING is the only source of the reply's rows, as they cannot be selected once they are
    // deleted.
    Statement st = m_ctx.db->prepareTransient(
        u"DELETE FROM "_s + quoteIdent(table.name) + u" WHERE " + w.sql
        + (representation ? u" RETURNING "_s + allColumns(table) : QString()));
    int b = 1;
    for (const SqlValue& v : w.binds)
        st.bind(b++, v);
    ReplySpool body(m_ctx.spool, "[");
    if (appendRows(st, RowJson(table, outputs, true), body).rc != SQLITE_DONE)
        return errorResponse(RestRequest::writeFailure(st.extendedError()));
    body.append("]");
    // The rows are kept before the write commits: a write whose reply cannot be kept is not made.
    if (!body.ready())
        return ReplySpool::refusal();
    if (!tx.commit())
        return errorResponse(RestRequest::writeFailure(m_ctx.db->failure()));
    // Filters that match nothing are no error: the reply is an empty array or a 204, the same
    // status as when rows were deleted.
    return representation ? rowsResponse(200, body, prefs) : noBody(204, prefs);
}
