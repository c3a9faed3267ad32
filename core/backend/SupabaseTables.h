/*
 * Turns typed rows into REST requests and replies back into typed rows, so callers do not handle
 * JSON themselves. Reads decode the reply into a list, while writes encode their rows first and
 * return an encoding error before anything is sent. Most writes then pass through durableMutate,
 * but upsertImmediate goes to rawMutate and batches to insertBatchRaw. Failures come back as
 * BackendError values in the result. Arguments are taken by value so that each coroutine owns them
 * across its suspensions.
 */
#pragma once

// Definitions of SupabaseManager's typed table operations: whole rows of one REST table,
// generic over the row types (anything with decode(JsonReader&) / encode(JsonWriter&), coded
// with wire dates). Included by SupabaseManager.h.

#include "backend/SupabaseManager.h"

// Reads with a single GET. The question mark is added here, so the query comes without one:
// "clients" with "select=id" requests /rest/v1/clients?select=id.
template <typename Row>
QCoro::Task<BackendResult<QList<Row>>> SupabaseManager::fetch(QString table, QString query)
{
    // The anonymous caller's empty tables would read as the user's: nothing is fetched.
    if (!hasAccessToken())
        co_return BackendError::authFailed(QStringLiteral("Not signed in"));
    // The query goes out exactly as the caller wrote it.
    std::optional<QNetworkRequest> request =
        makeRequest(QStringLiteral("/rest/v1/") + table + u'?' + query);
    if (!request)
        co_return BackendError::requestFailed();
    const HttpReply reply = co_await send(*request, "GET", std::nullopt);
    // A reply without an HTTP status carries its own error, so this test comes before the status
    // is judged.
    if (!reply.hasStatus())
        co_return reply.errorWithoutStatus();
    if (!reply.accepted())
        co_return BackendError::requestFailed();
    co_return decodeRows<Row>(reply.body);
}

// Takes the rows as one JSON array from fetchWhole and decodes them one at a time, keeping their
// order.
template <typename Row>
QCoro::Task<BackendResult<QList<Row>>> SupabaseManager::fetchAll(QString table, QString query)
{
    const BackendResult<QJsonArray> whole = co_await fetchWhole(std::move(table), std::move(query));
    if (!whole)
        co_return whole.error();
    QList<Row> rows;
    rows.reserve(whole->size());
    for (qsizetype i = 0; i < whole->size(); ++i) {
        // The index becomes the row's path for decoding, so the third row is "[2]". One row that
        // fails to decode fails the whole read, and the rows decoded before it are dropped.
        Result<Row> row = JsonReader::decodeValue<Row>(whole->at(i), DateForm::wireText,
                                                       u'[' + QString::number(i) + u']');
        if (!row)
            co_return BackendError::decoding(row.errorMessage());
        rows.append(std::move(row).value());
    }
    co_return rows;
}

template <typename Row>
QCoro::Task<BackendStatus> SupabaseManager::insert(QString table, Row row)
{
    BackendResult<QByteArray> body = encodeRow(row);
    if (!body)
        co_return body.error();
    co_return co_await durableMutate(QStringLiteral("POST"), table, std::move(*body), std::nullopt);
}

template <typename Row>
QCoro::Task<BackendStatus> SupabaseManager::insertBatch(QString table, QList<Row> rows)
{
    // An empty batch succeeds without a request.
    if (rows.isEmpty())
        co_return BackendStatus::success();
    Result<QJsonArray> array = Json::encodeArray(rows, DateForm::wireText);
    if (!array)
        co_return BackendError::encoding(array.error().message);
    co_return co_await insertBatchRaw(std::move(table), uniformBatchBody(*array));
}

template <typename Row>
QCoro::Task<BackendStatus> SupabaseManager::update(QString table, QUuid id, Row row)
{
    BackendResult<QByteArray> body = encodeRow(row);
    if (!body)
        co_return body.error();
    co_return co_await durableMutate(QStringLiteral("PATCH"), table + idFilter(id),
                                     std::move(*body), std::nullopt);
}

// Shared by upsert and insertIgnoringDuplicate, which differ only in the Prefer value. The
// conflict column joins the path unescaped, as in "user_settings?on_conflict=user_id".
template <typename Row>
QCoro::Task<BackendStatus>
SupabaseManager::durablePostOnConflict(QString table, Row row, QString onConflict, QString prefer)
{
    BackendResult<QByteArray> body = encodeRow(row);
    if (!body)
        co_return body.error();
    co_return co_await durableMutate(QStringLiteral("POST"),
                                     table + QStringLiteral("?on_conflict=") + onConflict,
                                     std::move(*body), std::move(prefer));
}

template <typename Row>
QCoro::Task<BackendStatus> SupabaseManager::upsert(QString table, Row row, QString onConflict)
{
    // With merge-duplicates, a row that conflicts on the named column updates the stored one.
    return durablePostOnConflict(std::move(table), std::move(row), std::move(onConflict),
                                 QStringLiteral("resolution=merge-duplicates"));
}

template <typename Row>
QCoro::Task<BackendStatus> SupabaseManager::insertIgnoringDuplicate(QString table, Row row,
                                                                    QString onConflict)
{
    // With ignore-duplicates, the stored row stays as it is and the new one is skipped.
    return durablePostOnConflict(std::move(table), std::move(row), std::move(onConflict),
                                 QStringLiteral("resolution=ignore-duplicates,return=minimal"));
}

// Merges like upsert, but through rawMutate, and takes the conflict column before the row.
template <typename Row>
QCoro::Task<BackendStatus> SupabaseManager::upsertImmediate(QString table, QString conflictColumn,
                                                            Row row)
{
    BackendResult<QByteArray> body = encodeRow(row);
    if (!body)
        co_return body.error();
    co_return co_await rawMutate(
        QStringLiteral("POST"), table + QStringLiteral("?on_conflict=") + conflictColumn,
        std::move(*body), QStringLiteral("resolution=merge-duplicates,return=minimal"));
}
