/*
 * Turns Qt's platform information into a display name, testing macOS first because its kernel type
 * is "darwin".
 */
#include "models/SystemName.h"

#include <QOperatingSystemVersion>
#include <QSysInfo>

using namespace Qt::StringLiterals;

QString operatingSystemName()
{
    if (QOperatingSystemVersion::currentType() == QOperatingSystemVersion::MacOS)
        return u"macOS"_s;
    const QString kernel = QSysInfo::kernelType();
    return kernel == u"linux" ? u"Linux"_s : kernel;
}
