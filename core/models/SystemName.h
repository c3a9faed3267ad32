#pragma once

#include <QString>

// The running operating system's name as its users know it: "macOS", "Linux", otherwise the
// kernel's own name. For texts and records that say which system they come from.
QString operatingSystemName();
