#pragma once

#include "models/Expected.h"

#include <QNetworkReply>
#include <QString>

// Why a backend call did not succeed. The first two kinds are the backend's own refusals
// (authFailed carries the message to show, requestFailed shows "Request failed"); transport
// means no HTTP status came back at all (no network, time-out, dropped connection), which is
// what the offline queue waits out.
struct BackendError
{
    enum class Kind
    {
        authFailed,
        requestFailed,
        transport,
        decoding,
        encoding,
        // Account deletion's own outcomes.
        accountNotAuthenticated,
        accountDeletionFailed,
    };

    Kind kind = Kind::requestFailed;
    QString message;
    QNetworkReply::NetworkError networkError = QNetworkReply::NoError;

    static BackendError authFailed(QString message);
    static BackendError requestFailed();
    static BackendError transport(QNetworkReply::NetworkError error, QString message);
    static BackendError decoding(QString message);
    static BackendError encoding(QString message);
    static BackendError accountNotAuthenticated();
    static BackendError accountDeletionFailed();

    bool isTransport() const { return kind == Kind::transport; }

    // The text the user is shown.
    QString description() const;

    friend bool operator==(const BackendError&, const BackendError&) = default;
};

template <typename T, typename E>
using Outcome = Expected<T, E>;

template <typename T>
using BackendResult = Outcome<T, BackendError>;
using BackendStatus = Outcome<void, BackendError>;
