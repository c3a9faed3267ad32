#pragma once

#include "Date.h"
#include "EnumTable.h"

#include <QString>
#include <QUuid>

#include <array>
#include <optional>

class JsonReader;
class JsonWriter;

// A customer of the user.
struct Client
{
    QUuid id;
    QString name;
    QString contactName;
    QString email;
    QString address;
    QString website;
    QString notes;
    std::optional<Date> updatedAt;

    static Client decode(JsonReader& in);
    void encode(JsonWriter& out) const;
};
