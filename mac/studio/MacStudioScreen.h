#pragma once

#include "studio/MacStudioWorkspace.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class ClientStore;
class DialogService;
class FilterDropdownV2;
class ProjectStore;
class QLabel;
class QListView;
class QMenu;
class QStackedLayout;
class SearchFieldV2;
class StudioButton;
class StudioCardDelegate;
class StudioLibraryModel;
class StudioRowDelegate;
struct StudioDocument;

// What the Studio's editors read besides the document: the pickers' stores.
struct StudioEditorStores
{
    ClientStore& clients;
    ProjectStore& projects;
};

// The Studio section: the library of documents as rows or cards with search, project and
// client filters, the read view of the selected document and the block editor.
class MacStudioScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacStudioScreen)

public:
    MacStudioScreen(StudioLibraryModel& model, StudioEditorStores stores, DialogService& dialogs,
                    std::function<void()> onExit = {}, QWidget* parent = nullptr);
    ~MacStudioScreen() override;

    StudioLibraryModel& model() const { return m_model; }
    QListView* listView() const { return m_list; }
    QListView* gridView() const { return m_grid; }
    MacStudioDocumentReadWorkspace* readView() const { return m_read; }
    QWidget* editor() const { return m_editor; }
    // The context menu of the row or card at that model row, as a right click opens it.
    QMenu* openContextMenu(int row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildLibrary();
    void refreshLibrary();
    void refreshFace();
    void layOutGrid();
    void saveFromEditor(const StudioDocument& document);
    void returnFocusFromEditor();

    StudioLibraryModel& m_model;
    StudioEditorStores m_stores;
    DialogService& m_dialogs;
    std::function<void()> m_onExit;
    QStackedLayout* m_faces = nullptr;
    QWidget* m_library = nullptr;
    QLabel* m_count = nullptr;
    SearchFieldV2* m_search = nullptr;
    FilterDropdownV2* m_projects = nullptr;
    FilterDropdownV2* m_clients = nullptr;
    StudioButton* m_gridToggle = nullptr;
    StudioButton* m_listToggle = nullptr;
    QStackedLayout* m_content = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_listCard = nullptr;
    QListView* m_list = nullptr;
    QListView* m_grid = nullptr;
    StudioRowDelegate* m_rowDelegate = nullptr;
    StudioCardDelegate* m_cardDelegate = nullptr;
    QPointer<MacStudioDocumentReadWorkspace> m_read;
    QPointer<QWidget> m_editor;
    // What had the focus when the editor opened.
    QPointer<QWidget> m_editorOpener;
    bool m_shown = false;
};
