/*
 * Ends the session in stages. The queued changes go out first; with none left the session ends at
 * once, otherwise a confirmation decides. A dynamic property on the parent widget marks a send
 * under way and turns further clicks away.
 */
#include "settings/SignOutFlow.h"

#include "backend/AuthStore.h"
#include "models/TaskJoin.h"
#include "settings/SettingsText.h"
#include "ui/DialogService.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace {

constexpr const char* sendingProperty = "signOutSending";

QCoro::Task<> sendThenSignOut(AuthStore* auth, DialogService* dialogs, QPointer<QWidget> parent)
{
    // Guards the store across the send and the open question, either of which it may not outlive.
    QPointer<AuthStore> session(auth);
    const qsizetype unsent = co_await auth->sendQueuedChanges();
    if (!parent || !session)
        co_return;
    parent->setProperty(sendingProperty, false);
    // Signed out meanwhile (the session was refused): nothing is left to ask.
    if (!session->isAuthenticated())
        co_return;
    if (unsent == 0) {
        session->signOut();
        co_return;
    }
    ConfirmRequest request;
    request.title = SettingsText::unsentChangesQuestion(unsent);
    request.confirmLabel = SettingsText::signOut();
    request.destructive = true;
    dialogs->confirm(parent, request, parent, [session](bool confirmed) {
        if (confirmed && session)
            session->signOut();
    });
}

} // namespace

void SignOutFlow::start(AuthStore& auth, DialogService& dialogs, QWidget* parent)
{
    if (!parent || parent->property(sendingProperty).toBool())
        return;
    parent->setProperty(sendingProperty, true);
    startDetached(sendThenSignOut(&auth, &dialogs, parent));
}
