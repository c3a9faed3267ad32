#pragma once

#include <QString>

#include <memory>
#include <optional>

class QSettings;

// Per-user defaults with their types. QSettings keeps plain text on this platform, so a bare
// integer, flag or number would come back as a string after a restart; each value is stored
// with its type ("int:42", "bool:true", "double:0.5", "string:...") and read back only as
// that type. A value of another type, or one written without a tag, reads as absent.
class Preferences final
{
public:
    // The application's own settings file.
    Preferences();
    // An INI file of its own (tests, a second profile).
    explicit Preferences(const QString& filePath);
    ~Preferences();
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    std::optional<QString> string(const QString& key) const;
    std::optional<qint64> integer(const QString& key) const;
    std::optional<bool> boolean(const QString& key) const;
    // Finite numbers only.
    std::optional<double> number(const QString& key) const;
    bool contains(const QString& key) const;

    void setString(const QString& key, const QString& value);
    void setInteger(const QString& key, qint64 value);
    void setBoolean(const QString& key, bool value);
    // A number that is not finite is not stored; false then, and the old value stays.
    bool setNumber(const QString& key, double value);
    void remove(const QString& key);

    // Writes pending changes to disk.
    void sync();
    QString filePath() const;

private:
    std::optional<QString> tagged(const QString& key, QLatin1StringView tag) const;

    std::unique_ptr<QSettings> m_settings;
};
