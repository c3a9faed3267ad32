#pragma once

#include <QUrl>

#include <optional>

// Whether the assistant may try the network. The platform's reachability says so; when it
// cannot tell ("unknown") the answer is yes, and a backend on this machine is always
// reachable. Tests force an answer.
namespace WrenNetworkPath {

bool isOnline(const QUrl& endpoint);

void setOnlineForTesting(std::optional<bool> online);

} // namespace WrenNetworkPath
