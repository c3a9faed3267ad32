/*
 * Holds the state behind the document library: the filters, the selected id and the draft being
 * edited. Changes in the store or a filter run through refresh, which hands the filtered documents
 * to the list model. Which face is showing is not stored but derived from draft and selection, so
 * methods change those first and emit faceChanged last. Requests from the router are taken once
 * and cleared.
 */
#include "studio/StudioLibraryModel.h"

#include "models/Preferences.h"
#include "models/Uuid.h"
#include "stores/DocumentStore.h"
#include "studio/StudioRules.h"
#include "studio/StudioText.h"
#include "ui/MacNavRouter.h"

#include <QVariantList>
#include <QVariantMap>

using namespace Qt::StringLiterals;

StudioDocumentListModel::~StudioDocumentListModel() = default;

// Translates a document into what the delegates draw. A missing client or project gives an invalid
// QVariant, not an empty string, and the relative time is worked out on every call, so a repaint
// shows the current age.
QVariant StudioDocumentListModel::recordData(const StudioDocument& d, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case TitleRole:
        return d.title.isEmpty() ? StudioText::untitled() : d.title;
    case PreviewRole:
        return d.preview.isEmpty() ? StudioText::emptyDocument() : StudioRules::shownPreview(d);
    case TypeSymbolRole:
        return StudioText::typeSymbol(d.type);
    case ClientNameRole:
        return d.clientName ? QVariant(*d.clientName) : QVariant();
    case ProjectRole:
        return d.project ? QVariant(*d.project) : QVariant();
    case UpdatedTextRole:
        return StudioText::relativeShort(d.updatedAt, m_clock.now(), QLocale());
    case ContentBlankRole:
        return d.content.trimmed().isEmpty();
    case PreviewLinesRole: {
        QVariantList lines;
        for (const StudioRules::PreviewLine& line : StudioRules::previewLines(d.content))
            lines.append(QVariantMap{{u"text"_s, line.text}, {u"heading"_s, line.isHeading}});
        return lines;
    }
    default:
        return {};
    }
}

StudioLibraryModel::StudioLibraryModel(DocumentStore& documents, MacNavRouter& router,
                                       Preferences& preferences, const Clock& clock,
                                       QObject* parent)
    : QObject(parent)
    , m_documents(documents)
    , m_router(router)
    , m_preferences(preferences)
    , m_clock(clock)
    , m_list(new StudioDocumentListModel(clock, this))
    , m_listView(preferences.boolean(QString(listViewKey)).value_or(true))
{
    // The ids are noted before the signals are connected, so the first storeChanged has something
    // to compare with.
    for (const StudioDocument& d : documents.documents())
        m_ids.append(d.id);
    connect(&documents, &DocumentStore::documentsChanged, this, &StudioLibraryModel::storeChanged);
    connect(&router, &MacNavRouter::pendingDocumentIdChanged, this,
            &StudioLibraryModel::consumePendingDocument);
    connect(&router, &MacNavRouter::pendingQuickCreateChanged, this,
            &StudioLibraryModel::consumeQuickCreate);
    refresh();
}

StudioLibraryModel::~StudioLibraryModel() = default;

void StudioLibraryModel::refresh()
{
    m_list->setRecords(StudioRules::filtered(m_documents.documents(), m_filter));
    emit libraryChanged();
}

// Brings the ids and the list up to date before looking at the selection. If the selected document
// is gone, the face changes; if it is still there, selectedDocumentChanged lets its view fetch the
// newer copy.
void StudioLibraryModel::storeChanged()
{
    QList<QUuid> ids;
    ids.reserve(m_documents.documents().size());
    for (const StudioDocument& d : m_documents.documents())
        ids.append(d.id);
    const bool idsChanged = ids != m_ids;
    m_ids = ids;
    refresh();
    if (idsChanged && m_selectedId && !m_ids.contains(*m_selectedId)) {
        // The shown document left the store: back to the library, unsaved edits dropped.
        m_selectedId.reset();
        m_editing.reset();
        m_editingBase.reset();
        emit faceChanged();
        return;
    }
    if (m_selectedId)
        emit selectedDocumentChanged();
}

void StudioLibraryModel::setSearchText(const QString& text)
{
    if (text == m_filter.search)
        return;
    m_filter.search = text;
    refresh();
}

void StudioLibraryModel::setSelectedProject(const std::optional<QString>& project)
{
    if (project == m_filter.project)
        return;
    m_filter.project = project;
    refresh();
}

void StudioLibraryModel::setSelectedClient(const std::optional<QString>& client)
{
    if (client == m_filter.client)
        return;
    m_filter.client = client;
    refresh();
}

// Collected from all documents and not the filtered ones, so choosing one project does not remove
// the others from the choice.
QStringList StudioLibraryModel::uniqueProjects() const
{
    return StudioRules::uniqueProjects(m_documents.documents());
}

QStringList StudioLibraryModel::uniqueClients() const
{
    return StudioRules::uniqueClients(m_documents.documents());
}

