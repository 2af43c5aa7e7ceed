#pragma once
// The social pages' own records (the open profile page, the friends dock's search, the safety
// dialogs), kept by the window from frame to frame, and the interface's part of the social
// actions after the frame. The records belong to one hub: with another one (a reload, another
// server) the profile is closed, the dialogs, the search and the reviews' editors start afresh.

#include <cstdint>
#include <optional>

#include "ui/friends/dock_state.hpp"
#include "ui/profile/page_state.hpp"
#include "ui/reviews/section_state.hpp"
#include "ui/safety/dialogs_state.hpp"
#include "ui/forward.hpp"

namespace launcher {
struct CoreView;
struct UiAction;
}

namespace ui {

struct SocialUi {
    std::uint64_t hub = 0; // the serial of the hub they belong to; 0: none
    std::optional<profile::PageState> profile; // the open profile page
    friends::DockState dock;
    safety::Dialogs safety;
};

// Starts the social records (and the game pages' review editors, `reviews`) afresh when the
// core's hub is not the one they belong to.
void follow_hub(SocialUi& own, reviews::SectionStates& reviews, const launcher::CoreView& core);

// The interface's part of one action as the drain performs it (before the core's part): opening
// and closing the profile page, its editor and wall question, the people search's field, the
// reviews' editors and the safety dialogs. It reads the core as the action finds it.
void social_step(SocialUi& own, reviews::SectionStates& reviews, const launcher::CoreView& core,
                 const launcher::UiAction& action);

// The open profile page takes the central area (the social server is reachable or only briefly
// unreachable).
bool shows_profile(const SocialUi& own, const launcher::CoreView& core);

} // namespace ui
