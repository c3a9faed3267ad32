/*
 * Free functions that take documents, blocks or table grids and hand back a new value, keeping no
 * state between calls. The library half narrows a document list, gathers the names to filter by,
 * and derives card and row text from a body. In the editing half, sheetBody gives the text to edit
 * and sheetSaved compares against that same string to decide whether the blocks must be rebuilt,
 * while blocksSaved derives the text from the blocks. Both stamp a new update date, one of the
 * things changedSince compares. The Grid operations work on their own copy, so a caller must keep
 * the returned grid.
 */
#include "studio/StudioRules.h"

#include "models/Graphemes.h"
#include "models/JsonCoding.h"
#include "models/Uuid.h"

#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace StudioRules {

namespace {

// The member pointer picks the field, so projects and clients share one walk. Names that differ
// only in composition, such as "é" as one code point or as "e" plus a combining accent, share an
// NFC key; the first one met is kept in its own spelling. Documents without a name add nothing.
QStringList uniqueSorted(const QList<StudioDocument>& documents,
                         const std::optional<QString> StudioDocument::*field)
{
    QSet<QString> seen;
    QStringList names;
    for (const StudioDocument& d : documents) {
        const std::optional<QString>& name = d.*field;
        if (!name)
            continue;
        const QString key = name->normalized(QString::NormalizationForm_C);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        names.append(*name);
    }
    // Plain QString order would compare UTF-16 units, where a surrogate such as 0xD83D sorts
    // before U+FF5E. As code points, U+1F600 comes after U+FF5E.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const QString na = a.normalized(QString::NormalizationForm_C);
        const QString nb = b.normalized(QString::NormalizationForm_C);
        // Code point order: compare UCS-4 so characters beyond the BMP sort last.
        return na.toUcs4() < nb.toUcs4();
    });
    return names;
}

// Tab is a control character, not a space separator, so it needs its own test. Other space
// separators, the no-break space included, count; line breaks do not.
bool isHorizontalSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// Text from start up to but not including end is kept. On an all-blank line the first loop runs
// start up to end, the second has nothing to do, and the result is empty.
QString trimHorizontal(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isHorizontalSpace(text.at(start)))
        ++start;
    while (end > start && isHorizontalSpace(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// Narrower than trimHorizontal: a no-break space at either end of a title stays.
QString trimSpacesAndTabs(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text.at(start) == u' ' || text.at(start) == u'\t'))
        ++start;
    while (end > start && (text.at(end - 1) == u' ' || text.at(end - 1) == u'\t'))
        --end;
    return text.mid(start, end - start);
}

// Each line break becomes one space, so positions still match the body. shownPreview relies on
// that when it compares the two character by character.
QString onePreviewLine(const QString& text, qsizetype characters)
{
    QString flat = text;
    flat.replace(u'\n', u' ');
    return Graphemes::left(flat, characters);
}

std::optional<QByteArray> encodedBlocks(const StudioDocumentBlocks& blocks)
{
    return Json::encodeText(blocks).toOptional();
}

} // namespace

bool passes(const StudioDocument& d, const LibraryFilter& filter)
{
    if (!filter.search.isEmpty()) {
        const bool found = d.title.contains(filter.search, Qt::CaseInsensitive)
                           || d.preview.contains(filter.search, Qt::CaseInsensitive)
                           || d.content.contains(filter.search, Qt::CaseInsensitive);
        if (!found)
            return false;
    }
    // An unset filter lets every document through. A set one is compared with the document's
    // optional, so a document without a project or client fails it.
    if (filter.project && d.project != filter.project)
        return false;
    if (filter.client && d.clientName != filter.client)
        return false;
    return true;
}

QList<StudioDocument> filtered(const QList<StudioDocument>& documents, const LibraryFilter& filter)
{
    // No filter keeps every document: the store's list, shared, copies none of them.
    if (filter.search.isEmpty() && !filter.project && !filter.client)
        return documents;
    QList<StudioDocument> kept;
    kept.reserve(documents.size());
    for (const StudioDocument& d : documents)
        if (passes(d, filter))
            kept.append(d);
    return kept;
}

