#pragma once
// What the friends dock keeps between frames.

#include <string>

namespace friends {

struct DockState {
    bool people_search = false; // the people search shows above the list
    std::string search_text;    // its field; the hub is asked for it as it changes
    bool operator==(const DockState&) const = default;
};

} // namespace friends
