#pragma once
// The help window's record of the support address the social server announced (the request
// itself is main/server_info.hpp), apart from the application so that the window can read it.

#include <memory>
#include <mutex>
#include <string>

#include "util/fetch.hpp"

namespace launcher {

// The help window's one-time server-information request: the support address the server
// announced. Idle until the first opening with a usable social server; never asked again.
struct ServerInfoSlot {
    std::mutex mutex;
    util::Fetch<std::string> support_email;
};

struct ServerInfo {
    std::shared_ptr<ServerInfoSlot> slot = std::make_shared<ServerInfoSlot>();
    // Whether the request was made in this run.
    bool requested() const
    {
        std::lock_guard lock(slot->mutex);
        return !slot->support_email.idle();
    }
};

} // namespace launcher
