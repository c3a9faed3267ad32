#pragma once

#include "models/Clock.h"
#include "models/StudioDocument.h"
#include "studio/StudioRules.h"
#include "ui/RecordListModel.h"

#include <QObject>
#include <QStringList>

#include <optional>

class DocumentStore;
class MacNavRouter;
class Preferences;

// The library's rows and cards: one record per shown document.
class StudioDocumentListModel final : public RecordListModel<StudioDocument>
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StudioDocumentListModel)

public:
    enum Role : int
    {
        TitleRole = FirstRecordRole, // "Untitled" when empty; spaces stay
        PreviewRole,                 // "Empty document" when empty
        TypeSymbolRole,
        ClientNameRole,   // absent (invalid) when the document has none
        ProjectRole,      // likewise
        UpdatedTextRole,  // the abbreviated relative date
        ContentBlankRole, // the card shows its type symbol
        PreviewLinesRole, // QVariantList of {text, heading}
    };

    StudioDocumentListModel(const Clock& clock, QObject* parent = nullptr)
        : RecordListModel(parent)
        , m_clock(clock)
    {}
    ~StudioDocumentListModel() override;

protected:
    QVariant recordData(const StudioDocument& document, int role) const override;

private:
    const Clock& m_clock;
};

// Which of the Studio's faces shows.
enum class StudioFace
{
    library,
    reading,
    editing,
};

// The Studio section without widgets: the search and filters over the document store, the
// list or grid choice, the selected document and the one being edited, and the router's
// requests to open or create a document.
class StudioLibraryModel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StudioLibraryModel)

public:
    static constexpr QLatin1StringView listViewKey{"mac_studio_list_view_v2"};

    StudioLibraryModel(DocumentStore& documents, MacNavRouter& router, Preferences& preferences,
                       const Clock& clock, QObject* parent = nullptr);
    ~StudioLibraryModel() override;

    DocumentStore& documentStore() const { return m_documents; }
    const Clock& clock() const { return m_clock; }
    StudioDocumentListModel* listModel() const { return m_list; }

    QString searchText() const { return m_filter.search; }
    void setSearchText(const QString& text);
    std::optional<QString> selectedProject() const { return m_filter.project; }
    void setSelectedProject(const std::optional<QString>& project);
    std::optional<QString> selectedClient() const { return m_filter.client; }
    void setSelectedClient(const std::optional<QString>& client);
    QStringList uniqueProjects() const;
    QStringList uniqueClients() const;
    // Every document in the store, whatever the search and filters.
    int totalCount() const;

    bool isListView() const { return m_listView; }
    void setListView(bool list);

    StudioFace face() const;
    std::optional<QUuid> selectedDocumentId() const { return m_selectedId; }
    std::optional<StudioDocument> selectedDocument() const;
    const std::optional<StudioDocument>& editingDocument() const { return m_editing; }

    void open(const QUuid& id);
    // Deletes at once (rows and cards); the read view asks before it calls this.
    void deleteDocument(const QUuid& id);
    void createDocument();
    void back();
    void edit();
    void deleteSelected();
    // The editor's finished copy: stored, selected, editor closed.
    void saveEdited(const StudioDocument& document);
    // Closes the editor. A new document that was never saved goes with it, and the library
    // shows again: a discarded New document leaves no empty document behind.
    void cancelEditing();
    // Whether the stored copy changed since the editor opened (a sync, another window).
    bool changedSinceEditing() const;

    void consumePendingDocument();
    void consumeQuickCreate();

Q_SIGNALS:
    // The list, the counts or the filters changed.
    void libraryChanged();
    // The face, the selection or the edited document changed.
    void faceChanged();
    // The selected document's stored copy changed while it is read.
    void selectedDocumentChanged();

private:
    void refresh();
    void storeChanged();

    DocumentStore& m_documents;
    MacNavRouter& m_router;
    Preferences& m_preferences;
    const Clock& m_clock;
    StudioDocumentListModel* m_list;
    StudioRules::LibraryFilter m_filter;
    bool m_listView = true;
    std::optional<QUuid> m_selectedId;
    std::optional<StudioDocument> m_editing;
    // The stored copy when editing began, to notice a change made meanwhile.
    std::optional<StudioDocument> m_editingBase;
    // The edited document is the blank one New document made, not saved since.
    bool m_editingNew = false;
    QList<QUuid> m_ids;
};
