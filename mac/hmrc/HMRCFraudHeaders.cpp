/*
 * Turns a set of machine facts into the JSON object of Gov-Client headers, and gathers those facts
 * from the running system. systemFacts reads the environment, system files and network interfaces,
 * while the formatting functions work just from the facts handed to them, so fixtures can drive
 * them. client calls each formatter and leaves out a header whose formatter had nothing to report.
 * The one lasting state is the device id in Preferences, which client may create as a side effect.
 * Values pass through encoded before being joined, so the literal "&", "=" and "," can only be
 * separators.
 */
#include "hmrc/HMRCFraudHeaders.h"

#include "models/Graphemes.h"
#include "models/Preferences.h"
#include "models/SystemName.h"

#include <QFile>
#include <QNetworkInterface>
#include <QOperatingSystemVersion>
#include <QSysInfo>
#include <QTimeZone>
#include <QUuid>

#include <cmath>

using namespace Qt::StringLiterals;

namespace HMRCFraudHeaders {

namespace {

bool unreserved(char32_t c)
{
    return c == U'-' || c == U'.' || c == U'_' || c == U'~' || Graphemes::isLetterMarkOrNumber(c);
}

// Cuts the fraction off rather than rounding, so 1511.9 gives "1511". The value must be finite and
// fit 64 bits for the cast to be defined.
QString whole(qreal value)
{
    return QString::number(static_cast<qint64>(std::trunc(value)));
}

// Pads with a leading zero, so 5 gives "05"; a longer number is kept whole.
QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QChar(u'0'));
}

} // namespace

QString encoded(const QString& text)
{
    QString out;
    // Walking UCS-4 code points keeps a character outside the basic plane in one piece; as two
    // UTF-16 halves it could be neither classified nor turned into UTF-8.
    for (char32_t c : text.toUcs4()) {
        const QString character = QString::fromUcs4(&c, 1);
        if (unreserved(c)) {
            out += character;
            continue;
        }
        // Each UTF-8 byte becomes its own escape, so "€" gives "%E2%82%AC". The cast to uchar
        // stops bytes above 0x7F from turning negative, and the padding keeps two digits for small
        // ones: a newline is "%0A".
        for (char byte : character.toUtf8())
            out +=
                u'%'
                + QString::number(static_cast<uchar>(byte), 16).toUpper().rightJustified(2, u'0');
    }
    return out;
}

// Formats the offset with its sign split off first, because dividing a negative number would put a
// minus into both parts. 19800 gives "UTC+05:30" and -12600 gives "UTC-03:30"; zero counts as
// positive, and seconds beyond the whole minute are dropped.
QString timezone(int utcOffsetSeconds)
{
    const QChar sign = utcOffsetSeconds >= 0 ? u'+' : u'-';
    const int magnitude = std::abs(utcOffsetSeconds);
    return u"UTC"_s + sign + twoDigits(magnitude / 3600) + u':'
           + twoDigits((magnitude % 3600) / 60);
}

QString deviceID(Preferences& preferences)
{
    const QString key = deviceIdKey.toString();
    const std::optional<QString> stored = preferences.string(key);
    // An empty stored id counts as missing, so it is replaced rather than sent.
    if (stored && !stored->isEmpty())
        return *stored;
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    // Storing the new id before returning it is what lets later calls report the same device.
    preferences.setString(key, made);
    return made;
}

// Joins four key=value pairs. Each value is encoded, so an "&" inside a model name becomes "%26"
// and can't start a new pair. A missing or empty model is reported as "Mac".
QString userAgent(const HMRCMachineFacts& facts)
{
    const QString model =
        facts.hardwareModel && !facts.hardwareModel->isEmpty() ? *facts.hardwareModel : u"Mac"_s;
    return u"os-family="_s + encoded(facts.osFamily) + u"&os-version="_s + encoded(facts.osVersion)
           + u"&device-manufacturer="_s + encoded(facts.manufacturer) + u"&device-model="_s
           + encoded(model);
}

