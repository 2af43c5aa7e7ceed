#pragma once
// What the welcome page, the settings menu and the help window keep between frames.

namespace account {

struct PagesState {
};

} // namespace account
