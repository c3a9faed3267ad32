#pragma once

// The list and filter widgets together, for screens that use most of them.
#include "FilterChipV2.h"
#include "FilterDropdownV2.h"
#include "FlatRowV2.h"
#include "GroupHeaderV2.h"
#include "SearchFieldV2.h"
