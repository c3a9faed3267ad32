#pragma once

// The list and filter widgets together, for screens that use most of them.
#include "ui/FilterChipV2.h"
#include "ui/FilterDropdownV2.h"
#include "ui/FlatRowV2.h"
#include "ui/GroupHeaderV2.h"
#include "ui/SearchFieldV2.h"