std::optional<QString> screens(const HMRCMachineFacts& facts)
{
    if (facts.screens.isEmpty())
        return std::nullopt;
    QStringList entries;
    for (const HMRCMachineFacts::Screen& s : facts.screens) {
        // Sizes are held in points and sent in pixels: 1512 by 982 at scale 2 gives
        // "width=3024&height=1964&scaling-factor=2". The product is taken before the fraction is
        // cut, so 1280.5 points at scale 2 give 2561, not 2560.
        entries.append(u"width="_s + whole(s.width * s.scale) + u"&height="_s
                       + whole(s.height * s.scale) + u"&scaling-factor="_s + whole(s.scale)
                       + u"&colour-depth="_s + QString::number(s.depth));
    }
    return entries.join(u',');
}

std::optional<QString> windowSize(const HMRCMachineFacts& facts)
{
    // Written as "not greater than zero" so that NaN is turned away too, which "<= 0" would let
    // through to the integer cast in whole.
    if (!facts.windowSize || !(facts.windowSize->width() > 0) || !(facts.windowSize->height() > 0))
        return std::nullopt;
    return u"width="_s + whole(facts.windowSize->width()) + u"&height="_s
           + whole(facts.windowSize->height());
}

// Lists the addresses of interfaces that are up and not loopback. An unread list and one with
// nothing usable both give an empty result, which makes client omit the header.
QStringList localIPs(const HMRCMachineFacts& facts)
{
    QStringList out;
    if (!facts.addresses)
        return out;
    for (const HMRCMachineFacts::Address& a : *facts.addresses) {
        if (!a.up || a.loopback)
            continue;
        // The zone goes first, so "fe80::1%en0" becomes "fe80::1" and is then skipped as
        // link-local. An address that stays has its colons escaped: "2001:db8::1" is sent as
        // "2001%3Adb8%3A%3A1".
        const QString bare = a.numeric.section(u'%', 0, 0);
        if (bare.isEmpty() || bare.startsWith(u"fe80", Qt::CaseInsensitive))
            continue;
        out.append(encoded(bare));
    }
    return out;
}

QStringList macAddresses(const HMRCMachineFacts& facts)
{
    QStringList out;
    if (!facts.linkAddresses)
        return out;
    for (const HMRCMachineFacts::LinkAddress& a : *facts.linkAddresses) {
        // Only six-byte addresses with at least one non-zero byte count. Whether the interface is
        // up plays no part here, unlike in localIPs.
        if (a.loopback || a.bytes.size() != 6 || a.bytes.count('\0') == 6)
            continue;
        QStringList parts;
        for (char byte : a.bytes)
            parts.append(QString::number(static_cast<uchar>(byte), 16).rightJustified(2, u'0'));
        const QString text = encoded(parts.join(u':'));
        // Interfaces can share one hardware address; it is listed once, at its first position.
        if (!out.contains(text))
            out.append(text);
    }
    return out;
}

// The "Z" is literal text in the format, so the moment must be converted to UTC first: 10:00 at
// +01:00 becomes "T09:00:00.000Z".
QString isoTime(const QDateTime& moment)
{
    return moment.toUTC().toString(u"yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"_s);
}

QJsonObject client(const HMRCMachineFacts& facts, Preferences& preferences)
{
    QJsonObject headers;
    headers.insert(u"Gov-Client-Device-ID"_s, deviceID(preferences));
    headers.insert(u"Gov-Client-Timezone"_s, timezone(facts.utcOffsetSeconds));
    headers.insert(u"Gov-Client-User-IDs"_s, QString(u"os="_s + encoded(facts.userName)));
    headers.insert(u"Gov-Client-User-Agent"_s, userAgent(facts));
    if (const std::optional<QString> s = screens(facts))
        headers.insert(u"Gov-Client-Screens"_s, *s);
    if (const std::optional<QString> w = windowSize(facts))
        headers.insert(u"Gov-Client-Window-Size"_s, *w);
    const QStringList ips = localIPs(facts);
    // The timestamp says when the addresses were gathered, so the two headers are sent together or
    // not at all.
    if (!ips.isEmpty()) {
        headers.insert(u"Gov-Client-Local-IPs"_s, ips.join(u','));
        headers.insert(u"Gov-Client-Local-IPs-Timestamp"_s, isoTime(facts.now));
    }
    const QStringList macs = macAddresses(facts);
    if (!macs.isEmpty())
        headers.insert(u"Gov-Client-MAC-Addresses"_s, macs.join(u','));
    return headers;
}

