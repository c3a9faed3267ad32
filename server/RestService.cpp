#include "RestService.h"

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

PgError internalError(const QString& message)
{
    return PgError{500, u"XX000"_s, message, QJsonValue::Null, QJsonValue::Null};
}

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

HttpResponse rowsResponse(int status, const QByteArray& body, const Preferences& prefs)
{
    HttpResponse r = HttpResponse::json(status, body);
    if (!prefs.applied.isEmpty())
        r.setHeader("Preference-Applied", prefs.applied.join(", "));
    return r;
}

HttpResponse noBody(int status, const Preferences& prefs)
{
    HttpResponse r = HttpResponse::empty(status);
    if (!prefs.applied.isEmpty())
        r.setHeader("Preference-Applied", prefs.applied.join(", "));
    return r;
}

template <typename T>
const PgError* errorOf(const Parsed<T>& parsed)
{
    return std::get_if<PgError>(&parsed);
}

PgError rangeError(const QString& details)
{
    return PgError{416, u"PGRST103"_s, u"Requested range not satisfiable"_s, details,
                   QJsonValue::Null};
}

constexpr qint64 kNoUpper = std::numeric_limits<qint64>::max();

// The rows a read asks for: the Range header ("first-last" or "first-"), narrowed by the
// offset and limit parameters, as PostgREST intersects them.
struct RowRange
{
    qint64 lower = 0;
    qint64 upper = kNoUpper; // inclusive
};

std::variant<RowRange, PgError> requestedRange(const HttpRequest& request, const RestQuery& q)
{
    RowRange r;
    const QByteArray header = request.header("range").trimmed();
    const qsizetype dash = header.indexOf('-');
    bool ok = dash > 0;
    for (qsizetype i = 0; ok && i < header.size(); ++i)
        ok = i == dash || (header.at(i) >= '0' && header.at(i) <= '9');
    ok = ok && dash <= 18 && header.size() - dash - 1 <= 18;
    if (ok) { // any other form is ignored, as PostgREST does
        r.lower = header.left(dash).toLongLong();
        if (dash + 1 < header.size())
            r.upper = header.mid(dash + 1).toLongLong();
        if (r.upper < r.lower)
            return rangeError(u"The lower boundary must be lower than or equal to the upper "
                              "boundary in the Range header."_s);
    }
    r.lower = std::max(r.lower, q.offset.value_or(0));
    if (q.limit) {
        const qint64 last = *q.limit > kNoUpper - r.lower ? kNoUpper : r.lower + *q.limit - 1;
        r.upper = std::min(r.upper, last);
    }
    return r;
}

QString keyText(const SqlValue& value)
{
    if (const auto* s = std::get_if<QString>(&value))
        return *s;
    if (const auto* i = std::get_if<qint64>(&value))
        return QString::number(*i);
    return QString();
}

// What every table request reads before the table: its query, the Prefer header and the columns
// its reply returns.
struct TableRequest
{
    RestQuery query;
    Preferences prefs;
    QList<OutputColumn> outputs;
};

Parsed<TableRequest> readTableRequest(const HttpRequest& request, const Table& table)
{
    auto parsed = parseRestQuery(request.query);
    if (const auto* e = errorOf(parsed))
        return *e;
    TableRequest read{std::get<RestQuery>(std::move(parsed)),
                      parsePreferences(request.headerValues("prefer")),
                      {}};
    auto selected = resolveSelect(table, read.query);
    if (const auto* e = errorOf(selected))
        return *e;
    read.outputs = std::get<QList<OutputColumn>>(std::move(selected));
    return read;
}

// The filters as SQL over the caller's own rows. The anon role sees no row: an empty owner id
// matches nothing.
Parsed<SqlFragment> callerWhere(const Table& table, const RestQuery& q, const Caller& caller)
{
    return buildWhere(table, q.filters, caller.authenticated ? caller.userId : QString());
}

