#pragma once

#include <QString>
#include <QUtf8StringView>
#include <QUuid>

#include <optional>

namespace Uuid {

// Strict 8-4-4-4-12 hexadecimal, no braces, either case.
std::optional<QUuid> fromText(QStringView text);
// The same, over UTF-8 text as a parsed file holds it.
std::optional<QUuid> fromText(QUtf8StringView text);

// The 36-character form with upper-case digits: local files, artifacts and backend filters.
QString toText(const QUuid& id);

// The 36-character form with lower-case digits: storage object paths.
QString toLowerText(const QUuid& id);

QUuid random();

} // namespace Uuid
