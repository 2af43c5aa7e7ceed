#pragma once
// An unbounded many-senders, one-receiver channel. Copies of a Channel share one queue:
// workers keep a copy to send, the UI thread drains it each frame with try_recv.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace util {

template <class T>
class Channel {
public:
    Channel() : shared_(std::make_shared<Shared>()) {}

    // False when the channel was closed (the receiving side has gone): the value is dropped.
    bool send(T value) const
    {
        {
            std::lock_guard lock(shared_->mutex);
            if (shared_->closed) return false;
            shared_->queue.push_back(std::move(value));
        }
        shared_->ready.notify_one();
        return true;
    }

    // Never waits.
    std::optional<T> try_recv() const
    {
        std::lock_guard lock(shared_->mutex);
        return pop_locked();
    }

    // Waits up to `timeout` for a value.
    template <class Rep, class Period>
    std::optional<T> recv_for(std::chrono::duration<Rep, Period> timeout) const
    {
        std::unique_lock lock(shared_->mutex);
        shared_->ready.wait_for(lock, timeout, [&] { return !shared_->queue.empty() || shared_->closed; });
        return pop_locked();
    }

    // Later sends fail; values already queued can still be received.
    void close() const
    {
        {
            std::lock_guard lock(shared_->mutex);
            shared_->closed = true;
        }
        shared_->ready.notify_all();
    }

    bool closed() const
    {
        std::lock_guard lock(shared_->mutex);
        return shared_->closed;
    }

    std::size_t size() const
    {
        std::lock_guard lock(shared_->mutex);
        return shared_->queue.size();
    }

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<T> queue;
        bool closed = false;
    };

    std::optional<T> pop_locked() const
    {
        if (shared_->queue.empty()) return std::nullopt;
        T value = std::move(shared_->queue.front());
        shared_->queue.pop_front();
        return value;
    }

    std::shared_ptr<Shared> shared_;
};

} // namespace util