QStringList uniqueProjects(const QList<StudioDocument>& documents)
{
    return uniqueSorted(documents, &StudioDocument::project);
}

QStringList uniqueClients(const QList<StudioDocument>& documents)
{
    return uniqueSorted(documents, &StudioDocument::clientName);
}

StudioDocument blankDocument(const QUuid& id, Date now, const std::optional<QString>& project)
{
    StudioDocument d;
    d.id = id;
    d.createdAt = now;
    d.updatedAt = now;
    d.type = StudioDocument::DocumentType::doc;
    d.project = project;
    return d;
}

QList<PreviewLine> previewLines(const QString& content)
{
    QList<PreviewLine> lines;
    for (const QString& raw : content.split(u'\n')) {
        // Tested against the lines kept so far, so blank lines do not use up the nine, and a long
        // body is not walked further than needed.
        if (lines.size() == 9)
            break;
        const QString line = trimHorizontal(raw);
        if (line.isEmpty())
            continue;
        // Any run of "#" and spaces at the front is dropped: "## Plan" becomes the heading "Plan".
        // A line of nothing but "#" still yields a heading, with empty text.
        if (line.startsWith(u'#')) {
            qsizetype i = 0;
            while (i < line.size() && (line.at(i) == u'#' || line.at(i) == u' '))
                ++i;
            lines.append({line.mid(i), true});
            continue;
        }
        QString text = line;
        text.replace(u"**"_s, QString());
        // Checkboxes have to be replaced before plain bullets. The other way round, "- [ ] Call"
        // would become "• [ ] Call" and the checkbox pattern would no longer match.
        text.replace(u"- [ ] "_s, u"\u2610 "_s);
        text.replace(u"- [x] "_s, u"\u2611 "_s);
        text.replace(u"- "_s, u"\u2022 "_s);
        lines.append({text, false});
    }
    return lines;
}

QString shownPreview(const StudioDocument& document)
{
    const QString& preview = document.preview;
    // Read in place: a row asks for this on every paint, and a body can run to megabytes.
    const QStringView content = document.content;
    // The preview is the body's start with its line breaks as spaces.
    const auto startsTheBody = [&] {
        // This size check keeps content.at(i) in range below, and also makes the later sliced()
        // call valid.
        if (content.size() < preview.size())
            return false;
        for (qsizetype i = 0; i < preview.size(); ++i) {
            const QChar c = content.at(i);
            if ((c == u'\n' ? QChar(u' ') : c) != preview.at(i))
                return false;
        }
        return true;
    };
    // The stored preview is returned untouched when there is nothing to cut: it is empty, it is
    // not the body's start, or only whitespace follows it. The order matters, since sliced() needs
    // the length that startsTheBody has checked.
    if (preview.isEmpty() || !startsTheBody() || content.sliced(preview.size()).trimmed().isEmpty())
        return preview;
    qsizetype end = preview.size();
    // The rest of the body is not blank here, so a character at end exists. With the body "Warm
    // palette. Then more" and the preview "Warm palette. Th", the next character is "e", so end
    // goes back from 16 to 14. The loop below then drops the space and the full stop, giving "Warm
    // palette…".
    if (!content.at(end).isSpace()) {
        // Stopped inside a word: drop its start, unless the preview is that one word.
        qsizetype space = end;
        while (space > 0 && !preview.at(space - 1).isSpace())
            --space;
        if (space > 0)
            end = space;
    }
    // "palette.…" reads as two stops: the ellipsis takes the place of a closing mark.
    while (end > 0
           && (preview.at(end - 1).isSpace() || QStringView(u".,;:").contains(preview.at(end - 1))))
        --end;
    // A preview made up of closing marks alone trims down to nothing; it is shown as stored rather
    // than as a bare ellipsis.
    return end > 0 ? preview.left(end) + u'\u2026' : preview;
}

// A word is counted where whitespace, or the start of the text, gives way to another character.
// Runs of spaces therefore add nothing: "a  b" is 2 and blank text is 0.
int countWords(const QString& text)
{
    int words = 0;
    bool inWord = false;
    for (const QChar c : text) {
        const bool space = c.isSpace();
        if (!space && !inWord)
            ++words;
        inWord = !space;
    }
    return words;
}

