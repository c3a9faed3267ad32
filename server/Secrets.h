#pragma once

#include <QByteArray>
#include <QString>

// Per-install secrets in the data folder, created on first start with owner-only permissions.
struct Secrets
{
    QByteArray jwtSecret;
    QByteArray anonKey;

    static bool loadOrCreate(const QString& dataDir, Secrets* out, QString* error);
    static QByteArray randomToken(int bytes); // hex text from the system's secure source
};
