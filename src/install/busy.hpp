#pragma once
// One job per app: an install and an uninstall of the same app never overlap in the install
// folder, while jobs of different apps run side by side.

#include <string>
#include <string_view>

namespace install {

// Holds an app id in the process-wide busy list; releasing it wakes the jobs waiting for the app.
class AppLock {
public:
    AppLock() = default;
    explicit AppLock(std::string app_id) : app_id_(std::move(app_id)), held_(true) {}
    ~AppLock() { release(); }
    AppLock(AppLock&& other) noexcept : app_id_(std::move(other.app_id_)), held_(other.held_) { other.held_ = false; }
    AppLock& operator=(AppLock&& other) noexcept;
    AppLock(const AppLock&) = delete;
    AppLock& operator=(const AppLock&) = delete;

    void release();

private:
    std::string app_id_;
    bool held_ = false;
};

// Blocks until no other job holds the app id, then holds it.
[[nodiscard]] AppLock lock_app(std::string_view app_id);

} // namespace install
