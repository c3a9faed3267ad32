#pragma once

#include "models/StudioDocument.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QGridLayout;
class QLineEdit;
class QMenu;
class QScrollArea;
class QTextEdit;

// The grid editor of one table block: move and remove buttons, Add row and Add column, then
// the header fields with their column menus and the cells with their row menus. Every change
// is one new grid value, handed out through changed; typing in a cell never rebuilds the
// editors, only structural changes do.
class MacDocumentGridInlineEditor final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacDocumentGridInlineEditor)

public:
    MacDocumentGridInlineEditor(const DocumentGridData& grid, bool canMoveUp, bool canMoveDown,
                                QWidget* parent = nullptr);
    ~MacDocumentGridInlineEditor() override;

    const DocumentGridData& data() const { return m_data; }
    QLineEdit* headerField(int column) const;
    QTextEdit* cellEditor(int row, int column) const;
    QMenu* columnMenu(int column);
    QMenu* rowMenu(int row);
    QAbstractButton* moveUpButton() const { return m_up; }
    QAbstractButton* moveDownButton() const { return m_down; }

    void addRow();
    void addColumn();

signals:
    void changed(const DocumentGridData& grid);
    void removeRequested();
    void moveUpRequested();
    void moveDownRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void apply(const DocumentGridData& grid, bool rebuild);
    void rebuildCells();
    void fitHeight();
    // Focuses a cell just added and keeps it in view while the table grows around it.
    void focusNew(QWidget* cell);
    void revealNew();

    DocumentGridData m_data;
    QAbstractButton* m_up = nullptr;
    QAbstractButton* m_down = nullptr;
    QScrollArea* m_scroll = nullptr;
    QGridLayout* m_cells = nullptr;
    QWidget* m_cellHost = nullptr;
    QPointer<QWidget> m_newCell;
    QList<QLineEdit*> m_headers;
    QList<QList<QTextEdit*>> m_rows;
};
