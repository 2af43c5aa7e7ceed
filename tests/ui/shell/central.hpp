#pragma once
// The page router alone in a window like the main window's central panel, collecting what it pushes;
// the pages keep their records in `own`.

#include <imgui.h>

#include "main/app.hpp"
#include "main/frame_view.hpp"
#include "ui/frame.hpp"
#include "ui/router.hpp"

namespace test {

inline void central_panel(ui::FrameUi& own, launcher::LauncherApp& app, const toolkit::Context& ctx,
                          ui::Actions& actions)
{
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("central", nullptr, ImGuiWindowFlags_NoDecoration);
    ui::page_router(own, launcher::frame_view(app), ctx, actions);
    ImGui::End();
}

} // namespace test
