/*
 * Supplies the wording of the library, read view and editors, along with phrases for elapsed time
 * and file size. Most functions return a fixed English string. Both time phrases go through
 * relative(), which picks one unit, asks ICU for the phrase in languages other than English, and
 * falls back to English words when ICU gives none. The ICU formatters are the only state kept:
 * they are cached per thread, by locale name and style.
 */
#include "studio/StudioText.h"
#include "ui/DocumentSymbol.h"
#include "ui/UnsavedWork.h"

#include <QLocale>

#include <unicode/ureldatefmt.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <optional>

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
// StudioRules::displayTitle and sheetSaved spell out the same word themselves, so a change here
// does not reach the titles they produce.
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

// One step of the time scale: its length in seconds, the English words for it, and the unit to ask
// ICU for. relative() reads the English words only when ICU is not used or gives no phrase.
struct Unit
{
    double seconds;
    const char16_t* full;
    const char16_t* fullPlural;
    const char16_t* brief;
    URelativeDateTimeUnit icuUnit;
};

// Lets unique_ptr close ICU's C handle, which happens when the thread's cache is destroyed.
struct FormatterClose
{
    void operator()(URelativeDateTimeFormatter* formatter) const { ureldatefmt_close(formatter); }
};
using RelativeFormatter = std::unique_ptr<URelativeDateTimeFormatter, FormatterClose>;

// The platform's relative formatter (ICU's) for the locale, kept once made; none when ICU has
// no data for it.
URelativeDateTimeFormatter* relativeFormatter(const QLocale& locale, bool abbreviated)
{
    // With a cache per thread no lock is needed and no formatter is shared between threads. The
    // map keeps ownership, so callers must not close the pointer they get or pass it to another
    // thread.
    thread_local std::map<std::pair<QString, bool>, RelativeFormatter> made;
    const std::pair<QString, bool> key{locale.name(), abbreviated};
    auto found = made.find(key);
    if (found == made.end()) {
        UErrorCode status = U_ZERO_ERROR;
        RelativeFormatter opened(ureldatefmt_open(key.first.toLatin1().constData(), nullptr,
                                                  abbreviated ? UDAT_STYLE_SHORT : UDAT_STYLE_LONG,
                                                  UDISPCTX_CAPITALIZATION_NONE, &status));
        // A failed open is stored as null, so the same locale and style are not tried again on
        // this thread.
        if (U_FAILURE(status))
            opened.reset();
        found = made.emplace(key, std::move(opened)).first;
    }
    return found->second.get();
}

// The locale's own phrase: offset units ahead (or back, below 0), or "now" for no offset.
std::optional<QString> localePhrase(const QLocale& locale, bool abbreviated, double offset,
                                    URelativeDateTimeUnit unit)
{
    URelativeDateTimeFormatter* f = relativeFormatter(locale, abbreviated);
    if (!f)
        return std::nullopt;
    // ICU functions return at once if the status already holds an error, so each call starts from
    // U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    std::array<UChar, 128> buffer{};
    // The plain format turns 0 seconds into a word such as "now". The numeric one keeps the
    // number, giving the equivalent of "1 day ago" instead of "yesterday", in line with the
    // English phrases below.
    const int32_t length =
        offset == 0 ? ureldatefmt_format(f, 0, unit, buffer.data(), int32_t(buffer.size()), &status)
                    : ureldatefmt_formatNumeric(f, offset, unit, buffer.data(),
                                                int32_t(buffer.size()), &status);
    // ICU reports the length it needed even when the buffer was too small, so the length is
    // checked before the buffer is read. Exactly 128 characters are still fine, since the length
    // is passed on and no terminator is needed.
    if (U_FAILURE(status) || length <= 0 || length > int32_t(buffer.size()))
        return std::nullopt;
    return QString::fromUtf16(buffer.data(), length);
}

