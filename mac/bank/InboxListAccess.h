#pragma once

#include "bank/InboxList.h"

class QAccessibleInterface;

// The inbox list as assistive tools see it: a list of its rows, each line holding its actions
// as buttons with their names; the action the keys are on is the focused node of the tree.
namespace InboxListAccess {

// Makes InboxListView take this face (once; later calls do nothing).
void install();
// The node of a line's action, or null when the line has no such part.
QAccessibleInterface* action(InboxListView* view, const QUuid& lineId, InboxRowGeometry::Part part);
// The node of a row (a line or a caption), or null when the list holds no such row.
QAccessibleInterface* row(InboxListView* view, const QUuid& rowId);

} // namespace InboxListAccess
