#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/Subscription.h"

namespace brimwell::platform {

// A list of callbacks for one change signal. Adding one hands back its Subscription; a
// subscription that outlives the list does nothing when dropped. Main thread only.
class Observers {
public:
    Observers() = default;
    ~Observers() { *alive_ = false; }
    Observers(const Observers&) = delete;
    Observers& operator=(const Observers&) = delete;

    Subscription add(std::function<void()> callback) {
        const int id = next_++;
        callbacks_.emplace(id, std::move(callback));
        return Subscription([this, id, alive = std::weak_ptr<bool>(alive_)] {
            if (alive.lock()) callbacks_.erase(id);
        });
    }

    // Calls every callback registered when the notification starts and still registered when
    // its turn comes: a callback may unsubscribe itself or another one while it runs.
    void notify() {
        std::vector<int> ids;
        ids.reserve(callbacks_.size());
        for (const auto& [id, callback] : callbacks_) ids.push_back(id);
        for (int id : ids) {
            auto it = callbacks_.find(id);
            if (it == callbacks_.end()) continue;
            auto callback = it->second;  // keeps the callback alive if it removes itself
            callback();
        }
    }

private:
    std::map<int, std::function<void()>> callbacks_;
    int next_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace brimwell::platform
