#pragma once

// What the record tests share: an object from JSON text, and a record decoded then encoded
// again.

#include "models/JsonCoding.h"

#include <QJsonDocument>
#include <QJsonObject>

inline QJsonObject parseObject(const QByteArray& json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    Q_ASSERT(document.isObject());
    return document.object();
}

template <typename T>
Result<QJsonObject> reencode(const QJsonObject& object)
{
    Result<T> decoded = Json::decode<T>(object);
    if (!decoded)
        return decoded.error();
    return Json::encode(decoded.value());
}
