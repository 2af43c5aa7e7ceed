/*
 * Ties one ImGui modal popup to an object's lifetime: the constructor opens and begins it, the
 * owner draws into it, and the destructor ends it. A close request is only noted in a flag and
 * carried out by the destructor. forget_modal covers the owner that no longer builds the object
 * while ImGui still holds the popup open.
 */
#include "ui/whats_new/modal.hpp"

#include <cfloat>

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/style/style.hpp"
#include "ui/toolkit/paint.hpp"

namespace whats_new {

Modal::Modal(const std::string& name, float content_width, unsigned int fill)
{
    const ImGuiID id = ImGui::GetID(name.c_str());
    // The object is built anew each frame, so the popup is opened only while it is not on the
    // stack yet.
    if (!ImGui::IsPopupOpen(id, ImGuiPopupFlags_None)) ImGui::OpenPopup(id);

    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // 28 px of padding on both sides: content of 560 makes a window of 616.
    const float outer = content_width + 56;
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSizeConstraints(ImVec2(outer, 0), ImVec2(outer, FLT_MAX));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(28, 28));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 14);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, fill ? fill : ui::style::dialog);
    ImGui::PushStyleColor(ImGuiCol_Border, fill ? fill : ui::style::outline);
    ImGui::PushStyleColor(ImGuiCol_ModalWindowDimBg, ui::style::modal_dim);
    // A popup window is filled with the popup colour.
    if (fill) ImGui::PushStyleColor(ImGuiCol_PopupBg, fill);
    else ImGui::PushStyleColor(ImGuiCol_PopupBg, ImGui::GetStyleColorVec4(ImGuiCol_PopupBg));
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                       ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar;
    open_ = ImGui::BeginPopupModal(name.c_str(), nullptr, flags);
    // Popped before the early return, so four colours and three variables balance even when the
    // popup did not open.
    ImGui::PopStyleColor(4);
    ImGui::PopStyleVar(3);
    if (!open_) return;
    toolkit::paint_window_shadow(toolkit::Shadow{{0, 16}, 40, 0, ui::style::window_shadow});
    // The dialogs space their items themselves; their lists scroll with a slim bar.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, 8);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ui::style::transparent);
    pushed_vars_ = 2;
    pushed_colors_ = 1;
}

Modal::~Modal()
{
    // EndPopup may only follow a begin that returned true, and without one nothing was left
    // pushed.
    if (!open_) return;
    ImGui::PopStyleColor(pushed_colors_);
    ImGui::PopStyleVar(pushed_vars_);
    // Acts on the popup being built, so it has to come before EndPopup.
    if (closing_) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

bool Modal::dismissed() const
{
    if (!open_) return false;
    ImGuiWindow* window = ImGui::GetCurrentWindow()->RootWindow;
    // The frame it appears in is laid out unseen; nothing outside it can have been aimed at it.
    if (window->Appearing || ImGui::GetTopMostPopupModal() != window) return false;
    if (ImGui::IsKeyPressed(ImGuiKey_Escape, false)) return true;
    return ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !window->Rect().Contains(ImGui::GetIO().MousePos);
}

void forget_modal(const std::string& name)
{
    ImGuiContext& g = *ImGui::GetCurrentContext();
    // The id depends on the current ImGui ID stack, so this call needs the same stack as the
    // constructor had.
    const ImGuiID id = ImGui::GetID(name.c_str());
    for (int n = 0; n < g.OpenPopupStack.Size; ++n) {
        if (g.OpenPopupStack[n].PopupId != id) continue;
        // Also closes popups stacked above this one.
        ImGui::ClosePopupToLevel(n, true);
        return;
    }
}

} // namespace whats_new
