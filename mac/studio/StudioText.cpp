#include "studio/StudioText.h"
#include "ui/DocumentSymbol.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace StudioText {

QString studioTitle()
{
    return u"Studio"_s;
}
QString backToHome()
{
    return u"Back to Home"_s;
}
QString newDocument()
{
    return u"New document"_s;
}
QString searchPlaceholder()
{
    return u"Search documents..."_s;
}
QString allProjects()
{
    return u"All Projects"_s;
}
QString allClients()
{
    return u"All Clients"_s;
}
QString gridLayout()
{
    return u"Grid"_s;
}
QString listLayout()
{
    return u"List"_s;
}
QString emptyTitle()
{
    return u"No documents yet"_s;
}
QString emptyDetail()
{
    return u"Press + to create your first document"_s;
}
QString untitled()
{
    return u"Untitled"_s;
}
QString emptyDocument()
{
    return u"Empty document"_s;
}
QString open()
{
    return u"Open"_s;
}
QString deleteLabel()
{
    return u"Delete"_s;
}
QString cancel()
{
    return u"Cancel"_s;
}
QString deleteDocument()
{
    return u"Delete document"_s;
}

QString backLabel()
{
    return u"Studio"_s;
}
QString edit()
{
    return u"Edit"_s;
}
QString deleteTitle()
{
    return u"Delete this document?"_s;
}
QString deleteMessage()
{
    return u"This cannot be undone."_s;
}
QString readyTitle()
{
    return u"This document is ready for you."_s;
}
QString readyDetail()
{
    return u"Choose Edit to start writing."_s;
}

namespace {

struct Unit
{
    double seconds;
    const char16_t* full;
    const char16_t* fullPlural;
    const char16_t* brief;
};

// The platform formatter's English phrases; one unit, the largest that fits.
QString relative(Date updatedAt, Date now, bool abbreviated)
{
    static constexpr Unit units[] = {
        {31'536'000, u"year", u"years", u"yr."}, {2'592'000, u"month", u"months", u"mo."},
        {604'800, u"week", u"weeks", u"wk."},    {86'400, u"day", u"days", u"day"},
        {3'600, u"hour", u"hours", u"hr."},      {60, u"minute", u"minutes", u"min."},
        {1, u"second", u"seconds", u"sec."},
    };
    const double delta = updatedAt.secondsSince(now);
    const double magnitude = std::abs(delta);
    if (magnitude < 1)
        return u"now"_s;
    for (const Unit& unit : units) {
        if (magnitude < unit.seconds)
            continue;
        const qint64 n = qint64(std::floor(magnitude / unit.seconds));
        QString word;
        if (abbreviated) {
            word = QString::fromUtf16(unit.brief);
            if (word == u"day"_s && n != 1)
                word = u"days"_s;
        } else {
            word = QString::fromUtf16(n == 1 ? unit.full : unit.fullPlural);
        }
        const QString phrase = QString::number(n) + u' ' + word;
        return delta < 0 ? phrase + u" ago"_s : u"in "_s + phrase;
    }
    return u"now"_s;
}

} // namespace

QString updated(Date updatedAt, Date now, const QLocale&)
{
    return u"Updated "_s + relative(updatedAt, now, false);
}

QString relativeShort(Date updatedAt, Date now, const QLocale&)
{
    return relative(updatedAt, now, true);
}

QString typeLabel(StudioDocument::DocumentType type)
{
    return rawValue(type);
}

QString typeSymbol(StudioDocument::DocumentType type)
{
    return DocumentSymbol::of(type);
}

QString done()
{
    return u"Done"_s;
}
QString save()
{
    return u"Save"_s;
}
QString editDocument()
{
    return u"Edit document"_s;
}
QString noClient()
{
    return u"No client"_s;
}
QString noProject()
{
    return u"No project"_s;
}
QString changedElsewhereTitle()
{
    return u"This document changed elsewhere"_s;
}
QString changedElsewhereText()
{
    return u"It was updated on another device while you were editing. Saving replaces that "
           u"version; it stays in the document's history."_s;
}
QString keepMine()
{
    return u"Save My Version"_s;
}
QString fileNotAdded()
{
    return u"File couldn\u2019t be added"_s;
}
QString fileNotOpened()
{
    return u"File couldn\u2019t be opened"_s;
}
QString tryAgain()
{
    return u"Please try again."_s;
}
QString ok()
{
    return u"OK"_s;
}

QString column()
{
    return u"Column"_s;
}
QString columnPlaceholder(int position)
{
    return u"Column %1"_s.arg(position);
}
QString addRow()
{
    return u"Add row"_s;
}
QString addColumn()
{
    return u"Add column"_s;
}
QString moveTableUp()
{
    return u"Move table up"_s;
}
QString moveTableDown()
{
    return u"Move table down"_s;
}
QString removeTable()
{
    return u"Remove table"_s;
}
QString moveLeft()
{
    return u"Move left"_s;
}
QString moveRight()
{
    return u"Move right"_s;
}
QString moveUp()
{
    return u"Move up"_s;
}
QString moveDown()
{
    return u"Move down"_s;
}
QString duplicate()
{
    return u"Duplicate"_s;
}
QString files()
{
    return u"Files"_s;
}
QString waitingToSync()
{
    return u"Waiting to sync"_s;
}
QString closePreview()
{
    return u"Close"_s;
}
QString fileSize(qint64 bytes, const QLocale& locale)
{
    // Decimal units as the platform's file sizes read: "Zero KB", "824 bytes", "284 KB",
    // "1.9 MB".
    if (bytes == 0)
        return u"Zero KB"_s;
    if (bytes < 1000)
        return locale.toString(bytes) + (bytes == 1 ? u" byte"_s : u" bytes"_s);
    if (bytes < 1'000'000)
        return locale.toString(std::round(double(bytes) / 1000.0), 'f', 0) + u" KB"_s;
    if (bytes < 1'000'000'000)
        return locale.toString(double(bytes) / 1e6, 'f', 1) + u" MB"_s;
    return locale.toString(double(bytes) / 1e9, 'f', 2) + u" GB"_s;
}
QString removeFile()
{
    return u"Remove file"_s;
}

} // namespace StudioText
