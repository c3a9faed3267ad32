/*
 * Builds the error values of backend calls, one factory for each kind, and turns an error into the
 * text shown to the user. The factories fill all three fields, with NoError where no network code
 * applies, so errors of the same kind and message compare equal.
 */
#include "backend/BackendResult.h"

BackendError BackendError::authFailed(QString message)
{
    return {Kind::authFailed, std::move(message), QNetworkReply::NoError};
}

BackendError BackendError::requestFailed()
{
    return {Kind::requestFailed, QString(), QNetworkReply::NoError};
}

// The network code is kept beside the text because renew in AuthStore reads it to decide on a
// second try.
BackendError BackendError::transport(QNetworkReply::NetworkError error, QString message)
{
    return {Kind::transport, std::move(message), error};
}

BackendError BackendError::decoding(QString message)
{
    return {Kind::decoding, std::move(message), QNetworkReply::NoError};
}

BackendError BackendError::encoding(QString message)
{
    return {Kind::encoding, std::move(message), QNetworkReply::NoError};
}

BackendError BackendError::accountNotAuthenticated()
{
    return {Kind::accountNotAuthenticated, QString(), QNetworkReply::NoError};
}

BackendError BackendError::accountDeletionFailed()
{
    return {Kind::accountDeletionFailed, QString(), QNetworkReply::NoError};
}

QString BackendError::description() const
{
    switch (kind) {
    case Kind::authFailed:
        return message;
    case Kind::requestFailed:
        return QStringLiteral("Request failed");
    case Kind::accountNotAuthenticated:
        return QStringLiteral("Please sign in again before deleting your account.");
    case Kind::accountDeletionFailed:
        return QStringLiteral(
            "Your account was not deleted. Nothing on this device was cleared. Please try again.");
    // Naming these kinds instead of writing a default lets the compiler warn when a new kind is
    // not handled here.
    case Kind::transport:
    case Kind::decoding:
    case Kind::encoding:
        break;
    }
    return message;
}
