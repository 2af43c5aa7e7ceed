/*
 * Converts the store's sort choice to and from its JSON word and supplies its display label.
 * Writer and reader share store_sort_word, so a written choice reads back as itself.
 */
#include "discover/store_sort.hpp"

#include <array>

namespace discover {
namespace {

// The reader tries only the orders listed here; one left out would be written but read back as
// Featured.
constexpr std::array<StoreSort, 5> all = {StoreSort::Featured, StoreSort::TopRated, StoreSort::MostPlayed,
                                          StoreSort::RecentlyUpdated, StoreSort::Name};

} // namespace

// These words are the stored form: after renaming one, values written earlier read back as
// Featured. The labels below can change freely.
std::string_view store_sort_word(StoreSort sort)
{
    switch (sort) {
    case StoreSort::Featured: return "featured";
    case StoreSort::TopRated: return "top_rated";
    case StoreSort::MostPlayed: return "most_played";
    case StoreSort::RecentlyUpdated: return "recently_updated";
    case StoreSort::Name: return "name";
    }
    return "featured";
}

std::string_view store_sort_label(StoreSort sort)
{
    switch (sort) {
    case StoreSort::Featured: return "Featured";
    case StoreSort::TopRated: return "Top rated";
    case StoreSort::MostPlayed: return "Most played";
    case StoreSort::RecentlyUpdated: return "Recently updated";
    case StoreSort::Name: return "Name A–Z";
    }
    return "Featured";
}

// The reader is built on the first call and shared afterwards, so the returned reference stays
// valid.
const json::CustomReader<StoreSort>& store_sort_reader()
{
    // Any well-formed value is taken whole, so an old or foreign value never fails the file.
    static const json::CustomReader<StoreSort> reader = json::custom<StoreSort>(
        [](json::Cursor& cursor) -> util::Result<StoreSort> {
            auto value = cursor.value();
            // Only a value the cursor cannot parse is an error; a number or an unknown word falls
            // through to Featured.
            if (!value) return std::unexpected(value.error());
            if (const std::string* text = value->as_string()) {
                for (StoreSort sort : all) {
                    if (*text == store_sort_word(sort)) return sort;
                }
            }
            return StoreSort::Featured;
        });
    return reader;
}

void write_store_sort(json::Writer& out, StoreSort sort) { out.value(store_sort_word(sort)); }

} // namespace discover
