#pragma once
#include <functional>
#include <vector>

// Destruction callbacks registered while the engine comes up; flushed once,
// newest first, so everything is destroyed in the reverse order of creation.
struct CleanupQueue {
    std::vector<std::function<void()>> callbacks;

    void push(std::function<void()>&& callback) { callbacks.push_back(std::move(callback)); }

    void flush()
    {
        for (auto it = callbacks.rbegin(); it != callbacks.rend(); ++it) {
            (*it)();
        }
        callbacks.clear();
    }
};
