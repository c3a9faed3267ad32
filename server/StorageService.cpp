/*
 * Serves a one-bucket object store over HTTP, with metadata rows in SQLite and the bytes in files
 * under the data directory. A request passes the bearer check, then the bucket, key and owner
 * checks, before it reaches upload, download or removal. An upload commits its row together with a
 * pending entry and only then moves the staged file into place; a removal commits the row's
 * deletion with a removal entry and only then deletes the file. The constructor works through
 * entries that a dead process left behind, so the order of commit and file step must stay as it
 * is. checkHead() gives an upload's refusals from the request head, before the body is read.
 */
#include "StorageService.h"

#include "DownloadConditions.h"
#include "MultipartForm.h"
#include "RestService.h"
#include "StorageFiles.h"
#include "ValueCodec.h"

#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <memory>

using namespace Qt::StringLiterals;
using StorageFiles::isInside;

// The one bucket there is: a path that names another gets noBucket(). The same text is the
// bucket_id of the rows and the folder name under storage/, so a change here would cut existing
// rows and files off.
const QString StorageService::kBucket = u"studio-files"_s;

namespace {

// Storage answers client errors with HTTP 400 and the real status as a string in the body.
HttpResponse storageError(const QString& statusCode, const QString& code, const QString& error,
                          const QString& message, int httpStatus = 400)
{
    const QJsonObject body{{u"statusCode"_s, statusCode},
                           {u"code"_s, code},
                           {u"error"_s, error},
                           {u"message"_s, message}};
    return HttpResponse::json(httpStatus, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// Also the answer to callers who may not see an object: download() and removeOne() send it for an
// anonymous caller or another user's folder, so the reply does not tell a hidden object from a
// missing one.
HttpResponse notFound()
{
    return storageError(u"404"_s, u"NoSuchKey"_s, u"not_found"_s, u"Object not found"_s);
}

// The object is there but cannot be read just now (at the open-file limit, say): a client
// must not take it for deleted.
HttpResponse unreadable()
{
    HttpResponse r = storageError(u"503"_s, u"SlowDown"_s, u"Service Unavailable"_s,
                                  u"The object cannot be read just now; try again shortly"_s, 503);
    r.setHeader("Retry-After", "1");
    return r;
}

HttpResponse noBucket()
{
    return storageError(u"404"_s, u"NoSuchBucket"_s, u"Bucket not found"_s, u"Bucket not found"_s);
}

// An upload gets this in four cases: no signed-in caller, a name in another user's folder, an
// existing row with another owner, and a caller whose account is gone.
HttpResponse rlsDenied()
{
    return storageError(u"403"_s, u"AccessDenied"_s, u"Unauthorized"_s,
                        u"new row violates row-level security policy"_s);
}

HttpResponse invalidKey(const QString& name)
{
    return storageError(u"400"_s, u"InvalidKey"_s, u"Invalid Key"_s, u"Invalid key: "_s + name);
}

// The HTTP status stays 400 here; the 413 is only in the body.
HttpResponse tooLarge()
{
    return storageError(u"413"_s, u"EntityTooLarge"_s, u"Payload too large"_s,
                        u"The object exceeded the maximum allowed size"_s);
}

HttpResponse badForm(const QString& message)
{
    return storageError(u"400"_s, u"InvalidRequest"_s, u"Bad Request"_s, message);
}

// Room for a form's boundaries and part headers around an object of the largest size.
constexpr qint64 kMaxFormFramingBytes = 64 * 1024;

// The default text fits uploads; notDeleted() passes its own for removals.
HttpResponse internalError(const QString& message = u"Could not store the object"_s)
{
    return storageError(u"500"_s, u"InternalError"_s, u"Internal"_s, message, 500);
}

// On a full disk a 503, as a retry can succeed once there is room.
HttpResponse diskFull()
{
    HttpResponse r = storageError(u"503"_s, u"InsufficientStorage"_s, u"Service Unavailable"_s,
                                  u"the server's disk is full"_s, 503);
    r.setHeader("Retry-After", "1");
    return r;
}

// A change the database could not make: on a full disk as diskFull(); else as `otherwise`.
HttpResponse writeFailure(const Database& db, HttpResponse otherwise)
{
    // SQLite keeps the primary result code in the low byte of an extended one, so the mask lets
    // extended forms of SQLITE_FULL match too.
    return (db.failure() & 0xff) == SQLITE_FULL ? diskFull() : otherwise;
}

// An object file that could not be written or moved into place.
HttpResponse fileFailure(StorageFiles::Failure failure, const QString& name)
{
    switch (failure) {
    case StorageFiles::Failure::Name:
        return invalidKey(name);
    case StorageFiles::Failure::Full:
        return diskFull();
    // Callers come here only after a failed step, so a None, which gives no reason, is answered as
    // an internal error as well.
    case StorageFiles::Failure::None:
    case StorageFiles::Failure::Internal:
        break;
    }
    return internalError();
}

// Turns a stored timestamp into the HTTP date form, dropping the fraction: 1,700,000,000,900,000
// microseconds become "Tue, 14 Nov 2023 22:13:20 GMT". Two changes within one second therefore get
// the same Last-Modified, which is why download() does not rely on the date alone. The C locale
// keeps day and month names English on any server, and a timestamp that cannot be parsed comes out
// as the start of 1970.
QByteArray httpDate(const QString& timestamp)
{
    const auto micros = ValueCodec::timestampMicros(timestamp);
    const QDateTime dt = QDateTime::fromMSecsSinceEpoch(micros.value_or(0) / 1000, Qt::UTC);
    return QLocale::c().toString(dt, u"ddd, dd MMM yyyy HH:mm:ss 'GMT'"_s).toLatin1();
}

constexpr qint64 kMicrosPerSecond = 1000 * 1000;

// Notes when `name` lost its object. An entry matters only to an object uploaded at that name
// within its second, so older entries of names that hold nothing go.
bool recordDeletion(Database& db, const QString& name)
{
    const qint64 now = ValueCodec::timestampMicros(ValueCodec::nowTimestamp()).value_or(0);
    // One entry for each name: a later deletion overwrites the time of the earlier one.
    Statement put = db.prepare(
        u"INSERT INTO storage_deletions (bucket_id, name, deleted_at) VALUES (?, ?, ?) "
        "ON CONFLICT (bucket_id, name) DO UPDATE SET deleted_at = excluded.deleted_at"_s);
    put.bind(1, StorageService::kBucket);
    put.bind(2, name);
    put.bind(3, now);
    if (put.step() != SQLITE_DONE)
        return false;
    // The entry just written has deleted_at equal to `now` and so survives. The two-second margin
    // keeps an entry until its whole second is over: one made at 10.2 s can go only after 12.2 s,
    // when no new upload can fall in second 10. Entries of names that hold an object again stay,
    // as uploadedInTheSecondOfADeletion() still reads them.
    Statement prune = db.prepare(
        u"DELETE FROM storage_deletions WHERE deleted_at < ? AND NOT EXISTS (SELECT 1 FROM "
        "storage_objects o WHERE o.bucket_id = storage_deletions.bucket_id "
        "AND o.name = storage_deletions.name)"_s);
    prune.bind(1, now - 2 * kMicrosPerSecond);
    return prune.step() == SQLITE_DONE;
}

// Absent and Failed are kept apart for removeOne(), which answers the first as not found and the
// second as a server error.
enum class RowRemoval
{
    Removed,
    Absent,
    Failed
};

// The owner's row of the object `name`, with an entry that has its file removed once the
// transaction holds: at the next start, should the server die first.
RowRemoval deleteObjectRow(Database& db, const QString& name, const QString& ownerId)
{
    // The owner is part of the condition, so a row that belongs to someone else counts as Absent.
    Statement del = db.prepare(
        u"DELETE FROM storage_objects WHERE bucket_id = ? AND name = ? AND owner_id = ?"_s);
    del.bind(1, StorageService::kBucket);
    del.bind(2, name);
    del.bind(3, ownerId);
    if (del.step() != SQLITE_DONE)
        return RowRemoval::Failed;
    // Must be read straight after the DELETE: the statements run below would replace the count.
    if (db.changes() == 0)
        return RowRemoval::Absent;
    // Both entries belong to the caller's transaction. When either fails, the row is already
    // deleted inside that transaction, so the caller must not commit it.
    return StorageFiles::recordRemoval(db, StorageService::kBucket, name)
                   && recordDeletion(db, name)
               ? RowRemoval::Removed
               : RowRemoval::Failed;
}

// Whether the object now at `name` was uploaded in the same second as the name's last
// deletion: then a download of the deleted object could carry the same Last-Modified.
bool uploadedInTheSecondOfADeletion(Database& db, const QString& name, const QString& createdAt)
{
    // The answer goes to DownloadConditions::rangeApplies() in download(). A wrong "true" costs at
    // most a whole object sent where a range would have done; a wrong "false" could join bytes of
    // two different objects.
    Statement find =
        db.prepare(u"SELECT deleted_at FROM storage_deletions WHERE bucket_id = ? AND name = ?"_s);
    find.bind(1, StorageService::kBucket);
    find.bind(2, name);
    const int rc = find.step();
    if (rc == SQLITE_DONE)
        return false;
    const std::optional<qint64> created = ValueCodec::timestampMicros(createdAt);
    if (rc != SQLITE_ROW || !created)
        return true; // cannot tell: the date proves nothing
    // Whole seconds are compared, as that is all Last-Modified carries. A deletion at 10,400,000
    // and an upload at 10,900,000 both give 10, so the date is ambiguous; an upload at 11,100,000
    // gives 11 and is not. With >= a deletion dated later than the upload, as after the clock was
    // set back, counts as ambiguous too.
    return find.integer(0) / kMicrosPerSecond >= *created / kMicrosPerSecond;
}

HttpResponse notDeleted(const Database& db)
{
    return writeFailure(db, internalError(u"Could not delete the object"_s));
}

} // namespace

QString StorageService::bucketDirectory(const ServerContext& context)
{
    return QDir(context.dataDir).filePath(u"storage/"_s + kBucket);
}

// Checks the form of the name before its owner, so a malformed name is Invalid whoever's folder it
// is in. For the user "u1", "u1/a.png" is Ok, "u2/a.png" is OtherOwner, and "u1" alone is Invalid
// because an object must lie inside a folder.
StorageService::NameCheck StorageService::checkName(const QString& name, const QString& userId)
{
    // The limit counts UTF-8 bytes, not characters: 600 letters of two bytes each make 1,200 and
    // are refused.
    if (name.isEmpty() || name.toUtf8().size() > 1024 || name.startsWith(u'/'))
        return NameCheck::Invalid;
    // A backslash separates folders on Windows, where it would add path steps that the split at
    // '/' below does not see.
    for (QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == u'\\')
            return NameCheck::Invalid;
    }
    const QStringList segments = name.split(u'/');
    if (segments.size() < 2)
        return NameCheck::Invalid;
    // "u1/../u2/a" starts with the right folder yet leads to another one, so dot segments are
    // refused wherever they stand. The empty-segment test also catches double slashes and a slash
    // at the end.
    for (const QString& s : segments) {
        if (s.isEmpty() || s == u"." || s == u"..")
            return NameCheck::Invalid;
    }
    // The owner-folder policy: the first folder is the caller's own id.
    if (segments.first() != userId)
        return NameCheck::OtherOwner;
    return NameCheck::Ok;
}

// Interrupted uploads and removals are settled here, before this object can handle a request, so
// that no request meets a row whose file step is still open.
StorageService::StorageService(ServerContext& context)
    : m_ctx(context)
{
    StorageFiles::finishInterrupted(*m_ctx.db, m_ctx.dataDir, bucketDirectory(m_ctx));
}

QString StorageService::ownerFolder(const QString& name) const
{
    return StorageFiles::ownerFolder(bucketDirectory(m_ctx), name);
}

// Call this only after the transaction that deleted the rows has committed. Were the files to go
// first, a failed commit would leave rows without their bytes.
void StorageService::removeObjectFiles(const QStringList& names)
{
    QStringList removed;
    for (const QString& name : names) {
        if (StorageFiles::removeObjectFile(bucketDirectory(m_ctx), name))
            removed << name;
    }
    // A file still there keeps its entry, and the next start tries again.
    StorageFiles::clearRemovals(*m_ctx.db, kBucket, removed);
}

// An empty result means that the name has no usable path; upload() answers it as an invalid key,
// download() as not found.
QString StorageService::filePathFor(const QString& name) const
{
    return StorageFiles::filePathFor(bucketDirectory(m_ctx), name);
}

// Returns the refusal to send, or nothing once *caller is filled in; on a refusal *caller is left
// untouched. Passing does not mean that the caller is signed in: each route looks at
// caller.authenticated itself.
std::optional<HttpResponse> StorageService::callerOf(const HttpRequest& request,
                                                     Caller* caller) const
{
    const BearerCheck check = checkBearer(request, m_ctx.secrets.jwtSecret);
    if (check.kind == BearerCheck::Kind::Invalid)
        return storageError(u"403"_s, u"AccessDenied"_s, u"Unauthorized"_s, u"invalid signature"_s);
    if (check.kind == BearerCheck::Kind::Expired)
        return storageError(u"403"_s, u"AccessDenied"_s, u"Unauthorized"_s,
                            u"\"exp\" claim timestamp check failed"_s);
    if (check.kind == BearerCheck::Kind::Premature)
        return storageError(u"403"_s, u"AccessDenied"_s, u"Unauthorized"_s,
                            u'"' + check.claim + u"\" claim timestamp check failed");
    *caller = check.caller;
    return std::nullopt;
}

// An empty result only lets the body come in and approves nothing, since handle() and upload()
// repeat these checks on the full request.
std::optional<HttpResponse> StorageService::checkHead(const HttpRequest& head,
                                                      const QString& subPath, qint64 bodyLength)
{
    if ((head.method != "POST" && head.method != "PUT") || !subPath.startsWith(u"object/"))
        return std::nullopt;
    // Checked on the raw path because subPath is a QString, in which invalid bytes no longer show.
    if (!QByteArrayView(percentDecodeBytes(head.path, false)).isValidUtf8())
        return invalidKey(subPath);
    Caller caller;
    if (auto refused = callerOf(head, &caller))
        return refused;
    // 7 is the length of "object/". From "object/studio-files/u1/a.png" this leaves
    // "studio-files/u1/a.png"; the first slash is at 12 and the name is "u1/a.png".
    const QString rest = subPath.mid(7);
    const qsizetype slash = rest.indexOf(u'/');
    // handle() refuses an upload to either kind of path whatever its body holds.
    if (rest.startsWith(u"authenticated/") || slash < 0)
        return std::nullopt;
    if (rest.left(slash) != kBucket)
        return noBucket();
    const QString name = rest.mid(slash + 1);
    if (name.isEmpty())
        return std::nullopt;
    // The same refusals as the upload itself, before 50 MB arrive. A form's object is known
    // only once it is read; its framing is allowed for here.
    if (isFormData(head.header("content-type")))
        bodyLength = std::max<qint64>(0, bodyLength - kMaxFormFramingBytes);
    // A form of 70,000 bytes counts as 4,464 here (70,000 - 65,536) and one of 60,000 as 0. This
    // is the limit that upload() sets on a whole form, so nothing is refused early that would have
    // been accepted later.
    return uploadRefusal(name, caller, bodyLength);
}

// Shared by checkHead() and upload() so that both refuse alike. The caller and the name are judged
// before the size, and an object of exactly kMaxObjectBytes is still accepted.
std::optional<HttpResponse> StorageService::uploadRefusal(const QString& name, const Caller& caller,
                                                          qint64 size)
{
    if (!caller.authenticated)
        return rlsDenied();
    switch (checkName(name, caller.userId)) {
    case NameCheck::Invalid:
        return invalidKey(name);
    case NameCheck::OtherOwner:
        return rlsDenied();
    case NameCheck::Ok:
        break;
    }
    if (size > kMaxObjectBytes)
        return tooLarge();
    return std::nullopt;
}

// Routes by path first and method second, so a wrong bucket is reported before a wrong method.
HttpResponse StorageService::handle(const HttpRequest& request, const QString& subPath)
{
    if (!subPath.startsWith(u"object/"))
        return storageError(u"404"_s, u"NotFound"_s, u"Not Found"_s, u"Route not found"_s, 404);
    // Object keys are text: bytes that are not UTF-8 would fold into another key.
    if (!QByteArrayView(percentDecodeBytes(request.path, false)).isValidUtf8())
        return invalidKey(subPath.mid(7));
    Caller caller;
    if (auto refused = callerOf(request, &caller))
        return *refused;
    QString rest = subPath.mid(7);
    bool authenticatedRoute = false;
    // 14 is the length of "authenticated/". The prefix is dropped and the rest read as usual, but
    // the route serves only GET and HEAD; `authenticatedRoute` keeps the changing methods off it.
    if (rest.startsWith(u"authenticated/")) {
        authenticatedRoute = true;
        rest = rest.mid(14);
    }
    // Splits at the first slash only, so the name keeps its own slashes. Without a slash the whole
    // rest is the bucket and the name is empty.
    const qsizetype slash = rest.indexOf(u'/');
    const QString bucket = slash < 0 ? rest : rest.left(slash);
    const QString name = slash < 0 ? QString() : rest.mid(slash + 1);
    if (bucket != kBucket)
        return noBucket();
    const QByteArray& m = request.method;
    // A DELETE on the bucket itself carries the names in its body.
    if (name.isEmpty()) {
        if (m == "DELETE" && !authenticatedRoute)
            return removeMany(request, caller);
        return storageError(u"404"_s, u"NotFound"_s, u"Not Found"_s, u"Route not found"_s, 404);
    }
    // HEAD goes the same way as GET, so its headers are worked out by the same code.
    if (m == "GET" || m == "HEAD")
        return download(request, name, caller);
    if (authenticatedRoute)
        return storageError(u"405"_s, u"MethodNotAllowed"_s, u"Method Not Allowed"_s,
                            u"Method not allowed"_s, 405);
    if (m == "POST" || m == "PUT")
        return upload(request, name, caller);
    if (m == "DELETE")
        return removeOne(name, caller);
    return storageError(u"405"_s, u"MethodNotAllowed"_s, u"Method Not Allowed"_s,
                        u"Method not allowed"_s, 405);
}

// Works in a fixed order: check and unpack the request, write the row, make the folders, stage the
// bytes, record the pending entry, commit, move the file, clear the entry. Each failure must take
// back just what the steps before it did, which is why the exits below differ.
HttpResponse StorageService::upload(const HttpRequest& request, const QString& name,
                                    const Caller& caller)
{
    const QByteArray contentType = request.header("content-type");
    const bool form = isFormData(contentType);
    // A form's file size is not known yet, so 0 goes in and only the caller and the name are
    // judged; the size is checked once the form is parsed.
    if (auto refused = uploadRefusal(name, caller, form ? 0 : request.body.size()))
        return *refused;
    const QString path = filePathFor(name);
    if (path.isEmpty())
        return invalidKey(name);
    // PUT may replace an existing object; POST needs "x-upsert: true" for that and otherwise gets
    // the 409 below.
    const bool upsert =
        request.method == "PUT" || request.header("x-upsert").trimmed().toLower() == "true";
    QByteArrayView bytes = request.body;
    QByteArray mimeHeader = contentType;
    QString cacheControl = QString::fromUtf8(request.header("cache-control")).trimmed();
    if (form) {
        // The hosted client sends files and blobs as a form: the object is its one file part.
        if (request.body.size() > kMaxObjectBytes + kMaxFormFramingBytes)
            return tooLarge();
        const auto parts = parseFormData(contentType, request.body);
        if (!parts)
            return badForm(u"The multipart form could not be read"_s);
        const FormPart* file = nullptr;
        for (const FormPart& part : *parts) {
            if (!part.isFile)
                continue;
            if (file)
                return badForm(u"The form may carry only one file"_s);
            file = &part;
        }
        if (!file)
            return badForm(u"The form has no file"_s);
        // `bytes` is a view that outlives `parts`, so the data of a part must point into
        // request.body and not into memory that `parts` owns.
        bytes = file->data;
        mimeHeader = file->contentType;
        // For a form the request's own Cache-Control header is dropped, and only a cacheControl
        // field counts.
        cacheControl.clear();
        for (const FormPart& part : *parts) {
            if (part.isFile || part.name != "cacheControl")
                continue;
            // Seconds, sent as the object's max-age.
            const QByteArray seconds = part.data.trimmed().toByteArray();
            // Any number of 18 digits fits a signed 64-bit integer, while some of 19 do not.
            // "3600" becomes "max-age=3600"; "36s", a sign or an empty field is refused.
            bool digits = !seconds.isEmpty() && seconds.size() <= 18;
            for (char c : seconds)
                digits = digits && c >= '0' && c <= '9';
            if (!digits)
                return badForm(u"cacheControl must be a number of seconds"_s);
            cacheControl = u"max-age="_s + QString::fromLatin1(seconds);
        }
        if (auto refused = uploadRefusal(name, caller, bytes.size()))
            return *refused;
    }
    // A missing or overlong type is replaced, not refused, so it never costs the client the
    // upload.
    QString mime = QString::fromUtf8(mimeHeader).trimmed();
    if (mime.isEmpty() || mime.size() > 255)
        mime = u"application/octet-stream"_s;
    // With no-cache a client may keep its copy but must ask again before using it, which
    // download() can answer with a 304.
    if (cacheControl.isEmpty() || cacheControl.size() > 255)
        cacheControl = u"no-cache"_s;

    // The row and a pending entry commit first, the file follows: a server that dies between
    // the steps finishes or undoes the upload when it starts again.
    const StorageFiles::SyncedCommits synced(*m_ctx.db);
    // `synced` is declared before `tx` and so is destroyed after it, which keeps it in force for
    // the commit. The lookup, the write and the pending entry share this one transaction.
    Transaction tx(*m_ctx.db, true);
    if (!tx.isOpen())
        return writeFailure(*m_ctx.db, internalError());
    // A token can still be valid after its account is deleted; without this check such an upload
    // would leave a row and a file that belong to nobody.
    if (!RestService::userExists(*m_ctx.db, caller.userId))
        return rlsDenied();
    Statement find = m_ctx.db->prepare(
        u"SELECT id, owner_id, created_at, mimetype, size, etag, cache_control, updated_at "
        "FROM storage_objects WHERE bucket_id = ? AND name = ?"_s);
    find.bind(1, kBucket);
    find.bind(2, name);
    // These values are for a new name. On a replacement the stored id and creation time take their
    // place, so the Id in the reply matches the row.
    QString id = ValueCodec::randomUuid();
    const QString now = ValueCodec::nowTimestamp();
    QString createdAt = now;
    std::optional<StorageFiles::ObjectRow> previous;
    if (find.step() == SQLITE_ROW) {
        if (!upsert)
            return storageError(u"409"_s, u"KeyAlreadyExists"_s, u"Duplicate"_s,
                                u"The resource already exists"_s);
        // The folder check in checkName() looks only at the name, and the ON CONFLICT clause below
        // does not compare owners, so the row's owner has to be checked here.
        if (find.text(1) != caller.userId)
            return rlsDenied();
        id = find.text(0);
        createdAt = find.text(2);
        // Columns 3 to 7 as they were, for undoPending() to put back if the file cannot follow. It
        // stays empty for a new name, which has no earlier row.
        previous = StorageFiles::ObjectRow{find.text(3), find.integer(4), find.text(5),
                                           find.text(6), find.text(7)};
    }
    const QString etag =
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    // A replacement leaves id, owner_id and created_at alone. A new row has created_at equal to
    // updated_at, and download() takes a difference between them as the sign that the object was
    // replaced, so created_at must not be updated here.
    Statement put = m_ctx.db->prepare(
        u"INSERT INTO storage_objects (id, bucket_id, name, owner_id, mimetype, size, etag, "
        "cache_control, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT (bucket_id, name) DO UPDATE SET mimetype = excluded.mimetype, "
        "size = excluded.size, etag = excluded.etag, cache_control = excluded.cache_control, "
        "updated_at = excluded.updated_at"_s);
    // The order must match the column list above, as the values are bound by position, counting
    // from 1.
    const QList<SqlValue> values{
        id,           kBucket,   name, caller.userId, mime, qint64(bytes.size()), etag,
        cacheControl, createdAt, now};
    for (int i = 0; i < values.size(); ++i)
        put.bind(i + 1, values.at(i));
    if (put.step() != SQLITE_DONE)
        return writeFailure(*m_ctx.db, internalError());
    // A folder on the way that is a file already, or a file where a folder is: the file
    // system cannot hold the name, which is the client's to change.
    const QString owner = ownerFolder(name);
    const StorageFiles::Failure made = StorageFiles::makeFolders(QFileInfo(path).absolutePath());
    // filePathFor() is asked again now that the folders exist: if its answer has changed, the name
    // no longer leads to the path worked out before, and nothing may be written there.
    if (made != StorageFiles::Failure::None || filePathFor(name) != path
        || QFileInfo(path).isDir()) {
        StorageFiles::pruneEmptyFolders(owner, path);
        return made == StorageFiles::Failure::Full ? diskFull() : invalidKey(name);
    }
    StorageFiles::Failure stageFailure = StorageFiles::Failure::None;
    // The bytes are written before the commit, so that a full disk or a write error shows up while
    // the row can still be dropped. After the commit only the move is left. An empty result means
    // failure, with the reason in stageFailure.
    const QString staged = StorageFiles::stage(m_ctx.dataDir, bytes, &stageFailure);
    const StorageFiles::PendingUpload pending{staged, kBucket, name, previous};
    // The pending entry commits together with the row: a row without it would give the next start
    // no hint that its file never arrived.
    if (staged.isEmpty() || !StorageFiles::recordPending(*m_ctx.db, pending)) {
        StorageFiles::discard(m_ctx.dataDir, staged);
        StorageFiles::pruneEmptyFolders(owner, path);
        return staged.isEmpty() ? fileFailure(stageFailure, name)
                                : writeFailure(*m_ctx.db, internalError());
    }
    // The test steps mark the states a stop can leave: at "staged" nothing is committed, at
    // "committed" the row is ahead of its file, and at "renamed" only the pending entry remains to
    // be cleared.
    StorageFiles::testStep("staged");
    if (!tx.commit()) {
        StorageFiles::discard(m_ctx.dataDir, staged);
        StorageFiles::pruneEmptyFolders(owner, path);
        return writeFailure(*m_ctx.db, internalError());
    }
    StorageFiles::testStep("committed");
    const StorageFiles::Failure moved = StorageFiles::moveIntoPlace(m_ctx.dataDir, staged, path);
    // The staged file is discarded only if the undo succeeded. Otherwise the pending entry is
    // still there and names it, so both are left for the next start.
    if (moved != StorageFiles::Failure::None) {
        // The row went ahead of a file that cannot follow: the previous row comes back.
        if (StorageFiles::undoPending(*m_ctx.db, pending))
            StorageFiles::discard(m_ctx.dataDir, staged);
        StorageFiles::pruneEmptyFolders(owner, path);
        return fileFailure(moved, name);
    }
    StorageFiles::testStep("renamed");
    // Comes last, as the entry is what lets a restart finish the move. The reply does not depend
    // on it: row and file are both in place by now.
    StorageFiles::clearPending(*m_ctx.db, staged);
    const QJsonObject reply{{u"Id"_s, id}, {u"Key"_s, QString(kBucket + u'/' + name)}};
    return HttpResponse::json(200, QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

HttpResponse StorageService::download(const HttpRequest& request, const QString& name,
                                      const Caller& caller)
{
    if (!caller.authenticated)
        return notFound();
    switch (checkName(name, caller.userId)) {
    case NameCheck::Invalid:
        return invalidKey(name);
    case NameCheck::OtherOwner:
        return notFound(); // hidden by the policy, as if absent
    case NameCheck::Ok:
        break;
    }
    // The statement stays on its row to the end of the method, because `validators` and the range
    // and type code below still read columns from it. It must not be stepped or reset in between.
    Statement find = m_ctx.db->prepare(
        u"SELECT mimetype, etag, cache_control, updated_at, created_at FROM storage_objects "
        "WHERE bucket_id = ? AND name = ? AND owner_id = ?"_s);
    find.bind(1, kBucket);
    find.bind(2, name);
    find.bind(3, caller.userId);
    if (find.step() != SQLITE_ROW)
        return notFound();
    const QByteArray etag = '"' + find.text(1).toUtf8() + '"';
    const QByteArray lastModified = httpDate(find.text(3));
    // Shared by the 304, 200 and 206 replies, so that a client sees the same tag and date
    // whichever it gets. It captures locals by reference and must not be kept beyond this call.
    auto validators = [&](HttpResponse& r) {
        r.setHeader("ETag", etag);
        // Our tags are the object's MD5; a client may check the bytes against them.
        r.setHeader("X-Workloom-ETag", "md5");
        r.setHeader("Cache-Control", find.text(2).toUtf8());
        r.setHeader("Last-Modified", lastModified);
    };
    // Decided from the row alone, so a 304 or a 412 never opens the file.
    switch (DownloadConditions::preconditions(request, etag)) {
    case DownloadConditions::Verdict::PreconditionFailed:
        return storageError(u"412"_s, u"PreconditionFailed"_s, u"Precondition Failed"_s,
                            u"The object does not match the condition given"_s, 412);
    case DownloadConditions::Verdict::NotModified: {
        HttpResponse r = HttpResponse::empty(304);
        validators(r);
        return r;
    }
    case DownloadConditions::Verdict::Send:
        break;
    }
    const QString path = filePathFor(name);
    // The open file is read as the client takes the reply: an upsert meanwhile renames a new
    // file into place, and this one keeps the bytes its ETag names.
    auto file = std::make_shared<QFile>(path);
    if (path.isEmpty())
        return notFound();
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return QFileInfo(path).isFile() ? unreadable() : notFound();
    HttpResponse r;
    r.status = 200;
    // Taken from the open file, not from the row's size column, so the length and the range limits
    // fit the bytes that this handle will deliver.
    const qint64 size = file->size();
    // A range of an object that changed since the client's copy would mix old and new bytes:
    // such a client gets the object whole.
    // A date names the object only when no other object had it in that second: one replaced
    // since, or uploaded anew in the second its name was deleted, may share its Last-Modified.
    const bool ranged = !request.header("range").isNull()
                        && DownloadConditions::rangeApplies(
                            request, etag, lastModified,
                            find.text(4) != find.text(3)
                                || uploadedInTheSecondOfADeletion(*m_ctx.db, name, find.text(4)));
    // No value means the whole object is sent, and a negative first position means that the range
    // cannot be met. Otherwise the pair holds the first and last byte, both included.
    const auto range =
        ranged ? DownloadConditions::byteRange(request.header("range"), size) : std::nullopt;
    if (range && range->first < 0) {
        r = storageError(u"416"_s, u"InvalidRange"_s, u"invalid_range"_s,
                         u"The requested range is not satisfiable"_s, 416);
        r.setHeader("Content-Range", "bytes */" + QByteArray::number(size));
        return r;
    }
    // For bytes 200 to 299 of a 1,000-byte object the body is 299 - 200 + 1 = 100 bytes long and
    // the header reads "bytes 200-299/1000".
    if (range) {
        r.status = 206;
        if (!file->seek(range->first))
            return unreadable();
        r.streamBody(file, range->second - range->first + 1);
        r.setHeader("Content-Range", "bytes " + QByteArray::number(range->first) + '-'
                                         + QByteArray::number(range->second) + '/'
                                         + QByteArray::number(size));
    } else {
        r.streamBody(file, size);
    }
    r.setHeader("Accept-Ranges", "bytes");
    r.setHeader("Content-Type", find.text(0).toUtf8());
    validators(r);
    return r;
}

// Describes an object as the removal reply lists it, or returns an empty object if there is no
// such row. It does not check the owner; the caller must do that from owner_id.
QJsonObject StorageService::objectJson(const QString& name) const
{
    Statement st = m_ctx.db->prepare(
        u"SELECT id, owner_id, mimetype, size, etag, cache_control, created_at, updated_at "
        "FROM storage_objects WHERE bucket_id = ? AND name = ?"_s);
    st.bind(1, kBucket);
    st.bind(2, name);
    if (st.step() != SQLITE_ROW)
        return {};
    const QJsonObject metadata{{u"eTag"_s, QString(u'"' + st.text(4) + u'"')},
                               {u"size"_s, st.integer(3)},
                               {u"mimetype"_s, st.text(2)},
                               {u"cacheControl"_s, st.text(5)},
                               {u"lastModified"_s, st.text(7)},
                               {u"contentLength"_s, st.integer(3)},
                               {u"httpStatusCode"_s, 200}};
    // The id also serves as the version, so a replacement does not change it. The last access is
    // given as updated_at, since the row read here has no access time.
    return QJsonObject{{u"name"_s, name},
                       {u"bucket_id"_s, kBucket},
                       {u"owner"_s, st.text(1)},
                       {u"owner_id"_s, st.text(1)},
                       {u"version"_s, st.text(0)},
                       {u"id"_s, st.text(0)},
                       {u"updated_at"_s, st.text(7)},
                       {u"created_at"_s, st.text(6)},
                       {u"last_accessed_at"_s, st.text(7)},
                       {u"metadata"_s, metadata},
                       {u"user_metadata"_s, QJsonValue::Null}};
}

// Everything the caller may not delete is answered as not found, a malformed name included.
HttpResponse StorageService::removeOne(const QString& name, const Caller& caller)
{
    if (!caller.authenticated || checkName(name, caller.userId) != NameCheck::Ok)
        return notFound();
    // The row's removal commits, synced, before its file goes.
    const StorageFiles::SyncedCommits synced(*m_ctx.db);
    Transaction tx(*m_ctx.db, true);
    if (!tx.isOpen())
        return notDeleted(*m_ctx.db);
    // Both failing cases return without a commit, so no file is touched.
    switch (deleteObjectRow(*m_ctx.db, name, caller.userId)) {
    case RowRemoval::Absent:
        return notFound();
    case RowRemoval::Failed:
        return notDeleted(*m_ctx.db);
    case RowRemoval::Removed:
        break;
    }
    StorageFiles::testStep("removal-recorded");
    if (!tx.commit())
        return notDeleted(*m_ctx.db);
    StorageFiles::testStep("removal-committed");
    removeObjectFiles({name});
    return HttpResponse::json(200, R"({"message":"Successfully deleted"})");
}

// Deletes the listed names as one unit and replies with the objects that went. Skipped names are
// simply missing from the list, so a request that matches nothing still gets a 200 with an empty
// array.
HttpResponse StorageService::removeMany(const HttpRequest& request, const Caller& caller)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
    // toArray() gives an empty array for a missing key or a value of another type, so the one
    // isEmpty() test below covers those cases too. An entry that is not a string becomes an empty
    // name, which checkName() refuses, and is skipped.
    const QJsonArray prefixes = doc.object().value(u"prefixes"_s).toArray();
    if (error.error != QJsonParseError::NoError || !doc.isObject() || prefixes.isEmpty())
        return storageError(u"400"_s, u"InvalidRequest"_s, u"Bad Request"_s,
                            u"body/prefixes must NOT have fewer than 1 items"_s);
    QJsonArray deleted;
    QStringList names;
    const StorageFiles::SyncedCommits synced(*m_ctx.db);
    Transaction tx(*m_ctx.db, true);
    if (!tx.isOpen())
        return notDeleted(*m_ctx.db);
    for (const QJsonValue& prefix : prefixes) {
        const QString name = prefix.toString();
        // Exact names only; anything outside the caller's folder is silently left alone.
        if (!caller.authenticated || checkName(name, caller.userId) != NameCheck::Ok)
            continue;
        // Read before the deletion, as the reply needs the row's contents. A name listed twice
        // finds no row the second time and is reported once.
        const QJsonObject object = objectJson(name);
        if (object.isEmpty() || object.value(u"owner_id"_s).toString() != caller.userId)
            continue;
        // The row was read just above in this same transaction, so even Absent is treated as a
        // failure here. Returning without a commit gives up the whole batch, not just this name.
        if (deleteObjectRow(*m_ctx.db, name, caller.userId) != RowRemoval::Removed)
            return notDeleted(*m_ctx.db);
        deleted.append(object);
        names << name;
    }
    StorageFiles::testStep("removal-recorded");
    if (!tx.commit())
        return notDeleted(*m_ctx.db);
    StorageFiles::testStep("removal-committed");
    removeObjectFiles(names);
    return HttpResponse::json(200, QJsonDocument(deleted).toJson(QJsonDocument::Compact));
}

// Removes what a user owns without needing a service instance: first the rows, by owner and not by
// name, then the user's whole folder at once, without removal entries.
void StorageService::deleteUserObjects(ServerContext& context, const QString& userId)
{
    Statement del = context.db->prepare(u"DELETE FROM storage_objects WHERE owner_id = ?"_s);
    del.bind(1, userId);
    del.step();
    // The id is about to become part of a path that is deleted with all its contents, so only a
    // UUID in normal form gets past here. An empty id, for one, would name the bucket's own
    // folder.
    const auto normalized = ValueCodec::normalizeUuid(userId);
    if (!normalized || *normalized != userId)
        return;
    const QString root = QDir::cleanPath(QDir(bucketDirectory(context)).absolutePath());
    QDir folder(root + u'/' + userId);
    // canonicalFilePath() resolves links and returns an empty string for a path that does not
    // exist, so a user who never stored a file ends up with nothing to remove.
    const QString real = QFileInfo(folder.absolutePath()).canonicalFilePath();
    const QString realRoot = QFileInfo(root).canonicalFilePath();
    // Two separate guards: the resolved folder must lie inside the resolved root, and the folder
    // must not itself be a link. A link to another user's folder would pass the first test, as its
    // target is inside the root as well.
    if (!real.isEmpty() && !realRoot.isEmpty() && isInside(real, realRoot)
        && !QFileInfo(folder.absolutePath()).isSymLink())
        folder.removeRecursively();
}
