#pragma once

// The domain model in one include.
#include "AssistantRecords.h"
#include "Attachment.h"
#include "Clock.h"
#include "ConversationRecords.h"
#include "Date.h"
#include "JsonCoding.h"
#include "MoneyRecords.h"
#include "NumberFormat.h"
#include "StudioDocument.h"
#include "Uuid.h"
#include "WorkRecords.h"
