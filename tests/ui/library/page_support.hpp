#pragma once
// Sample libraries and headless page frames for the store, home and carousel tests.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "playtime/playtime.hpp"
#include "support/core_parts.hpp"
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

inline void set_library(CoreParts& core, const std::vector<SampleApp>& samples)
{
    std::vector<CatalogApp> records;
    for (const SampleApp& s : samples) {
        CatalogApp record = sample_app(s.id, s.name);
        record.topics.clear();
        if (!s.topic.empty()) record.topics.push_back(s.topic);
        record.description = s.description;
        records.push_back(record);
    }
    core.set_apps(records);
    std::int64_t now = playtime::now_secs();
    for (std::size_t i = 0; i < samples.size(); ++i) {
        auto& entry = core.apps[i];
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

// The page in a window that covers the headless display, drawn from the test's core records and
// stores through the views of each frame (no choices made: a test that makes some builds its own
// views from the same records); a page with records of its own gets `own`, which lives as long as
// the frames.
class PageFrames {
public:
    using Page = std::function<void(const PageViews&, const toolkit::Context&, ui::Actions&)>;
    using OwnPage = std::function<void(library::PagesState&, const PageViews&, const toolkit::Context&, ui::Actions&)>;

    // A page entry as the router calls it: the page's record and the views of the frame.
    using ViewPage = void (*)(library::PagesState&, const library::View&, const toolkit::Context&, ui::Actions&);

    PageFrames(toolkit::Headless& ui, const CoreParts& core, const PageStores& stores, OwnPage page)
        : ui_(ui), core_(core), stores_(stores), page_(std::move(page))
    {}
    PageFrames(toolkit::Headless& ui, const CoreParts& core, const PageStores& stores, ViewPage page)
        : PageFrames(ui, core, stores,
                     OwnPage([page](library::PagesState& own, const PageViews& views, const toolkit::Context& ctx,
                                    ui::Actions& actions) { page(own, views.library, ctx, actions); }))
    {}
    PageFrames(toolkit::Headless& ui, const CoreParts& core, const PageStores& stores, Page page)
        : PageFrames(ui, core, stores,
                     OwnPage([page = std::move(page)](library::PagesState&, const PageViews& views,
                                                      const toolkit::Context& ctx,
                                                      ui::Actions& actions) { page(views, ctx, actions); }))
    {}

    toolkit::Headless::Draw draw()
    {
        return [this](const toolkit::Context& ctx) {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            const PageViews views(core_, stores_);
            page_(own, views, ctx, actions);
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
    const CoreParts& core_;
    const PageStores& stores_;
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
