#pragma once
// Sample libraries and headless page frames for the store, home and carousel tests.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "main/app.hpp"
#include "playtime/playtime.hpp"
#include "support/app_fixture.hpp"
#include "support/page_views.hpp"
#include "ui/actions.hpp"
#include "ui/library/pages_state.hpp"
#include "ui/library/view.hpp"
#include "ui/toolkit/headless.hpp"

namespace test {

struct SampleApp {
    std::string id;
    std::string name;
    std::string topic;                           // "game", "software" or "" (uncategorized)
    std::vector<platform::Os> oses{platform::Os::Linux};
    std::optional<std::int64_t> age;             // seconds since the newest build was published
    std::optional<std::int64_t> first_published_age;
    std::string version = "1.0";
    std::string description;
};

inline void set_library(AppFixture& fx, const std::vector<SampleApp>& samples)
{
    std::vector<CatalogApp> records;
    for (const SampleApp& s : samples) {
        CatalogApp record = sample_app(s.id, s.name);
        record.topics.clear();
        if (!s.topic.empty()) record.topics.push_back(s.topic);
        record.description = s.description;
        records.push_back(record);
    }
    fx.set_apps(records);
    std::int64_t now = playtime::now_secs();
    for (std::size_t i = 0; i < samples.size(); ++i) {
        auto& entry = fx.app().apps[i];
        for (platform::Os os : samples[i].oses) {
            gitlab::Build build = sample_build(samples[i].id, samples[i].version);
            build.os = os;
            if (samples[i].age) build.date = now - *samples[i].age;
            if (samples[i].first_published_age) build.first_published = now - *samples[i].first_published_age;
            entry.builds.push_back(build);
            if (os == platform::Os::Linux) entry.newest = build;
        }
        entry.builds_loaded = true;
    }
}

// The page in a window that covers the headless display; a page with records of its own gets
// `own`, which lives as long as the frames.
class PageFrames {
public:
    using Page = std::function<void(launcher::LauncherApp&, const toolkit::Context&, ui::Actions&)>;
    using OwnPage =
        std::function<void(library::PagesState&, launcher::LauncherApp&, const toolkit::Context&, ui::Actions&)>;

    // A page entry as the router calls it: the page's record and the views of the frame.
    using ViewPage = void (*)(library::PagesState&, const library::View&, const toolkit::Context&, ui::Actions&);

    PageFrames(toolkit::Headless& ui, AppFixture& fx, OwnPage page) : ui_(ui), fx_(fx), page_(std::move(page)) {}
    PageFrames(toolkit::Headless& ui, AppFixture& fx, ViewPage page)
        : PageFrames(ui, fx, OwnPage([page](library::PagesState& own, launcher::LauncherApp& app,
                                            const toolkit::Context& ctx, ui::Actions& actions) {
              const PageViews views(app);
              page(own, views.library, ctx, actions);
          }))
    {}
    PageFrames(toolkit::Headless& ui, AppFixture& fx, Page page)
        : PageFrames(ui, fx, [page = std::move(page)](library::PagesState&, launcher::LauncherApp& app,
                                                      const toolkit::Context& ctx,
                                                      ui::Actions& actions) { page(app, ctx, actions); })
    {}

    toolkit::Headless::Draw draw()
    {
        return [this](const toolkit::Context& ctx) {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            page_(own, fx_.app(), ctx, actions);
            ImGui::End();
        };
    }
    void frame() { ui_.frame(draw()); }
    void frames(int n) { ui_.frames(n, draw()); }
    // Clears the actions, then clicks the middle of the text drawn last frame.
    void click_text(std::string_view text)
    {
        auto rect = ui_.text_rect(text);
        ASSERT_TRUE(rect) << "no text " << text;
        click(rect->center());
    }
    void click(ImVec2 pos)
    {
        actions.clear();
        ui_.click(pos, draw());
    }
    void hover(ImVec2 pos)
    {
        ui_.mouse_move(pos);
        frame();
    }

    ui::Actions actions;
    library::PagesState own;

private:
    toolkit::Headless& ui_;
    AppFixture& fx_;
    OwnPage page_;
};

template <class A>
std::vector<A> pushed(const ui::Actions& actions)
{
    std::vector<A> out;
    for (const auto& a : actions)
        if (const A* p = a.get<A>()) out.push_back(*p);
    return out;
}

} // namespace test
