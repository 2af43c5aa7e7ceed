/*
 * Keeps a fake server's request log and scripted replies, and turns replies into httplib
 * responses. Each request is logged and matched against the scripts in one locked step; a matching
 * reply goes back to the caller, to be written by answer_scripted, and nullopt leaves the request
 * to other routes. Log and scripts share one mutex, so server threads and a test can use them at
 * the same time. Replies that stall, trickle or break off are built from content providers, which
 * httplib calls after the handler has returned, so they own the data they read.
 */
#include "fakes/request_book.hpp"

#include <algorithm>
#include <memory>
#include <thread>

namespace fakes {

LoggedRequest log_entry(const httplib::Request& req)
{
    LoggedRequest e;
    e.method = req.method;
    // Without a query find gives npos, and substr(0, npos) is the whole target. "/a?b=1" splits
    // into "/a" and "b=1".
    auto q = req.target.find('?');
    e.path = req.target.substr(0, q);
    e.query = q == std::string::npos ? "" : req.target.substr(q + 1);
    for (const auto& [k, v] : req.headers) {
        // httplib adds these itself; they were not sent.
        if (k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" || k == "LOCAL_PORT") continue;
        e.headers.emplace_back(k, v);
    }
    e.body = req.body;
    return e;
}

Answer json_answer(int status, const nlohmann::json& value)
{
    return {status, value.dump(), "application/json", {}};
}

void send(httplib::Response& res, Answer a)
{
    res.status = a.status;
    for (const auto& [k, v] : a.headers) res.set_header(k, v);
    if (!a.body.empty() || a.status != 204) res.set_content(std::move(a.body), a.content_type);
}

namespace {

// A script's path ending in "*" answers every path that begins with the part before it (paths
// that hold a version made from the clock).
bool path_matches(const std::string& script, const std::string& path)
{
    if (!script.empty() && script.back() == '*') return path.starts_with(std::string_view(script).substr(0, script.size() - 1));
    return script == path;
}

} // namespace

// Logging and matching share one lock, so two requests at once can't both use up a reply's last
// turn. Scripts are tried in the order they were added.
std::optional<Reply> RequestBook::record(LoggedRequest logged)
{
    std::lock_guard lock(mutex_);
    log_.push_back(std::move(logged));
    // The argument has been moved from, so matching reads the logged entry. The reference stays
    // valid because the log can't grow while the lock is held.
    const LoggedRequest& request = log_.back();
    for (auto& s : scripts_) {
        // A count of 0 is used up and lets a later script for the same path answer; a negative one
        // never runs out. With 2, two requests are answered and the third passes on.
        if (s.method != request.method || !path_matches(s.path, request.path) || s.reply.times == 0) continue;
        if (s.reply.times > 0) --s.reply.times;
        return s.reply;
    }
    return std::nullopt;
}

void RequestBook::script(std::string method, std::string path, Reply reply)
{
    std::lock_guard lock(mutex_);
    scripts_.push_back({std::move(method), std::move(path), std::move(reply)});
}

void RequestBook::clear_scripts()
{
    std::lock_guard lock(mutex_);
    scripts_.clear();
}

std::vector<LoggedRequest> RequestBook::requests() const
{
    std::lock_guard lock(mutex_);
    return log_;
}

void RequestBook::clear_log()
{
    std::lock_guard lock(mutex_);
    log_.clear();
}

bool RequestBook::wait_for(const std::string& method, const std::string& path, std::chrono::milliseconds limit) const
{
    // The log is read before the clock, so a limit of zero still checks once. The lock is released
    // before each sleep, or no request could be logged meanwhile.
    auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            for (const auto& r : log_)
                if (r.method == method && r.path == path) return true;
        }
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The branches are tried in order, so a reply with several of these fields set follows the first
// that applies.
void answer_scripted(const Reply& reply, httplib::Response& res,
                     const std::function<bool(const std::function<bool()>&)>& pause_until)
{
    res.status = reply.status;
    for (const auto& [k, v] : reply.headers) res.set_header(k, v);
    if (reply.hold && reply.hold_after) {
        auto body = std::make_shared<std::string>(reply.body);
        // Capped so that a hold point past the end can't make a piece run beyond the body.
        const std::size_t first = std::min(*reply.hold_after, body->size());
        auto hold = reply.hold;
        res.set_content_provider(body->size(), reply.content_type,
                                 [body, first, hold, pause_until](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     // With a hold point of 10 in a body of 100, the first call
                                     // sends bytes 0 to 9 and the next, at offset 10, waits for
                                     // the release before sending the rest.
                                     if (offset >= first && !hold->released() &&
                                         !pause_until([&] { return hold->released(); }))
                                         return false; // the fake stops
                                     const std::size_t end = offset < first ? first : body->size();
                                     return sink.write(body->data() + offset, std::min<std::size_t>(64 * 1024, end - offset));
                                 });
    } else if (reply.byte_interval.count() > 0) {
        auto body = std::make_shared<std::string>(reply.body);
        const auto interval = reply.byte_interval;
        res.set_content_provider(body->size(), reply.content_type,
                                 [body, interval](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     std::this_thread::sleep_for(interval);
                                     return offset < body->size() && sink.write(body->data() + offset, 1);
                                 });
    } else if (reply.chunked || reply.no_length) {
        auto body = std::make_shared<std::string>(reply.body);
        const bool cut = reply.cut_after.has_value();
        // A cut past the end is capped to the body's size: the whole body goes out and then the
        // connection drops.
        const std::size_t stop = std::min(reply.cut_after.value_or(body->size()), body->size());
        auto provider = [body, cut, stop](std::size_t offset, httplib::DataSink& sink) {
            if (offset < stop) {
                // Pieces of 16 KiB, so that a large body arrives in many chunks.
                return sink.write(body->data() + offset, std::min<std::size_t>(16 * 1024, stop - offset));
            }
            if (cut) return false; // the connection drops without the end of the body
            sink.done();
            return true;
        };
        if (reply.chunked) res.set_chunked_content_provider(reply.content_type, provider);
        else res.set_content_provider(reply.content_type, provider);
    } else if (reply.declared_length) {
        auto body = std::make_shared<std::string>(reply.body);
        res.set_content_provider(*reply.declared_length, reply.content_type,
                                 [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     // With 100 bytes declared and a body of 10, the first call
                                     // sends 10 and the second, at offset 10, returns false.
                                     if (offset < body->size()) sink.write(body->data() + offset, body->size() - offset);
                                     return offset < body->size(); // then the connection drops
                                 });
    } else {
        res.set_content(reply.body, reply.content_type);
    }
}

} // namespace fakes