QString wordCountText(int words)
{
    return QString::number(words) + (words == 1 ? u" word"_s : u" words"_s);
}

// Estimates 88 characters to a row, rounding up, then 25 per row plus 20, held between 52 and 680.
// A line of 100 characters takes 2 rows and gives 70; empty text is one row, 45, raised to 52.
int editorHeight(const QString& text)
{
    qsizetype rows = 0;
    for (const QString& line : text.split(u'\n')) {
        const qsizetype characters = std::max<qsizetype>(Graphemes::count(line), 1);
        rows += std::max<qsizetype>((characters + 87) / 88, 1);
        // Stopping early cannot change the result: 27 rows already give 695, above the upper
        // limit, and the break spares counting the rest of a long text.
        if (rows > 40)
            break;
    }
    return int(std::clamp<qsizetype>(rows * 25 + 20, 52, 680));
}

QString displayTitle(const QString& title)
{
    const QString trimmed = title.trimmed();
    return trimmed.isEmpty() ? u"Untitled"_s : trimmed;
}

// Any one difference is enough. Fields outside these four, such as the project or client, are
// noticed only through a changed update date.
bool changedSince(const StudioDocument& opened, const StudioDocument& stored)
{
    return stored.updatedAt != opened.updatedAt || stored.title != opened.title
           || stored.content != opened.content || stored.structuredData != opened.structuredData;
}

// Tables and empty text blocks are left out, and the remaining texts are joined by a blank line.
// sheetSaved calls this again to tell an edited body from an untouched one, so the result must
// stay the same for the same document.
QString sheetBody(const StudioDocument& document)
{
    if (!document.structuredData)
        return document.content;
    QStringList texts;
    for (const StudioDocumentBlock& block : document.resolvedBlocks().blocks)
        if (block.kind == StudioDocumentBlock::Kind::text
            && !block.text.value_or(QString()).isEmpty())
            texts.append(*block.text);
    return texts.join(u"\n\n"_s);
}

StudioDocument sheetSaved(const StudioDocument& original, const QString& title, const QString& body,
                          const std::optional<QUuid>& clientId,
                          const std::optional<QString>& clientName,
                          const std::optional<QString>& project, Date now)
{
    StudioDocument d = original;
    const QString trimmed = trimSpacesAndTabs(title);
    d.title = trimmed.isEmpty() ? u"Untitled"_s : trimmed;
    d.content = body;
    // An unchanged body leaves the stored blocks as they are, so saving only a new title does not
    // merge several text blocks into one.
    if (original.structuredData && body != sheetBody(original)) {
        // The text blocks give way to one holding the new body; tables keep their order
        // after it, so nothing of the block document is lost.
        const StudioDocumentBlocks before = original.resolvedBlocks();
        StudioDocumentBlocks after = before;
        after.blocks.clear();
        QUuid textId;
        for (const StudioDocumentBlock& block : before.blocks) {
            if (block.kind == StudioDocumentBlock::Kind::table)
                after.blocks.append(block);
            else if (textId.isNull())
                textId = block.id;
        }
        after.blocks.prepend(StudioDocumentBlock{textId.isNull() ? Uuid::random() : textId,
                                                 StudioDocumentBlock::Kind::text, body,
                                                 std::nullopt});
        after = after.normalized();
        d.structuredData = encodedBlocks(after);
        d.content = after.searchableText();
    }
    d.preview = onePreviewLine(d.content, 80);
    d.clientId = clientId;
    // Without a client id the name is cleared too, so a copy cannot carry a client name with no
    // client behind it.
    d.clientName = clientId ? clientName : std::nullopt;
    d.project = project;
    d.updatedAt = now;
    return d;
}

