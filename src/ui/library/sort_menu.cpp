/*
 * Lets the user pick the store's order from a rounded pill that opens a popup list. The pill
 * remembers between frames, in ImGui's state storage, whether its popup was open and whether the
 * current press was the one that shut it. The popup's rows are drawn from the same frame's call,
 * with the pill's rectangle giving the menu its place and least width. A chosen order leaves as an
 * action, so the label changes once the caller passes the new order in.
 */
#include "ui/library/sort_menu.hpp"

#include <algorithm>
#include <array>

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/kit.hpp"
#include "ui/style/style.hpp"

namespace library {
namespace {

// Both the menu's rows and the pill's width come from this list, so an order left out could not be
// chosen and its label might not fit.
constexpr std::array<discover::StoreSort, 5> orders = {
    discover::StoreSort::Featured, discover::StoreSort::TopRated, discover::StoreSort::MostPlayed,
    discover::StoreSort::RecentlyUpdated, discover::StoreSort::Name};

constexpr toolkit::FontId sort_word_font{toolkit::proportional, 13};

float menu_width(toolkit::Rect button) { return std::max(button.width(), 190.f); }

} // namespace

float sort_button_width(const toolkit::Context& ctx)
{
    // Measuring all the labels, not the current one, keeps the pill's width the same when the
    // order changes.
    float widest = 0;
    for (auto order : orders)
        widest = std::max(widest, ui::text_size(ctx, discover::store_sort_label(order), ui::semibold_font(13)).x);
    // The last 34 px hold the chevron: it is centred 17 px from the right edge and 8 px wide,
    // which leaves 13 px on both sides of it.
    return ui::text_size(ctx, "Sort", sort_word_font).x + 14 + 8 + widest + 34;
}

void sort_button(const toolkit::Context& ctx, discover::StoreSort current, ui::Actions& actions)
{
    // ImGui hashes the popup's name with this id, so IsPopupOpen, OpenPopup and BeginPopup must
    // all run before the matching PopID to mean the same popup.
    ImGui::PushID("store-sort");
    ImGuiStorage* memory = ImGui::GetStateStorage();
    ImGuiID open_key = ImGui::GetID("open-last-frame");
    ImGuiID shut_key = ImGui::GetID("shut-by-press");
    bool open = ImGui::IsPopupOpen(sort_popup_id);
    bool was_open = memory->GetBool(open_key);
    ImVec2 pos = ImGui::GetCursorScreenPos();
    ImVec2 size(sort_button_width(ctx), 30);
    bool clicked = ImGui::InvisibleButton("sort-button", size);
    bool hovered = ImGui::IsItemHovered();
    toolkit::Rect rect{pos, ImVec2(pos.x + size.x, pos.y + size.y)};

    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(rect.min, rect.max, hovered || open ? ui::style::hover : ui::style::panel, 15);
    float mid = rect.center().y;
    ImVec2 word = ui::text_size(ctx, "Sort", sort_word_font);
    ui::paint_text(ctx, list, ImVec2(rect.min.x + 14, mid - word.y / 2), "Sort", sort_word_font,
                   ui::style::text_dim);
    std::string_view label = discover::store_sort_label(current);
    ImVec2 label_size = ui::text_size(ctx, label, ui::semibold_font(13));
    ui::paint_text(ctx, list, ImVec2(rect.min.x + 14 + word.x + 8, mid - label_size.y / 2), label,
                   ui::semibold_font(13), ui::style::text);
    float x = rect.max.x - 17;
    float tip = open ? -2.f : 2.f; // the chevron points down while shut, up while open
    const ImVec2 chevron[] = {ImVec2(x - 4, mid - tip), ImVec2(x, mid + tip), ImVec2(x + 4, mid - tip)};
    list->AddPolyline(chevron, 3, ui::style::text_secondary, 0, 1.6f);

    // A second click on the pill shuts the menu: ImGui already closes the popup on the press
    // outside it, so the release must not open it again.
    if (ImGui::IsItemActivated()) memory->SetBool(shut_key, was_open);
    // A press while the menu was open stores true, so its release skips OpenPopup and clears the
    // mark, and the next click opens the menu again. A press released off the pill leaves the mark
    // set, but the next press overwrites it.
    if (clicked) {
        if (!memory->GetBool(shut_key) && !open) ImGui::OpenPopup(sort_popup_id);
        memory->SetBool(shut_key, false);
    }

    ui::next_popup_at(sort_popup_id, ImVec2(rect.min.x, rect.max.y + 4));
    // A height of 0 lets ImGui fit the popup to its rows.
    ImGui::SetNextWindowSize(ImVec2(menu_width(rect), 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(6, 6));
    ImGui::PushStyleVar(ImGuiStyleVar_PopupRounding, 6);
    ImGui::PushStyleColor(ImGuiCol_PopupBg, ui::style::dialog);
    if (ImGui::BeginPopup(sort_popup_id)) {
        sort_menu(ctx, rect, current, actions);
        ImGui::EndPopup();
    }
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
    // Stored after the popup has run, so that a menu opened by this click or shut by a chosen row
    // is remembered as it now stands.
    memory->SetBool(open_key, ImGui::IsPopupOpen(sort_popup_id));
    ImGui::PopID();
}

void sort_menu(const toolkit::Context& ctx, toolkit::Rect button, discover::StoreSort current, ui::Actions& actions)
{
    // The 12 px are the popup's padding of 6 on both sides: a 190 px menu has 178 px rows.
    ImGui::Dummy(ImVec2(menu_width(button) - 12, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 2));
    ImDrawList* list = ImGui::GetWindowDrawList();
    for (auto order : orders) {
        // The rows share the name "row", so the order's number is what keeps their ids apart.
        ImGui::PushID(static_cast<int>(order));
        ImVec2 pos = ImGui::GetCursorScreenPos();
        float width = std::max(ImGui::GetContentRegionAvail().x, menu_width(button) - 12);
        bool clicked = ImGui::InvisibleButton("row", ImVec2(width, 32));
        bool hovered = ImGui::IsItemHovered();
        toolkit::Rect row{pos, ImVec2(pos.x + width, pos.y + 32)};
        float mid = row.center().y;
        bool is_current = order == current;
        if (hovered) list->AddRectFilled(row.min, row.max, ui::style::hover, 6);
        toolkit::FontId font =
            is_current ? ui::semibold_font(13.5f) : toolkit::FontId{toolkit::proportional, 13.5f};
        std::string_view label = discover::store_sort_label(order);
        ImVec2 size = ui::text_size(ctx, label, font);
        ui::paint_text(ctx, list, ImVec2(row.min.x + 12, mid - size.y / 2), label, font,
                       is_current ? ui::style::text : ui::style::text_secondary);
        if (is_current) {
            float c = row.max.x - 16;
            const ImVec2 check[] = {ImVec2(c - 5, mid), ImVec2(c - 1.5f, mid + 3.5f), ImVec2(c + 5, mid - 4)};
            list->AddPolyline(check, 3, ui::style::text, 0, 1.8f);
        }
        if (clicked) {
            // Choosing the order already in use just shuts the menu.
            if (!is_current) actions.push_back(ui::UiAction::SetStoreSort{order});
            ImGui::CloseCurrentPopup();
        }
        ImGui::PopID();
    }
    ImGui::PopStyleVar();
}

} // namespace library
