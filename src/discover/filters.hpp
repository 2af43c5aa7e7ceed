#pragma once
// The store's filter selection: kept by the application object for the run, never saved.

#include <cstdint>
#include <vector>

#include "platform/platform.hpp"

enum class AppKind; // the catalogue's app categories (records/catalogue.hpp)

namespace library {

enum class ShowFilter : std::uint8_t { All, Installed, Updates };

struct StoreFilters {
    std::vector<platform::Os> platforms; // in the order chosen; empty: any platform
    std::vector<AppKind> kinds;          // in the order chosen; empty: any category
    ShowFilter show = ShowFilter::All;
    bool operator==(const StoreFilters&) const = default;
};

} // namespace library