// Encoded blocks and plain text both come from the same normalized copy, so they describe the same
// content. The client id is not a parameter: it stays as the draft has it, and the caller must
// have set it to match the name.
StudioDocument blocksSaved(const StudioDocument& draft, const StudioDocumentBlocks& blocks,
                           const std::optional<QString>& clientName,
                           const std::optional<QUuid>& projectId, Date now)
{
    StudioDocument d = draft;
    const StudioDocumentBlocks normalized = blocks.normalized();
    d.structuredData = encodedBlocks(normalized);
    d.content = normalized.searchableText();
    d.title = displayTitle(draft.title);
    d.clientName = clientName;
    d.projectId = projectId;
    d.preview = onePreviewLine(d.content, 120);
    d.updatedAt = now;
    return d;
}

namespace Grid {

namespace {
// Signed arguments let a negative index fail here like one past the end. The move, delete,
// duplicate and rename operations then return the grid unchanged, so moving row 0 to -1 does
// nothing.
bool inside(qsizetype i, qsizetype size)
{
    return i >= 0 && i < size;
}
} // namespace

DocumentGridData addRow(DocumentGridData grid)
{
    grid.rows.append(DocumentGridRow{Uuid::random(), QStringList(grid.columns.size(), QString())});
    return grid;
}

DocumentGridData addColumn(DocumentGridData grid)
{
    // The number is taken before the column is added: a grid of two columns gets "Column 3".
    grid.columns.append(
        DocumentGridColumn{Uuid::random(), u"Column %1"_s.arg(grid.columns.size() + 1)});
    for (DocumentGridRow& row : grid.rows)
        row.cells.append(QString());
    return grid;
}

DocumentGridData moveRow(DocumentGridData grid, int from, int to)
{
    if (inside(from, grid.rows.size()) && inside(to, grid.rows.size()))
        grid.rows.move(from, to);
    return grid;
}

DocumentGridData moveColumn(DocumentGridData grid, int from, int to)
{
    const qsizetype columns = grid.columns.size();
    if (!inside(from, columns) || !inside(to, columns))
        return grid;
    grid.columns.move(from, to);
    for (DocumentGridRow& row : grid.rows) {
        // Moving inside a short row would index past its end. With three columns, a row holding
        // just "a" is padded to "a", "", "" and a move from 0 to 2 gives "", "", "a".
        while (row.cells.size() < columns)
            row.cells.append(QString());
        row.cells.move(from, to);
    }
    return grid;
}

DocumentGridData deleteColumn(DocumentGridData grid, int index)
{
    // The last remaining column cannot be deleted, while deleteRow lets the last row go.
    if (grid.columns.size() < 2 || !inside(index, grid.columns.size()))
        return grid;
    grid.columns.removeAt(index);
    for (DocumentGridRow& row : grid.rows)
        if (inside(index, row.cells.size()))
            row.cells.removeAt(index);
    return grid;
}

DocumentGridData duplicateRow(DocumentGridData grid, int row)
{
    // The copy goes directly below its source with the same cells but a new id, so the two rows
    // stay distinct.
    if (inside(row, grid.rows.size()))
        grid.rows.insert(row + 1, DocumentGridRow{Uuid::random(), grid.rows.at(row).cells});
    return grid;
}

DocumentGridData deleteRow(DocumentGridData grid, int row)
{
    if (inside(row, grid.rows.size()))
        grid.rows.removeAt(row);
    return grid;
}

DocumentGridData renameColumn(DocumentGridData grid, int column, const QString& title)
{
    if (inside(column, grid.columns.size()))
        grid.columns[column].title = title;
    return grid;
}

QString cell(const DocumentGridData& grid, int row, int column)
{
    if (!inside(row, grid.rows.size()) || column < 0)
        return {};
    // A short row has no cell at the later columns; value() then gives an empty string where at()
    // would be out of range.
    return grid.rows.at(row).cells.value(column);
}

DocumentGridData setCell(DocumentGridData grid, int row, int column, const QString& text)
{
    if (!inside(row, grid.rows.size()) || column < 0)
        return grid;
    QStringList& cells = grid.rows[row].cells;
    // Pads up to and including the column: writing "x" to column 2 of a row holding "a" gives "a",
    // "", "x".
    while (cells.size() <= column)
        cells.append(QString());
    cells[column] = text;
    return grid;
}

} // namespace Grid

} // namespace StudioRules
