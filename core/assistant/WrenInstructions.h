#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// The fixed instructions that open every assistant request, and the system message built
// around them. The tag formats taught here are the grammar WrenTagParser reads: change them
// together.
namespace WrenService {

// Persona, memory, knowledge and the tag formats up to the task's project field; ends with
// "• project: one of ".
QStringView instructionBlock1();
// The rest of the tag formats and the start of the formatting rules; ends with "• Use ".
QStringView instructionBlock2();
// Ends with "The user's first name is ".
QStringView instructionBlock3();
// The rest of the rules, the purpose and the app knowledge; ends with "--- CURRENT DATA ---"
// and a line break.
QStringView instructionBlock4();

// The four blocks with their live values: the project names (sorted by the caller, "None yet"
// when there are none), the currency symbol and the display name as stored ("there" when it is
// empty).
QString instructions(const QStringList& projectNames, const QString& currencySymbol,
                     const QString& displayName);

struct SystemMessageParts
{
    QStringList projectNames;
    QString currencySymbol;
    QString displayName;
    // The plain-text snapshot of the user's data.
    QString dataSnapshot;
    // The memory of past conversations; no memory section at all when empty.
    QString memoryContext;
    // The date line's text.
    QString today;
};

// The whole system message: the instructions, the data between its markers, the memory
// section and the date.
QString systemMessage(const SystemMessageParts& parts);

} // namespace WrenService
