#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QSizeF>
#include <QString>

#include <optional>

class Preferences;

// What this machine tells HMRC about itself, gathered by a source that tests replace with
// fixtures. Screens and windows come from the widget side; the rest from the system.
struct HMRCMachineFacts
{
    struct Screen
    {
        qreal width = 0; // points
        qreal height = 0;
        qreal scale = 1;
        int depth = 24; // bits per pixel
    };
    struct Address
    {
        bool up = false;
        bool loopback = false;
        QString numeric; // an IPv4 or IPv6 address in numeric form, maybe with a "%zone"
    };
    struct LinkAddress
    {
        bool loopback = false;
        QByteArray bytes;
    };

    int utcOffsetSeconds = 0;
    QString userName;
    QString osFamily = QStringLiteral("macOS");
    QString osVersion; // "14.5.0"
    QString manufacturer = QStringLiteral("Apple Inc.");
    std::optional<QString> hardwareModel;
    QList<Screen> screens;
    std::optional<QSizeF> windowSize;
    std::optional<QList<Address>> addresses; // none: the list could not be read
    std::optional<QList<LinkAddress>> linkAddresses;
    QDateTime now;
};

// The client-side fraud-prevention values (HMRC's Gov-Client headers) that travel with every
// request object as "fraudHeaders". No value holds a secret: only what identifies the device.
namespace HMRCFraudHeaders {

inline constexpr QStringView deviceIdKey = u"hmrc_device_id";

QJsonObject client(const HMRCMachineFacts& facts, Preferences& preferences);

// Percent-encoding that keeps letters, marks and digits (any script) and "-._~".
QString encoded(const QString& text);
QString timezone(int utcOffsetSeconds);
// The stored lower-case device id, made and stored when missing or empty.
QString deviceID(Preferences& preferences);
QString userAgent(const HMRCMachineFacts& facts);
std::optional<QString> screens(const HMRCMachineFacts& facts);
std::optional<QString> windowSize(const HMRCMachineFacts& facts);
QStringList localIPs(const HMRCMachineFacts& facts);
QStringList macAddresses(const HMRCMachineFacts& facts);
QString isoTime(const QDateTime& moment);

// Everything the system can say without a screen: user, OS, model, time, interfaces.
HMRCMachineFacts systemFacts();

} // namespace HMRCFraudHeaders
