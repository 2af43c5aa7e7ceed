/*
 * Makes jobs for one app id take turns: lock_app waits until the id is missing from a shared list
 * and adds it, and AppLock::release takes it out again and wakes the waiters. One mutex guards the
 * list for all apps. A thread that asks again for an id it already holds waits for itself.
 */
#include "install/busy.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace install {

namespace {

struct BusyList {
    std::mutex mutex;
    std::condition_variable released;
    std::vector<std::string> apps;
};

BusyList& busy_list()
{
    static BusyList list;
    return list;
}

} // namespace

AppLock& AppLock::operator=(AppLock&& other) noexcept
{
    if (this != &other) {
        // The id held so far has to be given up before app_id_ is overwritten, or it would stay in
        // the list and block that app.
        release();
        app_id_ = std::move(other.app_id_);
        held_ = other.held_;
        other.held_ = false;
    }
    return *this;
}

void AppLock::release()
{
    if (!held_) return;
    held_ = false;
    auto& list = busy_list();
    {
        std::lock_guard lock(list.mutex);
        std::erase(list.apps, app_id_);
    }
    // Waiters for different apps share one condition variable, so notify_one could wake only a job
    // whose own app is still busy.
    list.released.notify_all();
}

AppLock lock_app(std::string_view app_id)
{
    auto& list = busy_list();
    std::unique_lock lock(list.mutex);
    list.released.wait(lock, [&] { return std::find(list.apps.begin(), list.apps.end(), app_id) == list.apps.end(); });
    list.apps.emplace_back(app_id);
    return AppLock(std::string(app_id));
}

} // namespace install
