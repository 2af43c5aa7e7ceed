#pragma once
// For tests that draw a page on its own: what its reads hand to the drain (the fetches its cached
// views wanted, the posted comment and finished save it has taken), taken out of the frame's
// actions and applied through the application's drain, as the window's frame does after drawing.
// What the user asked for stays in the list for the test to look at.

#include <algorithm>
#include <iterator>
#include <utility>

#include "main/actions.hpp"
#include "main/app.hpp"
#include "main/drain.hpp"
#include "support/read_actions.hpp"

namespace test {

inline void apply_reads(launcher::LauncherApp& app, launcher::Actions& actions)
{
    launcher::Actions wanted;
    const auto kept = std::stable_partition(actions.begin(), actions.end(),
                                            [](const launcher::UiAction& a) { return !is_read_action(a); });
    std::move(kept, actions.end(), std::back_inserter(wanted));
    actions.erase(kept, actions.end());
    if (!wanted.empty()) launcher::apply_actions(app, std::move(wanted));
}

} // namespace test
