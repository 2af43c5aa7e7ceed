#pragma once
// A big picture screen without a window: the core's records the mode reads (no application, no
// joystick reader unless the test gives one, installs in a folder of their own), a record as
// entering the mode makes it (entered long ago, so nothing fades), and frames that draw the
// current view's layout into a panel covering the display, as the mode's frame does. Made with
// Edges::Sharp it draws its shapes without anti-aliased fringes (see support/drawn_vertices.hpp).

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include <imgui.h>

#include "../parts_view.hpp"
#include "support/core_parts.hpp"
#include "support/drawn_vertices.hpp"
#include "ui/bigpicture/draw.hpp"
#include "ui/bigpicture/draw_internal.hpp"
#include "ui/bigpicture/mod.hpp"
#include "ui/bigpicture/pages.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/toolkit/headless.hpp"
#include "ui/controllers/window_ui.hpp"

namespace test {

class BigPictureScreen {
public:
    enum class Edges { AntiAliased, Sharp };

    explicit BigPictureScreen(ImVec2 size, Edges edges = Edges::AntiAliased)
        : ui(toolkit::Headless::Options{.display = size,
                                        .setup = edges == Edges::Sharp ? test::sharp_edges(ui::install_fonts)
                                                                       : toolkit::Headless::Setup(ui::install_fonts)}),
          install(core), view(core, &controllers), size_(size)
    {
        record.entered_at = ui.now() - std::chrono::seconds(10);
    }

    // One frame of the current view; what the pointer clicked in it.
    bigpicture::BigPictureClick draw() { return draw(std::nullopt); }
    // One frame of this layout (none: the current view's).
    bigpicture::BigPictureClick draw(const std::optional<bigpicture::PageLayout>& given)
    {
        bigpicture::BigPictureClick got = bigpicture::click::Nothing{};
        ui.frame([&](const toolkit::Context& ctx) {
            open_panel();
            const bigpicture::PageLayout layout =
                given ? *given : bigpicture::big_picture_pages(view(), record, size_.x, size_.y);
            got = bigpicture::draw_big_picture(view(), ctx, record, layout);
            panel_ = ImGui::GetWindowDrawList();
            ImGui::End();
            ImGui::PopStyleVar(2);
        });
        return got;
    }

    // The hints bar's pairs for the current state (drawn in a frame of their own).
    std::vector<bigpicture::draw::Hint> hints()
    {
        std::vector<bigpicture::draw::Hint> got;
        ui.frame([&](const toolkit::Context& ctx) {
            open_panel();
            const bigpicture::View now = view();
            const bigpicture::PageLayout layout = bigpicture::big_picture_pages(now, record, size_.x, size_.y);
            bigpicture::draw::Frame f{ctx, now, record, layout};
            f.list = ImGui::GetWindowDrawList();
            f.R = toolkit::Rect{ImVec2(0, 0), size_};
            got = bigpicture::draw::hints(f);
            ImGui::End();
            ImGui::PopStyleVar(2);
        });
        return got;
    }

    const ImDrawList* panel_list() const { return panel_; }
    // The box of the last frame's vertices of exactly this colour inside `within`.
    std::optional<toolkit::Rect> colour_in(ImU32 colour, toolkit::Rect within) const
    {
        std::optional<toolkit::Rect> box;
        const ImDrawData* data = ui.draw_data();
        if (!data) return box;
        for (int l = 0; l < data->CmdListsCount; ++l)
            for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
                if (v.col != colour || !within.contains(v.pos)) continue;
                if (!box) box = toolkit::Rect{v.pos, v.pos};
                box->min = ImVec2(std::min(box->min.x, v.pos.x), std::min(box->min.y, v.pos.y));
                box->max = ImVec2(std::max(box->max.x, v.pos.x), std::max(box->max.y, v.pos.y));
            }
        return box;
    }
    ImVec2 size() const { return size_; }

    toolkit::Headless ui;
    CoreParts core;
    Installs install; // install("alpha", "1.0")
    PartsView view;
    controllers::ControllersUi controllers; // the controllers window's records (the setup wizard)
    bigpicture::BigPicture record;

private:
    void open_panel()
    {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(size_);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
        ImGui::Begin("big picture", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                         ImGuiWindowFlags_NoBringToFrontOnFocus);
    }

    ImVec2 size_;
    const ImDrawList* panel_ = nullptr;
};

} // namespace test
