// Table reads: rows made whole for a small reply, or as the client takes them for a large one.
#include "RestService.h"

#include "RestRequest.h"
#include "RowStream.h"

#include <sqlite3.h>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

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

// `maxRows` (when above 0) caps what one read returns, as PostgREST's max-rows does: the range
// ends that many rows after its first.
std::variant<RowRange, PgError> requestedRange(const HttpRequest& request, const RestQuery& q,
                                               qint64 maxRows)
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
    if (maxRows > 0 && r.upper - r.lower >= maxRows)
        r.upper = r.lower + maxRows - 1;
    return r;
}

} // namespace

HttpResponse RestService::get(const HttpRequest& request, const Table& table, const Caller& caller)
{
    const auto scoped = RestRequest::readScopedRequest(request, table, caller);
    if (const auto* e = RestRequest::errorOf(scoped))
        return errorResponse(*e);
    const auto& [q, prefs, outputs] = std::get<RestRequest::ScopedRequest>(scoped).read;
    const SqlFragment& w = std::get<RestRequest::ScopedRequest>(scoped).where;
    const auto order = buildOrder(table, q.order);
    if (const auto* e = RestRequest::errorOf(order))
        return errorResponse(*e);
    const auto range = requestedRange(request, q, m_ctx.maxRowsPerRead);
    if (const auto* e = std::get_if<PgError>(&range))
        return errorResponse(*e);
    const RowRange rows = std::get<RowRange>(range);

    // Every row has the caller's id for its owner, as the filter asks: it is written from the
    // filter's value, not read back from each row.
    const QString* const ownerBind =
        w.binds.isEmpty() ? nullptr : std::get_if<QString>(&w.binds.constFirst());
    const int owner = ownerBind ? table.userIdIndex() : -1;
    const QString ownerId = ownerBind ? *ownerBind : QString();
    QString sql = u"SELECT "_s + columnList(table, outputs, owner) + u" FROM "
                  + quoteIdent(table.name) + u" WHERE " + w.sql;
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
    LentReader reader;
    {
        Transaction tx(*m_ctx.db, false);
        Statement st = m_ctx.db->prepareReused(sql);
        if (!st.isValid())
            return errorResponse(RestRequest::internalError(m_ctx.db->lastError()));
        bindAll(st);
        RowWriter writer(RowJson(table, outputs, false, owner, ownerId), !wantsObject);
        const RowWriter::Result made = writer.write(st, body, kWholeReplyBytes);
        if (made == RowWriter::Result::Failed)
            return errorResponse(RestRequest::internalError(m_ctx.db->lastError()));
        count = writer.rows();
        if (made == RowWriter::Result::Full) {
            body = QByteArray();
            // Its own connection starts its snapshot now: nothing was written since this read
            // began, so it reads the same rows.
            bool allLent = false;
            const QString sharer = shareOwner(caller, request.peer);
            reader = m_ctx.readers->take(sharer, &allLent);
            if (!reader && allLent && !m_ctx.readers->queueFull(sharer)) {
                // No read connection is free for this caller: it waits for its turn, and is
                // read again from there, in a snapshot of that moment.
                return HttpResponse::later(
                    [this, request, &table, caller, sharer](const HttpResponse::Finish& finish) {
                        m_ctx.readers->whenFree(sharer, [this, request, &table, caller, finish] {
                            HttpResponse again = get(request, table, caller);
                            if (again.isDeferred())
                                again.deferred(finish);
                            else
                                finish(std::move(again));
                        });
                    });
            }
            if (!reader) {
                // Out of files or memory for another connection, or too many of this caller's
                // replies waiting for one: a client may try again.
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
                return errorResponse(RestRequest::internalError(reader->lastError()));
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
    HttpResponse r = RestRequest::rowsResponse(status, body, prefs);
    if (reader) {
        Statement st = reader->prepareTransient(sql);
        if (!st.isValid())
            return errorResponse(RestRequest::internalError(reader->lastError()));
        bindAll(st);
        r.streamBody(std::make_shared<RowStream>(
                         m_ctx.readers, std::move(reader), std::move(st),
                         RowWriter(RowJson(table, outputs, false, owner, ownerId), !wantsObject)),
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
