#pragma once
// A card around what is drawn inside it: the content is laid out first on the draw list's upper
// channel, then the card's fill and border are painted beneath it at the size it took.

#include <imgui.h>

namespace hq {

struct CardStyle {
    ImU32 fill = 0;   // 0: none
    ImU32 border = 0; // 0: none
    float rounding = 12;
    ImVec2 pad_min{20, 20}; // left, top
    ImVec2 pad_max{20, 20}; // right, bottom
    ImDrawFlags corners = ImDrawFlags_RoundCornersAll;
};

class Card {
public:
    // A card as wide as `width` at the cursor.
    Card(float width, const CardStyle& style) : style_(style), width_(width)
    {
        list_ = ImGui::GetWindowDrawList();
        splitter_.Split(list_, 2);
        splitter_.SetCurrentChannel(list_, 1);
        origin_ = ImGui::GetCursorScreenPos();
        ImGui::SetCursorScreenPos(ImVec2(origin_.x + style.pad_min.x, origin_.y + style.pad_min.y));
        ImGui::BeginGroup();
        ImGui::PushItemWidth(inner_width());
        ImGui::Dummy(ImVec2(inner_width(), 0));
    }
    ~Card()
    {
        ImGui::PopItemWidth();
        ImGui::EndGroup();
        const float bottom = ImGui::GetItemRectMax().y + style_.pad_max.y;
        const ImVec2 max(origin_.x + width_, bottom);
        splitter_.SetCurrentChannel(list_, 0);
        if (style_.fill) list_->AddRectFilled(origin_, max, style_.fill, style_.rounding, style_.corners);
        if (style_.border) list_->AddRect(origin_, max, style_.border, style_.rounding, style_.corners, 1.0f);
        splitter_.Merge(list_);
        ImGui::SetCursorScreenPos(origin_);
        ImGui::Dummy(ImVec2(width_, max.y - origin_.y));
    }
    Card(const Card&) = delete;
    Card& operator=(const Card&) = delete;

    float inner_width() const { return std::max(1.0f, width_ - style_.pad_min.x - style_.pad_max.x); }

private:
    CardStyle style_;
    float width_;
    ImDrawList* list_ = nullptr;
    ImDrawListSplitter splitter_;
    ImVec2 origin_;
};

} // namespace hq
