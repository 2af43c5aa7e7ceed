#pragma once
// The storage page and its windows as the frame draws them: through their view of the application
// and the window's open uninstall confirmation.

#include "main/app.hpp"
#include "main/core_view.hpp"
#include "ui/storage/draw.hpp"
#include "ui/storage/page.hpp"

namespace test {

inline void draw_storage_page(const launcher::LauncherApp& app, const toolkit::Context& ctx, ui::Actions& actions,
                              const std::optional<std::string>& uninstall_prompt = std::nullopt)
{
    const launcher::CoreView core = launcher::core_view(app);
    storage::draw_page({core, app.sizes, app.storage, app.depth_tools, uninstall_prompt}, ctx, actions);
}

inline void draw_storage_dialogs(const launcher::LauncherApp& app, const toolkit::Context& ctx, ui::Actions& actions,
                                 const std::optional<std::string>& uninstall_prompt = std::nullopt)
{
    const launcher::CoreView core = launcher::core_view(app);
    storage::draw_dialogs({core, app.sizes, app.storage, app.depth_tools, uninstall_prompt}, ctx, actions);
}

} // namespace test
