#pragma once

#include "models/StudioDocument.h"

#include <QString>

namespace DocumentSymbol {
// The symbol every screen shows for a document of this type.
QString of(StudioDocument::DocumentType type);
} // namespace DocumentSymbol
