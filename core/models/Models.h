#pragma once

// The domain model in one include.
#include "models/AssistantRecords.h"
#include "models/Attachment.h"
#include "models/Clock.h"
#include "models/ConversationRecords.h"
#include "models/Date.h"
#include "models/JsonCoding.h"
#include "models/MoneyRecords.h"
#include "models/NumberFormat.h"
#include "models/StudioDocument.h"
#include "models/Uuid.h"
#include "models/WorkRecords.h"
