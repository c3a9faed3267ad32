/*
 * Works out the backend address and key from the environment, the stored settings and a default,
 * and builds the function addresses on the result. The first call for either value resolves both
 * and keeps them in a static, so later changes to the environment or settings have no effect until
 * a restart. QSettings finds its store by the application's organization and name, which must
 * therefore be set before that call.
 */
#include "backend/Config.h"

#include <QSettings>

using namespace Qt::StringLiterals;

namespace {

QString fromEnvironment(const QProcessEnvironment& environment, const QString& name)
{
    return environment.contains(name) ? environment.value(name) : QString();
}

const Config::Values& resolvedValues()
{
    static const Config::Values values = [] {
        const QSettings settings;
        return Config::resolve(QProcessEnvironment::systemEnvironment(), settings);
    }();
    return values;
}

} // namespace

QString Config::bundleIdentifier()
{
    return u"app.workloom.desktop"_s;
}

QString Config::keychainServiceName()
{
    // The identifier without its last component.
    const QString identifier = bundleIdentifier();
    // An identifier a.b.c gives a.b plus the suffix. Changing either part leaves entries saved
    // under the old name unread.
    return identifier.left(identifier.lastIndexOf(u'.')) + u".credentials.production.v2"_s;
}

QString Config::signInCallbackScheme()
{
    return bundleIdentifier();
}

QString Config::urlSettingsKey()
{
    return u"backend/url"_s;
}

QString Config::anonKeySettingsKey()
{
    return u"backend/anon_key"_s;
}

QString Config::defaultBackendURL()
{
    return u"http://127.0.0.1:54321"_s;
}

Config::Values Config::resolve(const QProcessEnvironment& environment, const QSettings& settings)
{
    Values values;
    values.supabaseURL = fromEnvironment(environment, u"SUPABASE_URL"_s);
    // A variable set to an empty string counts as unset.
    if (values.supabaseURL.isEmpty())
        values.supabaseURL = settings.value(urlSettingsKey(), defaultBackendURL()).toString();
    values.supabaseAnonKey = fromEnvironment(environment, u"SUPABASE_ANON_KEY"_s);
    if (values.supabaseAnonKey.isEmpty())
        values.supabaseAnonKey = settings.value(anonKeySettingsKey()).toString();
    return values;
}

QString Config::supabaseURL()
{
    return resolvedValues().supabaseURL;
}

QString Config::supabaseAnonKey()
{
    return resolvedValues().supabaseAnonKey;
}

QString Config::hmrcFunctionURL()
{
    // The path brings its own slash, so the base address is expected without a trailing one.
    return supabaseURL() + u"/functions/v1/hmrc-mtd"_s;
}

QString Config::stripeConnectFunctionURL()
{
    return supabaseURL() + u"/functions/v1/stripe-connect"_s;
}

QString Config::hmrcRedirectURI()
{
    return hmrcFunctionURL();
}
