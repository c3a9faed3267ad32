/*
 * Sends one app-open call for the user named in the current access token, and returns without
 * waiting for the reply.
 */
#include "shell/ProductAnalytics.h"

#include "backend/SupabaseManager.h"
#include "models/JsonCoding.h"
#include "models/TaskJoin.h"

using namespace Qt::StringLiterals;

void ProductAnalytics::AppOpenPayload::encode(JsonWriter& out) const
{
    out.setString(u"p_platform", p_platform);
}

void ProductAnalytics::recordAppOpen()
{
    const std::optional<QString> token = SupabaseManager::accessToken();
    if (!token || token->isEmpty())
        return;
    const std::optional<SupabaseManager::TokenUser> user = SupabaseManager::userFromJWT(*token);
    if (!user)
        return;
    // The id was read from this same copy of the token, so a later change of session cannot mix
    // two users.
    const SupabaseManager::AuthenticatedRequestContext context{user->id, *token};
    startDetached(
        SupabaseManager::bestEffortRPC(procedure.toString(), AppOpenPayload{u"macos"_s}, context));
}
