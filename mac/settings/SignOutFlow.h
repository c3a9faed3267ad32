#pragma once

class AuthStore;
class DialogService;
class QWidget;

// Signing out empties the offline queue, so what it holds is sent first. When some of it
// could not be sent, the user is told how much and asked ("Sign Out" or Cancel, the default);
// Cancel keeps the session and the queue. Clicks while the changes go out are dropped.
namespace SignOutFlow {

// Runs only while `parent` lives; the question opens on it.
void start(AuthStore& auth, DialogService& dialogs, QWidget* parent);

} // namespace SignOutFlow