// A read's or a delete's request, its filters over the caller's rows at once; a change reads its
// body before its filters.
struct ScopedRequest
{
    TableRequest read;
    SqlFragment where;
};

Parsed<ScopedRequest> readScopedRequest(const HttpRequest& request, const Table& table,
                                        const Caller& caller)
{
    auto read = readTableRequest(request, table);
    if (const auto* e = errorOf(read))
        return *e;
    auto where = callerWhere(table, std::get<TableRequest>(read).query, caller);
    if (const auto* e = errorOf(where))
        return *e;
    return ScopedRequest{std::get<TableRequest>(std::move(read)),
                         std::get<SqlFragment>(std::move(where))};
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

struct SteppedRows
{
    int rc = SQLITE_DONE; // the last step's
    int count = 0;
};

// Steps a write's statement to its end, each row it returns appended to the JSON array `body`.
SteppedRows appendRows(Statement& st, const RowJson& rowJson, ReplySpool& body)
{
    SteppedRows rows;
    while ((rows.rc = st.step()) == SQLITE_ROW) {
        if (rows.count++)
            body.append(",");
        body.appendRow(rowJson, st);
    }
    return rows;
}

HttpResponse rowsResponse(int status, ReplySpool& body, const Preferences& prefs)
{
    HttpResponse r = rowsResponse(status, QByteArray(), prefs);
    body.fill(r);
    return r;
}

} // namespace

HttpResponse RestService::errorResponse(const PgError& error)
{
    HttpResponse r = pgErrorResponse(error);
    if (error.status == 401)
        r.setHeader("WWW-Authenticate", "Bearer");
    return r;
}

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
    if (code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_UNIQUE)
        return PgError{409, u"23505"_s,
                       u"duplicate key value violates unique constraint \""_s + table.name
                           + (code == SQLITE_CONSTRAINT_PRIMARYKEY ? u"_pkey\""_s : u"_key\""_s),
                       detail.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(detail),
                       QJsonValue::Null};
    if (code == SQLITE_CONSTRAINT_NOTNULL)
        return PgError{400, u"23502"_s, u"null value violates not-null constraint"_s,
                       QJsonValue::Null, QJsonValue::Null};
    return internalError(u"could not write the row"_s);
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

RowJson::RowJson(const Table& table, const QList<OutputColumn>& columns, bool rowHasAllColumns)
{
    m_fields.reserve(columns.size());
    QHash<int, int> firstAt; // table column -> its place in the statement's row
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const OutputColumn& c = columns.at(i);
        // Names are identifiers (letters, digits, "_"): no escaping needed.
        Field f;
        f.head.reserve(c.key.size() + 4);
        f.head += i ? ',' : '{';
        f.head += '"';
        f.head += c.key;
        f.head += "\":";
        if (f.head.size() <= kShortHead)
            std::memcpy(f.shortHead.data(), f.head.constData(), size_t(f.head.size()));
        f.type = table.columns.at(c.index).type;
        if (rowHasAllColumns) {
            f.col = c.index;
        } else {
            // Where columnList() puts it: each table column once, at its first output.
            if (!firstAt.contains(c.index))
                firstAt.insert(c.index, int(firstAt.size()));
            f.col = firstAt.value(c.index);
        }
        m_fields.append(std::move(f));
    }
}

void RowJson::append(ValueCodec::JsonWriter& json, const Statement& row) const
{
    if (m_fields.isEmpty()) {
        json.appendRaw("{}");
        return;
    }
    for (const Field& f : m_fields) {
        if (f.head.size() <= kShortHead) {
            char* p = json.room(kShortHead);
            std::memcpy(p, f.shortHead.data(), kShortHead);
            json.finish(p + f.head.size());
        } else {
            json.appendRaw(f.head);
        }
        json.appendColumn(f.type, row, f.col);
    }
    json.appendRaw("}");
}

void RowJson::append(QByteArray& out, const Statement& row) const
{
    ValueCodec::JsonWriter json(out);
    append(json, row);
}

