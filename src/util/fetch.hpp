#pragma once
// The state of one background fetch, as the UI thread keeps it: idle (never asked), loading,
// failed with its sentence, or ready with its value. begin() is the guard a caller checks
// before it starts the worker; refresh() asks again after a result, keeping the last value to
// show while the new fetch runs and when it fails.
//
// Not synchronised: the UI thread owns it (workers hand their outcome over through the job
// channel or a guarded slot); wrap it in a lock where a worker writes it directly.

#include <optional>
#include <string>
#include <utility>

namespace util {

template <class T>
class Fetch {
public:
    enum class Phase { Idle, Loading, Failed, Ready };

    // Idle or failed → loading. False when a fetch runs or its value is there: start nothing.
    bool begin()
    {
        if (phase_ == Phase::Loading || phase_ == Phase::Ready) return false;
        phase_ = Phase::Loading;
        error_.clear();
        return true;
    }

    // Any phase but loading → loading, the last value kept. False when a fetch runs.
    bool refresh()
    {
        if (phase_ == Phase::Loading) return false;
        phase_ = Phase::Loading;
        error_.clear();
        return true;
    }

    void succeed(T value)
    {
        value_ = std::move(value);
        error_.clear();
        phase_ = Phase::Ready;
    }

    // The last value (if any) stays readable through value().
    void fail(std::string sentence)
    {
        error_ = std::move(sentence);
        phase_ = Phase::Failed;
    }

    // Back to idle, the value forgotten.
    void reset()
    {
        value_.reset();
        error_.clear();
        phase_ = Phase::Idle;
    }

    Phase phase() const { return phase_; }
    bool idle() const { return phase_ == Phase::Idle; }
    bool loading() const { return phase_ == Phase::Loading; }
    bool failed() const { return phase_ == Phase::Failed; }
    bool ready() const { return phase_ == Phase::Ready; }

    // The value of the last fetch that succeeded; none before the first.
    const T* value() const { return value_ ? &*value_ : nullptr; }
    T* value() { return value_ ? &*value_ : nullptr; }
    // The failure's sentence; none unless failed.
    std::optional<std::string> error() const
    {
        if (phase_ != Phase::Failed) return std::nullopt;
        return error_;
    }

    bool operator==(const Fetch&) const = default;

private:
    Phase phase_ = Phase::Idle;
    std::optional<T> value_;
    std::string error_;
};

} // namespace util
