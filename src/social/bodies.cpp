/*
 * Turns a profile edit, a report or the user's activity into the JSON object that is sent. Each
 * serializer collects its keys in a SortedObject, in whatever order reads best, and finishes with
 * done(), which sorts them and gives up the entries. Enum values pass through wire_name to become
 * their words. The heartbeat wraps the activity's object in one more object.
 */
#include "social/bodies.hpp"

#include <algorithm>
#include <utility>

#include "social/people.hpp"

namespace social {
namespace {

// An object whose entries come out sorted by key, byte for byte.
class SortedObject {
public:
    SortedObject& add(std::string key, json::Value value)
    {
        entries_.emplace_back(std::move(key), std::move(value));
        return *this;
    }
    // null when none.
    template <class T>
    SortedObject& add(std::string key, const std::optional<T>& value)
    {
        // A none keeps its key and is written as null; add_if is the form that drops the key.
        return add(std::move(key), value ? json::Value(*value) : json::Value());
    }
    // Left out when none.
    template <class T>
    SortedObject& add_if(std::string key, const std::optional<T>& value)
    {
        if (value) add(std::move(key), json::Value(*value));
        return *this;
    }
    // Empties the object, so it can be called only on an rvalue: callers write
    // std::move(out).done() and must not use out again.
    json::Value done() &&
    {
        // Equal keys would both stay, in the order they were added, so a caller adds each key
        // once.
        std::stable_sort(entries_.begin(), entries_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        return json::Value(std::move(entries_));
    }

private:
    json::Value::Object entries_;
};

// An empty list gives an empty array, not null, so an edit without showcase apps still sends the
// key.
json::Value texts(const std::vector<std::string>& items)
{
    json::Value::Array out;
    out.reserve(items.size());
    for (const auto& item : items) out.emplace_back(item);
    return json::Value(std::move(out));
}

} // namespace

json::Value ProfileEdit::serialize() const
{
    SortedObject out;
    out.add("display_name", display_name)
        .add("status_message", status_message)
        .add("bio", bio)
        .add("accent_color", accent_color)
        .add("banner_app", banner_app)
        .add("showcase", texts(showcase))
        .add("comments_enabled", json::Value(comments_enabled))
        .add("featured_badges", texts(featured_badges))
        .add("avatar_frame", json::Value(avatar_frame))
        .add("showcase_style", json::Value(wire_name(showcase_style)))
        .add("showcase_title", showcase_title)
        .add("banner_source", json::Value(wire_name(banner_source)))
        // Widened: the server reads a 64-bit number, so 0.3f goes out as 0.30000001192092896.
        .add("banner_focus", json::Value(static_cast<double>(banner_focus)));
    // Keep must add nothing, since a null would read as Clear. Though added last, the key is
    // sorted to its place between "accent_color" and "avatar_frame".
    switch (avatar.kind) {
    case AvatarChange::Kind::Keep: break;
    case AvatarChange::Kind::Clear: out.add("avatar", json::Value()); break;
    case AvatarChange::Kind::Set: out.add("avatar", json::Value(avatar.url)); break;
    }
    return std::move(out).done();
}

std::string_view wire_name(ReportKind kind)
{
    switch (kind) {
    case ReportKind::Profile: return "profile";
    case ReportKind::Review: return "review";
    case ReportKind::Comment: return "comment";
    case ReportKind::Name: return "name";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new kind has no word.
    return "profile";
}

std::string_view wire_name(ReportReason reason)
{
    switch (reason) {
    case ReportReason::Harassment: return "harassment";
    case ReportReason::Hate: return "hate";
    case ReportReason::Sexual: return "sexual";
    case ReportReason::Violence: return "violence";
    case ReportReason::SelfHarm: return "self_harm";
    case ReportReason::Spam: return "spam";
    case ReportReason::Impersonation: return "impersonation";
    case ReportReason::Cheating: return "cheating";
    case ReportReason::Inappropriate: return "inappropriate";
    case ReportReason::Other: return "other";
    }
    return "other";
}

// With only target_user set to 7 this gives {"kind":"profile","reason":"other","target_user":7}:
// the three keys are always there, the optional ones only when they hold a value.
json::Value Report::serialize() const
{
    SortedObject out;
    out.add("target_user", json::Value(target_user))
        .add("kind", json::Value(wire_name(kind)))
        .add_if("app", app)
        .add_if("ref_id", ref_id)
        .add("reason", json::Value(wire_name(reason)))
        .add_if("details", details);
    return std::move(out).done();
}

// An unknown join or since is left out rather than sent as null, unlike the missing activity in
// heartbeat_body.
json::Value serialize_activity(const Activity& activity)
{
    SortedObject out;
    out.add("state", json::Value(wire_name(activity.state)))
        .add("app", json::Value(activity.app))
        .add_if("join", activity.join)
        .add_if("since", activity.since);
    return std::move(out).done();
}

// The key "activity" is always present; null says that there is no activity to report.
json::Value heartbeat_body(const std::optional<Activity>& activity)
{
    SortedObject out;
    out.add("activity", activity ? serialize_activity(*activity) : json::Value());
    return std::move(out).done();
}

} // namespace social
