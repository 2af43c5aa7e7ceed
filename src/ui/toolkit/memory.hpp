#pragma once
// What the toolkit keeps per widget id between frames, for the pages that ask: value animations
// over time and typed temporary values. UI thread only. Time is the frame's time, set once per
// frame from the context's clock, so tests drive animations with a fake clock.

#include <any>
#include <chrono>
#include <cstdint>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>

namespace toolkit {

// Same type as ImGuiID; kept apart so this header needs no imgui.
using Id = unsigned int;

// Ids that do not depend on ImGui's id stack, for values shared between pages ("pad-content").
Id make_id(std::string_view name);
// An id derived from another one ("the card's id combined with \"tilt-x\"").
Id make_id(Id seed, std::string_view name);
Id make_id(Id seed, std::uint64_t number);

class Memory {
public:
    using Clock = std::chrono::steady_clock;

    // Called by the frame loop before each frame.
    void begin_frame(Clock::time_point now);
    Clock::time_point frame_time() const { return now_; }
    std::uint64_t frame_number() const { return frame_; }

    // 0 → 1 while `on` holds, 1 → 0 after, linearly: a full swing takes `seconds`, a reversal
    // half-way takes half. An id seen for the first time starts at its target.
    float animate_bool(Id id, bool on, float seconds);
    // Moves linearly from the current value to a new target over `seconds` from the frame the
    // target changed. An id seen for the first time starts at its target.
    float animate_value(Id id, float target, float seconds);
    // Whether some animation asked for this frame has not reached its target yet.
    bool animating() const { return animating_; }

    // Typed temporary values: one slot per (id, type). References stay valid until the slot is
    // removed.
    template <class T>
    T* temp(Id id)
    {
        auto it = temps_.find(Key{id, typeid(T)});
        return it == temps_.end() ? nullptr : std::any_cast<T>(&it->second);
    }
    template <class T>
    void set_temp(Id id, T value)
    {
        temps_.insert_or_assign(Key{id, typeid(T)}, std::any(std::move(value)));
    }
    template <class T>
    T& temp_or(Id id, T initial = T{})
    {
        auto [it, fresh] = temps_.try_emplace(Key{id, typeid(T)});
        if (fresh) it->second = std::move(initial);
        return *std::any_cast<T>(&it->second);
    }
    template <class T>
    void remove_temp(Id id)
    {
        temps_.erase(Key{id, typeid(T)});
    }
    std::size_t animation_count() const { return bools_.size() + values_.size(); }

private:
    struct Key {
        Id id;
        std::type_index type;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const { return std::hash<Id>{}(k.id) * 31 + k.type.hash_code(); }
    };
    struct Animation {
        float from = 0;
        float to = 0;
        Clock::time_point start;
        Clock::duration length{};
        Clock::time_point seen;
    };
    float advance(Animation& a) const;
    template <class Scale>
    float animate(std::unordered_map<Id, Animation>& map, Id id, float target, float seconds, Scale scale);
    void collect();

    Clock::time_point now_{};
    Clock::time_point last_collect_{};
    std::uint64_t frame_ = 0;
    bool animating_ = false;
    std::unordered_map<Id, Animation> bools_;
    std::unordered_map<Id, Animation> values_;
    std::unordered_map<Key, std::any, KeyHash> temps_;
};

} // namespace toolkit
