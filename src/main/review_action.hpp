#pragma once
// What the reviews section of the game page asks for. Drawing pushes a ReviewAction inside
// UiAction::Review; after the frame the interface changes the section's own record (the editor's
// text and choice) and the drain hands the action to reviews::apply_review_action, which starts
// the hub request.

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace launcher {

struct ReviewAction {
    struct SetRecommend {
        bool recommended = false;
    };
    struct SetText {
        std::string text;
    };
    struct Edit {
        bool open = false;
    };
    // The editor's choice and text as the user posts them.
    struct Post {
        bool recommended = false;
        std::string body;
    };
    // The core's answer to Post: the save went out (the editor closes).
    struct Sent {};
    struct AskDelete {
        bool open = false;
    };
    struct Delete {};
    struct LoadMore {};
    struct ToggleExpanded {
        std::int64_t author = 0;
        bool expanded = false;
    };
    using Variant = std::variant<SetRecommend, SetText, Edit, Post, Sent, AskDelete, Delete, LoadMore, ToggleExpanded>;

    std::string app; // app id
    Variant action;

    template <class A>
        requires std::is_constructible_v<Variant, A&&>
    ReviewAction(std::string app_id, A&& a) : app(std::move(app_id)), action(std::forward<A>(a))
    {}
    // Compiled once, in review_actions.cpp, instead of in every page that pushes one.
    ReviewAction(const ReviewAction&);
    ReviewAction(ReviewAction&&) noexcept;
    ReviewAction& operator=(const ReviewAction&);
    ReviewAction& operator=(ReviewAction&&) noexcept;
    ~ReviewAction();

    template <class A>
    const A* get() const
    {
        return std::get_if<A>(&action);
    }
};

} // namespace launcher
