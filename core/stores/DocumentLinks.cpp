// The document business links of DocumentStore: their file, connect and disconnect, and the
// replacement by the server's copy during the document sync.
#include "stores/DocumentStore.h"

#include "models/Uuid.h"

#include <QPointer>

using namespace Qt::StringLiterals;

void DocumentStore::setBusinessLinks(QList<DocumentBusinessLink> links)
{
    // Compared before the move, which leaves the parameter without its old content. Listeners are
    // told of real changes, so a sync that brings the same links back in the same order stays
    // silent.
    const bool changed = links != m_businessLinks;
    m_businessLinks = std::move(links);
    m_linksFile.save(m_businessLinks); // written on every assignment
    if (changed)
        Q_EMIT businessLinksChanged();
}

QList<DocumentBusinessLink> DocumentStore::links(const QUuid& documentId) const
{
    QList<DocumentBusinessLink> out;
    for (const DocumentBusinessLink& link : m_businessLinks) {
        if (link.documentId == documentId)
            out.append(link);
    }
    return out;
}

void DocumentStore::connectLink(const QUuid& documentId, DocumentBusinessTarget targetType,
                                const QUuid& targetId, const QString& createdBy)
{
    // Signed out, the link is not even made locally, because its row needs a user id.
    if (!m_userId)
        return;
    // A link is the same when document, target type and target id all match; createdBy does not
    // count, so a second person connecting the same pair adds nothing.
    for (const DocumentBusinessLink& link : std::as_const(m_businessLinks)) {
        if (link.documentId == documentId && link.targetType == targetType
            && link.targetId == targetId)
            return;
    }
    const DocumentBusinessLink link{Uuid::random(), documentId, targetType, targetId, createdBy};
    QList<DocumentBusinessLink> next = m_businessLinks;
    next.append(link);
    // Shown at once and taken back by sendLink if the insert fails.
    setBusinessLinks(std::move(next));
    m_remote.start(sendLink(link, *m_userId));
}

QCoro::Task<> DocumentStore::sendLink(DocumentBusinessLink link, QUuid userId)
{
    // The store can be deleted while the request is out. The guarded pointer turns null then, and
    // it is tested before a member is touched.
    QPointer<DocumentStore> self(this);
    const BackendStatus status = co_await StoreRemote::insert(
        u"document_links"_s, DBDocumentBusinessLink::from(link, userId, m_clock));
    if (status || !self)
        co_return;
    // Taken back: only this link, whatever else changed meanwhile.
    QList<DocumentBusinessLink> next = m_businessLinks;
    next.removeIf([&link](const DocumentBusinessLink& l) { return l.id == link.id; });
    setBusinessLinks(std::move(next));
}

void DocumentStore::disconnectLink(const DocumentBusinessLink& link)
{
    // Taken before the removal, as this is the list that goes back if the server refuses.
    const QList<DocumentBusinessLink> before = m_businessLinks;
    QList<DocumentBusinessLink> next = m_businessLinks;
    next.removeIf([&link](const DocumentBusinessLink& l) { return l.id == link.id; });
    setBusinessLinks(std::move(next));
    // The link and the list are passed by value into the coroutine, so they outlive this call and
    // the caller's reference.
    m_remote.start(removeLink(link, before));
}

QCoro::Task<> DocumentStore::removeLink(DocumentBusinessLink link,
                                        QList<DocumentBusinessLink> before)
{
    QPointer<DocumentStore> self(this);
    // Remembered before the await and compared after it, so that one account's links are not put
    // back into another's list.
    const std::optional<QUuid> userId = m_userId;
    const BackendStatus status = co_await SupabaseManager::deleteRow(u"document_links"_s, link.id);
    // A failed delete restores the list; not across an account change or wipe.
    if (!status && self && m_userId == userId)
        setBusinessLinks(before);
}

void DocumentStore::replaceLinks(const QList<DBDocumentBusinessLink>& rows,
                                 const QSet<QUuid>& deletedIds)
{
    QList<DocumentBusinessLink> links;
    links.reserve(rows.size());
    for (const DBDocumentBusinessLink& row : rows) {
        std::optional<DocumentBusinessLink> link = row.toLink();
        // Rows that do not convert to a link are skipped, as are links of documents deleted on the
        // server. What remains replaces the local list as a whole.
        if (link && !deletedIds.contains(link->documentId))
            links.append(*link);
    }
    setBusinessLinks(std::move(links));
}
