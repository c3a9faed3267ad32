#pragma once

#include <QString>
#include <QUuid>

#include <optional>

class JsonReader;
class JsonWriter;

// The auth service's user, as its session replies carry it.
struct AuthUser
{
    QUuid id;
    std::optional<QString> email;

    static AuthUser decode(JsonReader& in);
    void encode(JsonWriter& out) const;
};

// The session reply of sign-up, sign-in and refresh. Without an access token it is an
// account that waits for e-mail confirmation.
struct AuthResponse
{
    std::optional<QString> access_token;
    std::optional<QString> refresh_token;
    AuthUser user;

    // A present, non-empty access token.
    bool hasUsableAccessToken() const { return access_token && !access_token->isEmpty(); }

    static AuthResponse decode(JsonReader& in);
    void encode(JsonWriter& out) const;
};
