#pragma once

#include <QProcessEnvironment>
#include <QString>

class QSettings;

// The backend settings. SUPABASE_URL and SUPABASE_ANON_KEY override them; otherwise they come
// from the settings keys below, and without those the address is the local backend's and the
// key is empty (no key is built into the program).
class Config final
{
public:
    Config() = delete;

    // The application's identifier; the Keychain service and the sign-in URL scheme derive
    // from it.
    static QString bundleIdentifier();
    static QString keychainServiceName();
    static QString signInCallbackScheme();

    // Settings keys that stand in for the built-in address and key.
    static QString urlSettingsKey();
    static QString anonKeySettingsKey();
    static QString defaultBackendURL();

    // Resolved once, on first use, for the life of the process.
    static QString supabaseURL();
    static QString supabaseAnonKey();
    static QString hmrcFunctionURL();
    static QString stripeConnectFunctionURL();
    static QString hmrcRedirectURI();

    struct Values
    {
        QString supabaseURL;
        QString supabaseAnonKey;
    };
    // The resolution rule on its own: an environment value that is set and not empty wins,
    // unchanged; else the settings value; else the built-in default.
    static Values resolve(const QProcessEnvironment& environment, const QSettings& settings);
};
