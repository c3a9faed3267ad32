#pragma once

#include "models/Date.h"
#include "models/StudioDocument.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// The Studio's plain rules: what the library filters and lists, what a card previews, how
// editors count words and size themselves, and the copies the editors hand back.
namespace StudioRules {

struct LibraryFilter
{
    QString search;
    std::optional<QString> project;
    std::optional<QString> client;
};

// Search (title, preview or content, case-insensitive, as typed), then project and client
// names compared exactly.
bool passes(const StudioDocument& document, const LibraryFilter& filter);
QList<StudioDocument> filtered(const QList<StudioDocument>& documents, const LibraryFilter& filter);
// Each project (or client) name once, in code point order after composition.
QStringList uniqueProjects(const QList<StudioDocument>& documents);
QStringList uniqueClients(const QList<StudioDocument>& documents);

// A new blank document of the library, carrying the project filter.
StudioDocument blankDocument(const QUuid& id, Date now, const std::optional<QString>& project);

struct PreviewLine
{
    QString text;
    bool isHeading = false;
    bool operator==(const PreviewLine&) const = default;
};
// A card's miniature: the first 9 non-blank lines with their markers simplified.
QList<PreviewLine> previewLines(const QString& content);
// A row's preview line: the stored preview, and where it stops short of the body, cut back to
// the last whole word with "…".
QString shownPreview(const StudioDocument& document);

// "0 words", "1 word", "2 words": runs between whitespace and line breaks.
int countWords(const QString& text);
QString wordCountText(int words);

// A text block editor's height from its character counts, without laying anything out.
int editorHeight(const QString& text);

// The one-document sheet's body: a block document edits its text blocks (tables stay put).
QString sheetBody(const StudioDocument& document);
// The sheet's edited copy. Title trimmed of spaces and tabs ("Untitled" when empty); the
// preview is the body's first 80 characters on one line. A stored block document gets the
// new text in its text blocks, so the edit is not lost to them.
StudioDocument sheetSaved(const StudioDocument& original, const QString& title, const QString& body,
                          const std::optional<QUuid>& clientId,
                          const std::optional<QString>& clientName,
                          const std::optional<QString>& project, Date now);

// The block editor's finished copy (draft fields already edited, blocks as edited).
StudioDocument blocksSaved(const StudioDocument& draft, const StudioDocumentBlocks& blocks,
                           const std::optional<QString>& clientName,
                           const std::optional<QUuid>& projectId, Date now);

QString displayTitle(const QString& title);

// Whether the stored copy moved on from the one an editor opened (a sync, another window).
bool changedSince(const StudioDocument& opened, const StudioDocument& stored);

// Table operations: each takes the grid and gives the changed grid, assigned once.
namespace Grid {
DocumentGridData addRow(DocumentGridData grid);
DocumentGridData addColumn(DocumentGridData grid);
DocumentGridData moveRow(DocumentGridData grid, int from, int to);
// Short rows are padded to the column count first, so every cell keeps its column.
DocumentGridData moveColumn(DocumentGridData grid, int from, int to);
DocumentGridData deleteColumn(DocumentGridData grid, int index);
DocumentGridData duplicateRow(DocumentGridData grid, int row);
DocumentGridData deleteRow(DocumentGridData grid, int row);
DocumentGridData renameColumn(DocumentGridData grid, int column, const QString& title);
QString cell(const DocumentGridData& grid, int row, int column);
// Completes a short row up to the column first.
DocumentGridData setCell(DocumentGridData grid, int row, int column, const QString& text);
} // namespace Grid

} // namespace StudioRules
