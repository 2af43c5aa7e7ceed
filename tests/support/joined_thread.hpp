#pragma once
// A thread a test starts beside its own steps, joined on every way out of the test: a failed
// ASSERT returns from the test body, and a std::thread destroyed while joinable ends the whole
// test program (every later test with it) instead of failing one test.

#include <functional>
#include <thread>
#include <utility>

namespace test {

class JoinedThread {
public:
    template <class F, class... Args>
    explicit JoinedThread(F&& f, Args&&... args) : thread_(std::forward<F>(f), std::forward<Args>(args)...)
    {
    }
    ~JoinedThread()
    {
        if (!thread_.joinable()) return;
        if (unblock_) unblock_();
        thread_.join();
    }
    JoinedThread(const JoinedThread&) = delete;
    JoinedThread& operator=(const JoinedThread&) = delete;

    // Run before the join when the test ends early: lets go of what the thread may still wait for
    // (a cancel flag, a held reply, a lock the test holds), as those are destroyed after this guard.
    void unblock_with(std::function<void()> unblock) { unblock_ = std::move(unblock); }
    // The test's own join, where its steps wait for the thread's end.
    void join() { thread_.join(); }

private:
    std::function<void()> unblock_;
    std::thread thread_;
};

} // namespace test
