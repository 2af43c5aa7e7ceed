#pragma once
// The store page's order, kept under "store_sort" in state.json. Reading never fails: only the
// five exact words select an order, anything else is Featured.

#include <cstdint>
#include <string_view>

#include "json/read.hpp"
#include "json/write.hpp"

namespace discover {

enum class StoreSort : std::uint8_t { Featured, TopRated, MostPlayed, RecentlyUpdated, Name };

// "featured", "top_rated", "most_played", "recently_updated", "name".
std::string_view store_sort_word(StoreSort sort);
// The label of the store's sort menu ("Name A–Z").
std::string_view store_sort_label(StoreSort sort);

const json::CustomReader<StoreSort>& store_sort_reader();
void write_store_sort(json::Writer& out, StoreSort sort);

} // namespace discover