// One unit, the largest that fits. English (and the C locale) reads as the platform
// formatter's English phrases; other languages in their own words.
QString relative(Date updatedAt, Date now, bool abbreviated, const QLocale& locale)
{
    // Must run from largest to smallest, because the first unit that fits is taken. A year counts
    // as 365 days and a month as 30.
    static constexpr Unit units[] = {
        {31'536'000, u"year", u"years", u"yr.", UDAT_REL_UNIT_YEAR},
        {2'592'000, u"month", u"months", u"mo.", UDAT_REL_UNIT_MONTH},
        {604'800, u"week", u"weeks", u"wk.", UDAT_REL_UNIT_WEEK},
        {86'400, u"day", u"days", u"day", UDAT_REL_UNIT_DAY},
        {3'600, u"hour", u"hours", u"hr.", UDAT_REL_UNIT_HOUR},
        {60, u"minute", u"minutes", u"min.", UDAT_REL_UNIT_MINUTE},
        {1, u"second", u"seconds", u"sec.", UDAT_REL_UNIT_SECOND},
    };
    const bool english = locale.language() == QLocale::English || locale.language() == QLocale::C;
    // Negative for a time in the past, which gives "ago"; positive gives "in".
    const double delta = updatedAt.secondsSince(now);
    const double magnitude = std::abs(delta);
    const Unit* chosen = nullptr;
    for (const Unit& unit : units) {
        if (magnitude >= unit.seconds) {
            chosen = &unit;
            break;
        }
    }
    // Rounds down, so 10,000 seconds is 2 hours and 119 seconds is 1 minute. The cap keeps the
    // value within qint64's range before the cast. Below one second no unit fits and n is 0.
    const qint64 n = chosen ? qint64(std::floor(std::min(magnitude / chosen->seconds, 1e15))) : 0;
    if (!english) {
        // For a moment just past this can be -0.0, which still equals 0 and so gets the "now"
        // phrase.
        const double offset = delta < 0 ? -double(n) : double(n);
        if (const std::optional<QString> phrase = localePhrase(
                locale, abbreviated, offset, chosen ? chosen->icuUnit : UDAT_REL_UNIT_SECOND))
            return *phrase;
    }
    if (!chosen)
        return u"now"_s;
    QString word;
    if (abbreviated) {
        word = QString::fromUtf16(chosen->brief);
        // "day" is the one short form that changes in the plural: "2 days ago" but "2 hr. ago".
        if (word == u"day"_s && n != 1)
            word = u"days"_s;
    } else {
        word = QString::fromUtf16(n == 1 ? chosen->full : chosen->fullPlural);
    }
    const QString phrase = QString::number(n) + u' ' + word;
    return delta < 0 ? phrase + u" ago"_s : u"in "_s + phrase;
}

} // namespace

QString updated(Date updatedAt, Date now, const QLocale& locale)
{
    return u"Updated "_s + relative(updatedAt, now, false, locale);
}

QString relativeShort(Date updatedAt, Date now, const QLocale& locale)
{
    return relative(updatedAt, now, true, locale);
}

// The raw value itself is shown to the user, so changing it changes this label.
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
// The title and both button labels are taken from UnsavedWorkGuard, so they follow any change
// there; the message between them is this file's own.
QString discardTitle()
{
    return UnsavedWorkGuard::title();
}
QString discardText()
{
    return u"Your edits to this document haven\u2019t been saved."_s;
}
QString discard()
{
    return UnsavedWorkGuard::discardLabel();
}
QString keepEditing()
{
    return UnsavedWorkGuard::keepEditingLabel();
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
// StudioRules::Grid::addColumn titles new columns with the same pattern, written out separately.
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
    // Rounded to whole kilobytes first, halves upwards: 1,500 bytes reads "2 KB". Larger sizes
    // keep one decimal for MB and two for GB, with the separator of the given locale, while the
    // unit names stay as written here.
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

QString documentText()
{
    return u"Document text"_s;
}
QString table()
{
    return u"Table"_s;
}
QString columnTitleName(int position)
{
    return u"Column %1 title"_s.arg(position);
}
QString columnMenuName(int position)
{
    return u"Column %1 options"_s.arg(position);
}
QString rowMenuName(int position)
{
    return u"Row %1 options"_s.arg(position);
}
// Each arg() fills the lowest-numbered marker left, so the row has to be passed before the column.
QString cellName(int row, int column)
{
    return u"Row %1, column %2"_s.arg(row).arg(column);
}

} // namespace StudioText