HttpResponse RestService::rowById(Database& db, const Table& table, const QString& id)
{
    QList<OutputColumn> outputs;
    for (int i = 0; i < table.columns.size(); ++i)
        outputs << OutputColumn{table.columns.at(i).name, i};
    Statement st = db.prepare(u"SELECT "_s + columnList(table, outputs) + u" FROM "
                              + quoteIdent(table.name) + u" WHERE \"id\" = ?");
    st.bind(1, id);
    ReplySpool body("[");
    if (st.step() == SQLITE_ROW)
        body.appendRow(RowJson(table, outputs, true), st);
    body.append("]");
    HttpResponse r = HttpResponse::json(200, {});
    body.fill(r);
    return r;
}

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

HttpResponse RestService::get(const HttpRequest& request, const Table& table, const Caller& caller)
{
    const auto scoped = readScopedRequest(request, table, caller);
    if (const auto* e = errorOf(scoped))
        return errorResponse(*e);
    const auto& [q, prefs, outputs] = std::get<ScopedRequest>(scoped).read;
    const SqlFragment& w = std::get<ScopedRequest>(scoped).where;
    const auto order = buildOrder(table, q.order);
    if (const auto* e = errorOf(order))
        return errorResponse(*e);
    const auto range = requestedRange(request, q);
    if (const auto* e = std::get_if<PgError>(&range))
        return errorResponse(*e);
    const RowRange rows = std::get<RowRange>(range);

    QString sql = u"SELECT "_s + columnList(table, outputs) + u" FROM " + quoteIdent(table.name)
                  + u" WHERE " + w.sql;
    const QString& orderSql = std::get<QString>(order);
    if (!orderSql.isEmpty())
        sql += u" ORDER BY "_s + orderSql;
    sql += u" LIMIT ? OFFSET ?"_s;

    const qint64 offset = rows.lower;
    const qint64 span =
        rows.upper == kNoUpper ? qint64(-1) : std::max<qint64>(0, rows.upper - rows.lower + 1);
    auto bindAll = [&](Statement& st) {
        int bindIndex = 1;
        for (const SqlValue& v : w.binds)
            st.bind(bindIndex++, v);
        st.bind(bindIndex++, span);
        st.bind(bindIndex++, offset);
    };
    const QString countSql =
        u"SELECT count(*) FROM "_s + quoteIdent(table.name) + u" WHERE " + w.sql;
    auto countRows = [&](Database& db, const QString& sqlText,
                         bool ranged) -> std::optional<qint64> {
        Statement cs = db.prepareReused(sqlText);
        int i = 1;
        for (const SqlValue& v : w.binds)
            cs.bind(i++, v);
        if (ranged) {
            cs.bind(i++, span);
            cs.bind(i++, offset);
        }
        if (cs.step() != SQLITE_ROW)
            return std::nullopt;
        return cs.integer(0);
    };

    const bool wantsObject = request.header("accept").contains("application/vnd.pgrst.object+json");
    // A reply up to this size is made whole and sent with its length, as it always was; a larger
    // one is made again as the client takes it (the bytes made here are let go), its row count
    // read first so that its status and headers are known before its rows.
    constexpr qsizetype kWholeReplyBytes = 512 * 1024;
    QByteArray body;
    qint64 count = 0;
    QByteArray total = "*";
    std::unique_ptr<Database> reader;
    {
        Transaction tx(*m_ctx.db, false);
        Statement st = m_ctx.db->prepareReused(sql);
        if (!st.isValid())
            return errorResponse(internalError(m_ctx.db->lastError()));
        bindAll(st);
        RowWriter writer(RowJson(table, outputs, false), !wantsObject);
        const RowWriter::Result made = writer.write(st, body, kWholeReplyBytes);
        if (made == RowWriter::Result::Failed)
            return errorResponse(internalError(m_ctx.db->lastError()));
        count = writer.rows();
        if (made == RowWriter::Result::Full) {
            body = QByteArray();
            // Its own connection starts its snapshot now: nothing was written since this read
            // began, so it reads the same rows.
            reader = m_ctx.db->openReader();
            if (!reader || !reader->begin(false)) {
                // Out of files or memory for another connection: a client may try again.
                HttpResponse busy = errorResponse(PgError{
                    503, u"PGRST000"_s, u"The server cannot read the rows now; try again shortly"_s,
                    QJsonValue::Null, QJsonValue::Null});
                busy.setHeader("Retry-After", "1");
                return busy;
            }
        }
        Database& db = reader ? *reader : *m_ctx.db;
        if (prefs.countExact) {
            const std::optional<qint64> all = countRows(db, countSql, false);
            if (all)
                total = QByteArray::number(*all);
            if (reader && all)
                count = std::clamp<qint64>(*all - offset, 0,
                                           span < 0 ? std::numeric_limits<qint64>::max() : span);
        }
        if (reader && !prefs.countExact) {
            const std::optional<qint64> ranged =
                countRows(db,
                          u"SELECT count(*) FROM (SELECT 1 FROM "_s + quoteIdent(table.name)
                              + u" WHERE " + w.sql + u" LIMIT ? OFFSET ?)",
                          true);
            if (!ranged)
                return errorResponse(internalError(reader->lastError()));
            count = *ranged;
        }
        tx.commit();
    }
    if (prefs.countExact && total != "*" && offset > total.toLongLong())
        return errorResponse(rangeError(u"An offset of "_s + QString::number(offset)
                                        + u" was requested, but there are only "
                                        + QString::fromLatin1(total) + u" rows."));
    if (wantsObject && count != 1)
        return errorResponse(
            PgError{406, u"PGRST116"_s, u"Cannot coerce the result to a single JSON object"_s,
                    QString(u"The result contains "_s + QString::number(count) + u" rows"),
                    QJsonValue::Null});
    int status = 200;
    if (prefs.countExact && total != "*" && count < total.toLongLong() && count > 0)
        status = 206;
    HttpResponse r = rowsResponse(status, body, prefs);
    if (reader) {
        Statement st = reader->prepareTransient(sql);
        if (!st.isValid())
            return errorResponse(internalError(reader->lastError()));
        bindAll(st);
        r.streamBody(
            std::make_shared<RowStream>(std::move(reader), std::move(st),
                                        RowWriter(RowJson(table, outputs, false), !wantsObject)),
            -1);
    }
    r.setHeader("Content-Range",
                count ? QByteArray(QByteArray::number(offset) + '-'
                                   + QByteArray::number(offset + count - 1) + '/' + total)
                      : QByteArray("*/" + total));
    if (wantsObject)
        r.setHeader("Content-Type", "application/vnd.pgrst.object+json; charset=utf-8");
    return r;
}