int StudioLibraryModel::totalCount() const
{
    return int(m_documents.documents().size());
}

// Only the presentation changes, so the records are not filtered again; the choice is kept in the
// preferences for the next start.
void StudioLibraryModel::setListView(bool list)
{
    if (list == m_listView)
        return;
    m_listView = list;
    m_preferences.setBoolean(QString(listViewKey), list);
    emit libraryChanged();
}

// A draft wins over a selection. A selected id that the store does not have counts as no selection
// and shows the library.
StudioFace StudioLibraryModel::face() const
{
    if (m_editing)
        return StudioFace::editing;
    if (selectedDocument())
        return StudioFace::reading;
    return StudioFace::library;
}

// Looks the document up afresh each time and returns a copy, so callers see the latest stored
// state.
std::optional<StudioDocument> StudioLibraryModel::selectedDocument() const
{
    if (!m_selectedId)
        return std::nullopt;
    for (const StudioDocument& d : m_documents.documents())
        if (d.id == *m_selectedId)
            return d;
    return std::nullopt;
}

void StudioLibraryModel::open(const QUuid& id)
{
    m_selectedId = id;
    emit faceChanged();
}

void StudioLibraryModel::deleteDocument(const QUuid& id)
{
    for (const StudioDocument& d : m_documents.documents()) {
        if (d.id == id) {
            m_documents.deleteDocument(d);
            // Leaves the loop at once, since the deletion may change the list being walked.
            return;
        }
    }
}

// The blank document is stored right away, before anything is typed, and then opened as a draft.
// m_editingBase remembers that blank state and m_editingNew marks it as removable, which
// cancelEditing relies on.
void StudioLibraryModel::createDocument()
{
    const StudioDocument document =
        StudioRules::blankDocument(Uuid::random(), m_clock.now(), m_filter.project);
    m_documents.addDocument(document);
    m_selectedId = document.id;
    m_editing = document;
    m_editingBase = document;
    m_editingNew = true;
    emit faceChanged();
}

void StudioLibraryModel::back()
{
    m_selectedId.reset();
    emit faceChanged();
}

void StudioLibraryModel::edit()
{
    const std::optional<StudioDocument> document = selectedDocument();
    if (!document)
        return;
    m_editing = document;
    m_editingBase = document;
    m_editingNew = false;
    emit faceChanged();
}

void StudioLibraryModel::deleteSelected()
{
    if (const std::optional<StudioDocument> document = selectedDocument()) {
        // Cleared before the deletion, so that storeChanged finds no selection to drop and the
        // face change is announced once, below. The local copy stays valid meanwhile.
        m_selectedId.reset();
        m_documents.deleteDocument(*document);
        emit faceChanged();
    }
}

// Compares the stored copy with the one editing began from; what was typed in the editor plays no
// part. A document that is no longer stored gives false.
bool StudioLibraryModel::changedSinceEditing() const
{
    if (!m_editing || !m_editingBase)
        return false;
    for (const StudioDocument& d : m_documents.documents())
        if (d.id == m_editing->id)
            return StudioRules::changedSince(*m_editingBase, d);
    return false;
}

// Ends editing with the document still selected, so the reading face follows.
void StudioLibraryModel::saveEdited(const StudioDocument& document)
{
    m_documents.updateDocument(document);
    m_selectedId = document.id;
    m_editing.reset();
    m_editingNew = false;
    m_editingBase.reset();
    emit faceChanged();
}

// An existing document keeps its selection and returns to reading. A new one that nobody else has
// touched is deleted again and leads back to the library; if it was changed elsewhere, it stays
// and is shown for reading.
void StudioLibraryModel::cancelEditing()
{
    // Discard and then Cancel both come from one way out of the editor.
    if (!m_editing)
        return;
    // Only while the stored copy is still the blank one: a sync or another window that wrote
    // to it meanwhile made it someone's document.
    if (m_editingNew && m_editing && !changedSinceEditing()) {
        const QUuid id = m_editing->id;
        if (m_selectedId == id)
            m_selectedId.reset();
        deleteDocument(id);
    }
    m_editingNew = false;
    m_editing.reset();
    m_editingBase.reset();
    emit faceChanged();
}

void StudioLibraryModel::consumePendingDocument()
{
    const std::optional<QUuid> pending = m_router.pendingDocumentId();
    if (!pending)
        return;
    // Cleared before the id is checked, so a request for an unknown document is dropped and does
    // not linger. If clearing triggers this slot again, it returns at the empty value.
    m_router.setPendingDocumentId(std::nullopt);
    if (m_ids.contains(*pending)) {
        m_selectedId = *pending;
        emit faceChanged();
    }
}

// Takes only requests for a document and leaves other kinds pending. The request is cleared before
// creating, so one request cannot make two documents.
void StudioLibraryModel::consumeQuickCreate()
{
    const std::optional<QString> pending = m_router.pendingQuickCreate();
    if (!pending || *pending != u"Document"_s)
        return;
    m_router.setPendingQuickCreate(std::nullopt);
    createDocument();
}
