#include "ui/toolkit/memory.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

namespace toolkit {

namespace {
// Entries of ids that were not drawn for this long are forgotten; checked now and then.
constexpr auto forget_after = std::chrono::seconds(60);
constexpr auto collect_every = std::chrono::seconds(10);

Memory::Clock::duration seconds_to_duration(float seconds)
{
    if (!(seconds > 0)) return {};
    return std::chrono::duration_cast<Memory::Clock::duration>(std::chrono::duration<double>(seconds));
}
} // namespace

Id make_id(std::string_view name) { return ImHashStr(name.data(), name.size(), 0); }
Id make_id(Id seed, std::string_view name) { return ImHashStr(name.data(), name.size(), seed); }
Id make_id(Id seed, std::uint64_t number) { return ImHashData(&number, sizeof number, seed); }

void Memory::begin_frame(Clock::time_point now)
{
    now_ = std::max(now, now_);
    ++frame_;
    animating_ = false;
    if (now_ - last_collect_ >= collect_every) {
        collect();
        last_collect_ = now_;
    }
}

float Memory::advance(Animation& a) const
{
    if (a.length <= Clock::duration::zero() || now_ >= a.start + a.length) return a.to;
    double t = std::chrono::duration<double>(now_ - a.start) / std::chrono::duration<double>(a.length);
    t = std::clamp(t, 0.0, 1.0);
    return static_cast<float>(a.from + (a.to - a.from) * t);
}

// One step of an animation towards `target`; a new target restarts it from where it is, taking
// `seconds` scaled by `scale(current)`.
template <class Scale>
float Memory::animate(std::unordered_map<Id, Animation>& map, Id id, float target, float seconds, Scale scale)
{
    auto [it, fresh] = map.try_emplace(id);
    Animation& a = it->second;
    a.seen = now_;
    if (fresh) {
        a.from = a.to = target;
        a.start = now_;
        return target;
    }
    if (a.to != target) {
        float current = advance(a);
        a.from = current;
        a.to = target;
        a.start = now_;
        a.length = seconds_to_duration(seconds * scale(current));
    }
    float value = advance(a);
    if (value != target) animating_ = true;
    return value;
}

float Memory::animate_bool(Id id, bool on, float seconds)
{
    // A switch that turns back halfway takes half the time to return.
    float target = on ? 1.f : 0.f;
    return animate(bools_, id, target, seconds, [&](float current) { return std::fabs(target - current); });
}

float Memory::animate_value(Id id, float target, float seconds)
{
    return animate(values_, id, target, seconds, [](float) { return 1.f; });
}

void Memory::collect()
{
    auto stale = [&](const auto& entry) { return now_ - entry.second.seen > forget_after; };
    std::erase_if(bools_, stale);
    std::erase_if(values_, stale);
}

} // namespace toolkit
