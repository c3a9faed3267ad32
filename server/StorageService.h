#pragma once

#include "ServerContext.h"

#include <QJsonObject>

// The Storage service (/storage/v1): the private bucket "studio-files", where every object
// lives in its owner's folder ("<user id>/…") and never outside the bucket's directory.
class StorageService final
{
public:
    // Finishes or undoes the uploads a stopped server left between their steps.
    explicit StorageService(ServerContext& context);

    // `subPath` is what follows "/storage/v1/", already percent-decoded.
    HttpResponse handle(const HttpRequest& request, const QString& subPath);
    // The answer an upload gets from its head alone (token, owner folder, size), if any.
    std::optional<HttpResponse> checkHead(const HttpRequest& head, const QString& subPath,
                                          qint64 bodyLength);

    static constexpr qint64 kMaxObjectBytes = 50LL * 1024 * 1024;
    static const QString kBucket;

    // Removes every object of a user (rows and files); the caller holds a write transaction.
    static void deleteUserObjects(ServerContext& context, const QString& userId);
    static QString bucketDirectory(const ServerContext& context);

private:
    enum class NameCheck
    {
        Ok,
        Invalid,
        OtherOwner
    };

    HttpResponse upload(const HttpRequest& request, const QString& name, const Caller& caller);
    HttpResponse download(const HttpRequest& request, const QString& name, const Caller& caller);
    HttpResponse removeOne(const QString& name, const Caller& caller);
    HttpResponse removeMany(const HttpRequest& request, const Caller& caller);

    // The owner's folder an object's file sits under.
    QString ownerFolder(const QString& name) const;
    // After the rows' removal committed: the files, the folders they leave empty, and then
    // the entries that would have them removed at the next start.
    void removeObjectFiles(const QStringList& names);

    static NameCheck checkName(const QString& name, const QString& userId);
    // Why this caller may not upload `size` bytes as `name`, if they may not.
    static std::optional<HttpResponse> uploadRefusal(const QString& name, const Caller& caller,
                                                     qint64 size);
    // The caller from the bearer token, or the answer to a refused token.
    std::optional<HttpResponse> callerOf(const HttpRequest& request, Caller* caller) const;
    // The object's file, or empty when it would fall outside the bucket directory.
    QString filePathFor(const QString& name) const;
    QJsonObject objectJson(const QString& name) const;

    ServerContext& m_ctx;
};