namespace {

// Tries USER, then USERNAME. With neither set the name is empty, and client still sends the user
// header as "os=".
QString loginName()
{
    QString name = qEnvironmentVariable("USER");
    if (name.isEmpty())
        name = qEnvironmentVariable("USERNAME");
    return name;
}

std::optional<QString> hardwareModel()
{
    // The firmware's product name where the system publishes one.
    QFile file(u"/sys/class/dmi/id/product_name"_s);
    if (file.open(QIODevice::ReadOnly)) {
        // Trimming removes the newline that ends such system files; a blank file then counts as no
        // model.
        const QString name = QString::fromUtf8(file.readAll()).trimmed();
        if (!name.isEmpty())
            return name;
    }
    return std::nullopt;
}

} // namespace

// Fills all facts but screens and windowSize, which stay empty for the caller to add; until then
// client leaves out those two headers.
HMRCMachineFacts systemFacts()
{
    HMRCMachineFacts facts;
    facts.now = QDateTime::currentDateTimeUtc();
    // The offset is taken for this very moment, so it includes summer time when that is in force.
    facts.utcOffsetSeconds = QTimeZone::systemTimeZone().offsetFromUtc(facts.now);
    facts.userName = loginName();
    const QOperatingSystemVersion os = QOperatingSystemVersion::current();
    if (os.type() == QOperatingSystemVersion::MacOS) {
        // Qt reports an unknown minor or micro version as -1, which is raised to 0 so that the
        // text keeps three parts, as in "14.0.0". osFamily and manufacturer keep their defaults on
        // this branch.
        facts.osVersion = QString::number(os.majorVersion()) + u'.'
                          + QString::number(std::max(0, os.minorVersion())) + u'.'
                          + QString::number(std::max(0, os.microVersion()));
    } else {
        // Report what this system really is rather than a family it is not.
        facts.osFamily = operatingSystemName();
        facts.osVersion = QSysInfo::kernelVersion();
        QFile vendor(u"/sys/class/dmi/id/sys_vendor"_s);
        if (vendor.open(QIODevice::ReadOnly)) {
            const QString name = QString::fromUtf8(vendor.readAll()).trimmed();
            if (!name.isEmpty())
                facts.manufacturer = name;
        }
    }
    facts.hardwareModel = hardwareModel();
    QList<HMRCMachineFacts::Address> addresses;
    QList<HMRCMachineFacts::LinkAddress> links;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& interface : interfaces) {
        const bool up = interface.flags().testFlag(QNetworkInterface::IsUp);
        const bool loopback = interface.flags().testFlag(QNetworkInterface::IsLoopBack);
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() != QAbstractSocket::IPv4Protocol
                && ip.protocol() != QAbstractSocket::IPv6Protocol)
                continue;
            // An IPv6 address may carry its "%zone" here; localIPs strips it. Interfaces that are
            // down or loopback are recorded with their flags and filtered there too.
            addresses.append({up, loopback, ip.toString()});
        }
        // Turns text such as "0A:1B:2C:3D:4E:5F" into six raw bytes. An interface without a
        // hardware address gives none and adds no link entry.
        const QByteArray hardware =
            QByteArray::fromHex(interface.hardwareAddress().remove(u':').toLatin1());
        if (!hardware.isEmpty())
            links.append({loopback, hardware});
    }
    facts.addresses = addresses;
    facts.linkAddresses = links;
    return facts;
}

} // namespace HMRCFraudHeaders
