#pragma once
// Big picture pages: every frame turns the core's state into the layout of the page shown
// (Home, Library, Store, Friends or an app's details), with each focusable item placed in page
// points, the texts to draw and the navigation switches of the page. Navigation moves over the
// rows and items; drawing paints them. A layout is built from memory only; the big picture record
// keeps the last one while what it was made from stands (cached_pages).
//
// Coordinates: x from the left edge of the screen area, y from the top of the page content; W is
// the width of the screen area.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "social/people.hpp"
#include "ui/bigpicture/focus.hpp"
#include "ui/forward.hpp"
#include "ui/library/sections.hpp"

namespace bigpicture {

struct BigPicture;
struct View;
struct QuickMenu;

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba&) const = default;
};
// An opaque colour from 0xRRGGBB.
constexpr Rgba rgb(std::uint32_t hex)
{
    return {static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8), static_cast<std::uint8_t>(hex),
            255};
}

struct Box {
    float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    bool operator==(const Box&) const = default;
};

// The kinds of page items with what each needs to be drawn.
namespace item {
struct Tile {                 // an app tile (the app is the target's)
    bool operator==(const Tile&) const = default;
};
struct WideCard {             // a wide app card with a badge ("UPDATE", "NEW TO YOU")
    std::string badge;
    bool operator==(const WideCard&) const = default;
};
struct ActionCard {           // a button
    std::string label;
    Rgba colour;
    bool operator==(const ActionCard&) const = default;
};
struct StarCard {             // the favourite toggle of the details page
    bool favourite = false;
    bool operator==(const StarCard&) const = default;
};
struct FriendCard {           // a friend on the Friends tab; presence and joinability come from the record
    // A view of the friend in lists that outlive the layout (PageLayout::friends keeps the
    // page's), so 100,000 friends are not copied into it.
    const social::UserSummary* person = nullptr;
    FriendCard(const social::UserSummary& p) : person(&p) {}
    FriendCard(const social::UserSummary&&) = delete;
    bool operator==(const FriendCard&) const = default;
};
struct LanCard {              // a friend in this app (with the person) or a game on the local network
    std::string title;
    std::string subtitle;
    // The friend in the lists PageLayout::friends keeps, like FriendCard's: a person held by value
    // would make every item of a page (a friend card too) as large as a whole person.
    const social::UserSummary* person = nullptr;
    bool joinable = false;
    bool operator==(const LanCard&) const = default;
};
} // namespace item
using ItemKind = std::variant<item::Tile, item::WideCard, item::ActionCard, item::StarCard, item::FriendCard,
                              item::LanCard>;

struct PageItem {
    ItemKind kind;
    ItemTarget target;
    Box rect;
};

struct PageRow {
    std::vector<PageItem> items;
    float top = 0;    // the vertical extent used to scroll the row into view
    float bottom = 0;
    bool horizontal = false; // wider than the screen: scrolls sideways
};

enum class FontFamily : std::uint8_t { Proportional, Semibold, Bold };

struct TextBlock {
    std::string text;
    FontFamily family = FontFamily::Proportional;
    float size = 14;
    float x = 0, y = 0; // top-left corner
    Rgba colour;
    std::optional<float> wrap; // wrap width
};

// How the focus moves over a page's rows.
enum class NavMode : std::uint8_t { Plain = 0, Wrap = 1, Remember = 2 };

struct PageLayout {
    std::optional<std::size_t> app; // the app the page is about (its art fills the hero band)
    std::shared_ptr<const social::Friends> friends; // the lists the friend cards point into
    float hero_height = 0;
    std::vector<PageRow> rows;
    std::vector<TextBlock> texts;
    std::optional<std::string> empty_title; // drawn centred on the screen
    std::string empty_body;
    float content_height = 0;
    NavMode nav_mode = NavMode::Plain;
    bool remember = false; // rows remember their column (also when nav_mode is not Remember)

    bool wraps() const { return nav_mode == NavMode::Wrap; }
    bool remembers() const { return remember || nav_mode == NavMode::Remember; }
};

// The layout of the current view at a screen area of width W and height H (points).
PageLayout big_picture_pages(const View& view, const BigPicture& record, float width, float height);

// What the Library, Store and Friends pages and the home page's shelves were made from: the
// core's count of changes and the catalogue (library::ListKey), the apps seen updated, the
// friend lists' snapshot, the view and the width.
struct PagesKey {
    library::ListKey list;
    std::size_t unseen = 0;
    const void* friends = nullptr;
    std::size_t library_state = 0;
    int tab = 0;
    float width = 0;
    bool operator==(const PagesKey&) const = default;
};
// The home page's hero app and the apps of its shelves, in their order.
struct HomeShelves {
    std::size_t featured = 0; // the hero's app: the last played, else the first favourite found
    std::vector<std::size_t> recent;
    std::vector<std::size_t> favourites;
    std::vector<std::pair<std::size_t, std::string>> fresh; // app, badge
};
// The pages as last laid out. Sorting, grouping and the friend cards are made again only when the
// key changes; the details page, and the home page's head (what runs now, who plays on the
// network), are made every frame from what they read.
struct PagesCache {
    std::optional<PagesKey> key;
    PageLayout layout; // the grid pages
    HomeShelves home;
    PageLayout current; // the page handed out last
};
// The layout big_picture_pages makes, from `cache` while what it reads stands.
const PageLayout& cached_pages(const View& view, const BigPicture& record, PagesCache& cache,
                               float width, float height);

// A tile's status line under its name.
struct StatusText {
    std::string text;
    Rgba colour;
    bool operator==(const StatusText&) const = default;
};
StatusText big_picture_tile_status(const View& view, std::size_t index);

// The clock of the top bar: "12:05 AM" for 00:05, "12:00 PM" for noon.
std::string clock_text(int hour, int minute);

namespace pages {

// The title (bold 40) and subtitle (18) of a page.
void page_heading(PageLayout& layout, const std::string& title, const std::string& subtitle);

// The grid of a page at width W: columns, their pitch, and the tiles' rows.
struct GridGeometry {
    std::size_t columns = 1;
    float pitch = 168;
};
GridGeometry grid_geometry(float width);
// The friend cards' grid at width W: 1 to 3 columns of cards 96 high.
struct FriendGrid {
    std::size_t columns = 1;
    float card_width = 0;
};
FriendGrid friend_grid(float width);
// The heading and the apps as tiles that open their details page.
PageLayout grid_page(const std::string& title, const std::string& subtitle, const std::vector<std::size_t>& apps,
                     float width);

// A titled horizontal row of items of one size from `top`; returns the top of the next shelf.
struct ShelfItem {
    ItemKind kind;
    ItemTarget target;
};
float shelf(PageLayout& layout, const std::string& title, std::vector<ShelfItem> items, float w, float h, float top,
            float width);

// The app indices ordered by name (lower-cased, bytewise; equal names keep their order).
std::vector<std::size_t> by_name(const View& view, std::vector<std::size_t> indices);

// New & updated: up to 10 apps with their badge.
struct Badged {
    std::size_t app = 0;
    std::string badge;
    bool operator==(const Badged&) const = default;
};
std::vector<Badged> tile_badges(const View& view);
// The app can be installed and has no update.
bool new_to_you(const View& view, std::size_t index);

// The button of the app's primary action now.
item::ActionCard tile_action_chip(const View& view, std::size_t index);

} // namespace pages

// The achievements page of the quick menu for the app (a sub-menu).
QuickMenu achievements_page(const View& view, std::size_t index, ui::Actions& actions);

} // namespace bigpicture
