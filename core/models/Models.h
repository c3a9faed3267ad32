#pragma once

// The domain model in one include.
#include "Clock.h"
#include "Date.h"
#include "JsonCoding.h"
#include "Uuid.h"
#include "WorkRecords.h"
