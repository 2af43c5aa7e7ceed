#pragma once
// What every fake server keeps of its traffic: the log of requests and the scripted replies
// that answer before the fake's own routes.

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "fakes/fake_gitlab.hpp"

namespace fakes {

// The request as it came: method, path and query as sent, headers, body.
LoggedRequest log_entry(const httplib::Request& req);

// A fake's own answer to a request, before it is written out.
struct Answer {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
};

Answer json_answer(int status, const nlohmann::json& value);
// Writes the answer; a 204 without a body gets no content at all.
void send(httplib::Response& res, Answer a);

class RequestBook {
public:
    // Logs the request and takes the first script for its method and path that still answers.
    // Taken by value: a large upload's body can be moved into the log instead of copied.
    std::optional<Reply> record(LoggedRequest request);

    // A path ending in "*" matches every path beginning with what comes before it.
    void script(std::string method, std::string path, Reply reply);
    void clear_scripts();
    std::vector<LoggedRequest> requests() const;
    void clear_log();
    // Polls the log until a request for method and path is in it; false after `limit`.
    bool wait_for(const std::string& method, const std::string& path, std::chrono::milliseconds limit) const;

private:
    struct Script {
        std::string method, path;
        Reply reply;
    };
    mutable std::mutex mutex_;
    std::vector<Script> scripts_;
    std::vector<LoggedRequest> log_;
};

// Writes a scripted reply; one with a declared length sends only its body and then drops the
// connection, as does a chunked or length-less one with cut_after. One held after some bytes
// waits through `pause_until` (the server's, which gives up when it stops).
void answer_scripted(const Reply& reply, httplib::Response& res,
                     const std::function<bool(const std::function<bool()>&)>& pause_until);

} // namespace fakes
