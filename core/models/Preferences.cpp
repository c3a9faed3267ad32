/*
 * Setters put a type tag in front of the value's text and store it in one QSettings; typed getters
 * go through tagged(), which strips the matching tag, and then parse what is left. The tags are
 * therefore the stored format, and both directions must use the same ones.
 */
#include "models/Preferences.h"

#include <QSettings>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// No tag is a prefix of another, so a stored text matches at most one. Changing a tag makes values
// already saved under it read as absent.
constexpr QLatin1StringView stringTag("string:");
constexpr QLatin1StringView integerTag("int:");
constexpr QLatin1StringView booleanTag("bool:");
constexpr QLatin1StringView numberTag("double:");

} // namespace

Preferences::Preferences()
    : m_settings(std::make_unique<QSettings>())
{}

Preferences::Preferences(const QString& filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{}

// Defined here because the header only forward-declares QSettings, and unique_ptr needs the
// complete type to delete it.
Preferences::~Preferences()
{
    m_settings->sync();
}

std::optional<QString> Preferences::tagged(const QString& key, QLatin1StringView tag) const
{
    const QVariant value = m_settings->value(key);
    if (!value.isValid())
        return std::nullopt;
    const QString text = value.toString();
    if (!text.startsWith(tag))
        return std::nullopt;
    // Only the leading tag is cut: "string:int:5" gives "int:5", and a bare "string:" gives an
    // empty text, not an absent one.
    return text.mid(tag.size());
}

std::optional<QString> Preferences::string(const QString& key) const
{
    return tagged(key, stringTag);
}

std::optional<qint64> Preferences::integer(const QString& key) const
{
    const std::optional<QString> text = tagged(key, integerTag);
    if (!text)
        return std::nullopt;
    // Text that is no integer or overflows 64 bits reads as absent, not as 0.
    bool ok = false;
    const qint64 value = text->toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<bool> Preferences::boolean(const QString& key) const
{
    const std::optional<QString> text = tagged(key, booleanTag);
    // An absent optional equals neither text, so it falls through to nullopt.
    if (text == u"true"_s)
        return true;
    if (text == u"false"_s)
        return false;
    return std::nullopt;
}

std::optional<double> Preferences::number(const QString& key) const
{
    const std::optional<QString> text = tagged(key, numberTag);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double value = text->toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

bool Preferences::contains(const QString& key) const
{
    // Ignores the tag, so this can be true while a typed getter returns nullopt.
    return m_settings->contains(key);
}

void Preferences::setString(const QString& key, const QString& value)
{
    m_settings->setValue(key, QString(stringTag + value));
}

void Preferences::setInteger(const QString& key, qint64 value)
{
    m_settings->setValue(key, QString(integerTag + QString::number(value)));
}

void Preferences::setBoolean(const QString& key, bool value)
{
    m_settings->setValue(key, QString(booleanTag + (value ? u"true"_s : u"false"_s)));
}

bool Preferences::setNumber(const QString& key, double value)
{
    if (!std::isfinite(value))
        return false;
    // 17 significant digits read back as the same double.
    m_settings->setValue(key, QString(numberTag + QString::number(value, 'g', 17)));
    return true;
}

void Preferences::remove(const QString& key)
{
    m_settings->remove(key);
}

void Preferences::sync()
{
    // QSettings also picks up changes other processes made to the file here.
    m_settings->sync();
}

QString Preferences::filePath() const
{
    return m_settings->fileName();
}
