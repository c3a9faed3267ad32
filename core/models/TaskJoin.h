#pragma once

#include <QCoroTask>

#include <vector>

// The join of a task group: every child was started (QCoro tasks run eagerly up to their
// first wait), so awaiting them one after another waits for the last without ordering them.
inline QCoro::Task<> joinAll(std::vector<QCoro::Task<>> children)
{
    for (QCoro::Task<>& child : children)
        co_await child;
}

// Lets a task run to its end with nobody awaiting it (a dropped QCoro task finishes on its own).
template <typename T>
void startDetached(QCoro::Task<T>&& task)
{
    [[maybe_unused]] QCoro::Task<T> dropped = std::move(task);
}
