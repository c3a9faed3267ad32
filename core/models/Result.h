#pragma once

#include "models/Expected.h"

#include <QString>

// What went wrong while decoding or encoding a record: a message that names the key.
struct CodingError
{
    QString message;
};

// A value or the coding error that stopped it.
template <typename T>
using Result = Expected<T, CodingError>;