HttpResponse RestService::post(const HttpRequest& request, const Table& table, const Caller& caller)
{
    const auto read = readTableRequest(request, table);
    if (const auto* e = errorOf(read))
        return errorResponse(*e);
    const auto& [q, prefs, outputs] = std::get<TableRequest>(read);

    const std::optional<QJsonDocument> doc = jsonBody(request.body);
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
    QList<int> payloadIndexes;
    for (const QString& key : std::as_const(payloadColumns)) {
        const int index = table.indexOf(key);
        if (index < 0)
            return errorResponse(missingColumn(table, key));
        payloadIndexes << index;
    }

    const bool upsert = prefs.resolution != Preferences::Resolution::None;
    QStringList conflict = q.onConflict.value_or(table.primaryKey);
    if (upsert && !table.hasUniqueKey(conflict))
        return errorResponse(
            PgError{400, u"42P10"_s,
                    u"there is no unique or exclusion constraint matching the ON CONFLICT target"_s,
                    QJsonValue::Null, QJsonValue::Null});
    if (!caller.authenticated)
        return errorResponse(rlsError(table, true));

    Transaction tx(*m_ctx.db, true);
    if (!tx.isOpen())
        return errorResponse(internalError(m_ctx.db->lastError()));
    if (!objects.isEmpty() && !userExists(*m_ctx.db, caller.userId))
        return errorResponse(missingUserError(table, caller.userId));

    const bool representation = prefs.returnMode == Preferences::Return::Representation;
    const QString columns = allColumns(table);
    QStringList marks;
    for (qsizetype i = 0; i < table.columns.size(); ++i)
        marks << u"?"_s;
    const QString insertSql = u"INSERT INTO "_s + quoteIdent(table.name) + u" (" + columns
                              + u") VALUES (" + marks.join(u", ") + u')'
                              + (representation ? u" RETURNING "_s + columns : QString());
    // The statements of a merge, built only for an upsert.
    QStringList setParts;
    QString findSql;
    QString updateSql;
    QString selectByRowid;
    if (upsert) {
        for (int index : std::as_const(payloadIndexes))
            setParts << quoteIdent(table.columns.at(index).name) + u" = ?";
        QStringList conflictParts;
        for (const QString& c : std::as_const(conflict))
            conflictParts << quoteIdent(c) + u" = ?";
        findSql = u"SELECT \"user_id\", rowid FROM "_s + quoteIdent(table.name) + u" WHERE "
                  + conflictParts.join(u" AND ");
        updateSql = u"UPDATE "_s + quoteIdent(table.name) + u" SET " + setParts.join(u", ")
                    + u" WHERE rowid = ?"
                    + (representation ? u" RETURNING "_s + columns : QString());
        selectByRowid =
            u"SELECT "_s + columns + u" FROM " + quoteIdent(table.name) + u" WHERE rowid = ?";
    }

    ReplySpool body("[");
    int inserted = 0;
    int updated = 0;
    int returned = 0;
    QList<SqlValue> firstKey; // the first written row's primary key, for Location
    auto noteKey = [&](const QList<SqlValue>& values) {
        if (!firstKey.isEmpty())
            return;
        for (const QString& k : table.primaryKey)
            firstKey << values.at(table.indexOf(k));
    };
    const RowJson rowJson(table, outputs, true);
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
        const int owner = table.userIdIndex();
        const SqlValue& ownerValue = values.at(owner);
        if (isNull(ownerValue) || std::get<QString>(ownerValue) != caller.userId)
            return errorResponse(rlsError(table, false));
        for (int i = 0; i < table.columns.size(); ++i) {
            if (table.columns.at(i).notNull && isNull(values.at(i)))
                return errorResponse(notNullError(table, table.columns.at(i)));
        }

        if (upsert) {
            Statement find = m_ctx.db->prepareTransient(findSql);
            bool anyNull = false;
            for (qsizetype k = 0; k < conflict.size(); ++k) {
                const SqlValue& v = values.at(table.indexOf(conflict.at(k)));
                anyNull = anyNull || isNull(v);
                find.bind(int(k) + 1, v);
            }
            if (!anyNull && find.step() == SQLITE_ROW) {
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
                    const int rc = up.step();
                    if (rc == SQLITE_ROW)
                        emitRow(up);
                    else if (rc != SQLITE_DONE)
                        return errorResponse(constraintError(table, up.extendedError()));
                } else if (representation) {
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
        Statement ins = m_ctx.db->prepare(insertSql);
        for (int i = 0; i < values.size(); ++i)
            ins.bind(i + 1, values.at(i));
        const int rc = ins.step();
        if (rc == SQLITE_ROW) {
            emitRow(ins);
        } else if (rc != SQLITE_DONE) {
            const int code = ins.extendedError();
            QString detail;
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
    if (!tx.commit())
        return errorResponse(internalError(m_ctx.db->lastError()));
    const int status = (upsert && inserted == 0 && updated > 0
                        && prefs.resolution == Preferences::Resolution::MergeDuplicates)
                           ? 200
                           : 201;
    if (!representation) {
        HttpResponse r = noBody(status, prefs);
        if (prefs.returnMode == Preferences::Return::HeadersOnly && !firstKey.isEmpty()) {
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

HttpResponse RestService::patch(const HttpRequest& request, const Table& table,
                                const Caller& caller)
{
    const auto read = readTableRequest(request, table);
    if (const auto* e = errorOf(read))
        return errorResponse(*e);
    const auto& [q, prefs, outputs] = std::get<TableRequest>(read);
    const std::optional<QJsonDocument> doc = jsonBody(request.body);
    if (!doc || !doc->isObject())
        return errorResponse(invalidJson());
    const QJsonObject object = doc->object();

    QStringList setParts;
    QList<SqlValue> setValues;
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
        setParts << quoteIdent(column->name) + u" = ?";
        setValues << o.value;
    }
    const auto where = callerWhere(table, q, caller);
    if (const auto* e = errorOf(where))
        return errorResponse(*e);
    const SqlFragment& w = std::get<SqlFragment>(where);
    const bool representation = prefs.returnMode == Preferences::Return::Representation;
    if (setParts.isEmpty())
        return representation ? rowsResponse(200, "[]", prefs) : noBody(204, prefs);

    Transaction tx(*m_ctx.db, true);
    if (!tx.isOpen())
        return errorResponse(internalError(m_ctx.db->lastError()));
    Statement st = m_ctx.db->prepareTransient(
        u"UPDATE "_s + quoteIdent(table.name) + u" SET " + setParts.join(u", ") + u" WHERE " + w.sql
        + (representation ? u" RETURNING "_s + allColumns(table) : QString()));
    if (!st.isValid())
        return errorResponse(internalError(m_ctx.db->lastError()));
    int b = 1;
    for (const SqlValue& v : std::as_const(setValues))
        st.bind(b++, v);
    for (const SqlValue& v : w.binds)
        st.bind(b++, v);
    ReplySpool body("[");
    const SteppedRows rows = appendRows(st, RowJson(table, outputs, true), body);
    if (rows.rc != SQLITE_DONE)
        return errorResponse(constraintError(table, st.extendedError()));
    const qint64 changed = representation ? rows.count : m_ctx.db->changes();
    // Moving a row to another owner fails the policy's check; nothing is written.
    if (changesOwner && changed > 0)
        return errorResponse(rlsError(table, false));
    body.append("]");
    if (!tx.commit())
        return errorResponse(internalError(m_ctx.db->lastError()));
    return representation ? rowsResponse(200, body, prefs) : noBody(204, prefs);
}

HttpResponse RestService::remove(const HttpRequest& request, const Table& table,
                                 const Caller& caller)
{
    const auto scoped = readScopedRequest(request, table, caller);
    if (const auto* e = errorOf(scoped))
        return errorResponse(*e);
    const auto& [q, prefs, outputs] = std::get<ScopedRequest>(scoped).read;
    const SqlFragment& w = std::get<ScopedRequest>(scoped).where;
    const bool representation = prefs.returnMode == Preferences::Return::Representation;

    Transaction tx(*m_ctx.db, true);
    if (!tx.isOpen())
        return errorResponse(internalError(m_ctx.db->lastError()));
    Statement st = m_ctx.db->prepareTransient(
        u"DELETE FROM "_s + quoteIdent(table.name) + u" WHERE " + w.sql
        + (representation ? u" RETURNING "_s + allColumns(table) : QString()));
    int b = 1;
    for (const SqlValue& v : w.binds)
        st.bind(b++, v);
    ReplySpool body("[");
    if (appendRows(st, RowJson(table, outputs, true), body).rc != SQLITE_DONE)
        return errorResponse(internalError(m_ctx.db->lastError()));
    body.append("]");
    if (!tx.commit())
        return errorResponse(internalError(m_ctx.db->lastError()));
    return representation ? rowsResponse(200, body, prefs) : noBody(204, prefs);
}
