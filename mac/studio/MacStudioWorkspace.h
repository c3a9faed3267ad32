#pragma once

#include "models/Clock.h"
#include "models/StudioDocument.h"

#include <QWidget>

#include <functional>

class DialogService;
class MacStudioMarkdownReadView;
class QVBoxLayout;
class StudioButton;

// A table block drawn read-only: the column titles over the rows, 190 points a column.
class MacDocumentGridReadView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacDocumentGridReadView)

public:
    explicit MacDocumentGridReadView(const DocumentGridData& grid, QWidget* parent = nullptr);
    ~MacDocumentGridReadView() override;

    static constexpr int columnWidth = 190;
    // What a cell shows: its text, or an em dash for a missing or empty cell.
    static QString cellText(const DocumentGridData& data, int row, int column);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DocumentGridData m_data;
    QList<int> m_rowBottoms;
    int m_headerHeight = 0;
};

// The full-window reading view of one document: Back, Delete and Edit over the header (type,
// last update, title, client and project) and the blocks, then the files. It changes
// nothing itself; its owner acts on the signals.
class MacStudioDocumentReadWorkspace final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacStudioDocumentReadWorkspace)

public:
    MacStudioDocumentReadWorkspace(const StudioDocument& document, const Clock& clock,
                                   DialogService& dialogs, QWidget* parent = nullptr);
    ~MacStudioDocumentReadWorkspace() override;

    const StudioDocument& document() const { return m_document; }
    // Redraws from a newer copy of the document (a sync or a save).
    void setDocument(const StudioDocument& document);
    static bool hasContent(const StudioDocumentBlocks& blocks);

    // The Delete button: asks first, then emits deleteRequested.
    void askToDelete();

signals:
    void backRequested();
    void editRequested();
    void deleteRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildPage();

    StudioDocument m_document;
    const Clock& m_clock;
    DialogService& m_dialogs;
    QWidget* m_page = nullptr;
    QVBoxLayout* m_pageColumn = nullptr;
};
