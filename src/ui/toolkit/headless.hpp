#pragma once
// Frames without a window or GL, for tests of pages: a Dear ImGui context of its own, a Context
// with a fake clock (frames advance it; tests may too), fake texture ids, synthetic input
// through ImGuiIO, and what the frame drew: every text with its place, colour and font (from the
// AddText hook), and the draw lists to look for colours and textures.
//
//   toolkit::Headless ui(ui::install_fonts);
//   ui.click(ImVec2(40, 20), draw);                 // move, press, release: three frames
//   EXPECT_TRUE(ui.find_text("Install"));
//
// Each Headless makes its ImGui context current while it runs a frame and restores the one
// that was current before it when it is destroyed.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "ui/toolkit/rect.hpp"

#include "ui/toolkit/context.hpp"
#include "ui/toolkit/fonts.hpp"
#include "ui/toolkit/frame.hpp"

namespace toolkit {

class Headless {
public:
    using Draw = std::function<void(const Context&)>;
    using Setup = std::function<void(const Context&)>;

    struct Options {
        ImVec2 display{1180, 720};
        Context::Clock::duration frame_step = std::chrono::milliseconds(16);
        Setup setup; // before the first frame, e.g. ui::install_fonts
    };

    Headless();
    explicit Headless(Setup setup);
    explicit Headless(Options options);
    ~Headless();
    Headless(const Headless&) = delete;
    Headless& operator=(const Headless&) = delete;

    const Context& ctx() const { return ctx_; }
    Context::Clock::time_point now() const { return *now_; }
    // Called before each frame's input is read, as the window's raw-input hook is.
    void set_raw_input_hook(Setup hook) { raw_input_hook_ = std::move(hook); }
    // Moves the clock without drawing.
    void advance(Context::Clock::duration by) { *now_ += by; }

    // One frame: the clock moves by the frame step, then before_frame, NewFrame, `draw`,
    // after_update and Render, as the window's loop does.
    void frame(const Draw& draw);
    void frames(int count, const Draw& draw);
    // The frames before a window shows (draw_unseen_frames), drawn as `frame` draws them but with
    // their sizes and glyphs baked at once. Returns how many were drawn.
    int unseen_frames(const Draw& draw);
    // The same inside a borderless window that covers the display, for page content.
    void frame_in_window(const Draw& draw);
    // `draw` inside that window, as one Draw.
    static Draw in_window(Draw draw);

    // Frames as the window's loop draws them after the input given since: while the interface
    // settles after that input, after a frame that asked for another (request_repaint wakes the
    // loop for one frame, and more while they change: Settle::woken) and while a deadline is due
    // by the fake clock. A deadline still ahead
    // ends the run, as the loop would sleep until it. Returns the frames drawn (at most `limit`);
    // `digests`, when given, gets each drawn frame's digest (draw_digest) in order.
    int run_until_idle(const Draw& draw, int limit = 100, std::vector<std::uint64_t>* digests = nullptr);

    // Input, seen by the next frame.
    void mouse_move(ImVec2 pos);
    void mouse_button(int button, bool down);
    void mouse_wheel(float dx, float dy);
    void key(ImGuiKey key, bool down);
    void type(std::string_view utf8);
    // Move, press, release: one frame each; `draw` sees the click in the last one.
    void click(ImVec2 pos, const Draw& draw, int button = 0);
    void press_key(ImGuiKey key, const Draw& draw);

    // What the last frame drew.
    const std::vector<DrawnText>& texts() const { return log_; }
    std::vector<std::string> text_strings() const;
    const DrawnText* find_text(std::string_view text) const;
    const DrawnText* find_text_containing(std::string_view part) const;
    // The box of the last frame's text, as laid out by its font at its size.
    std::optional<Rect> text_rect(std::string_view text) const;
    // The box of all vertices painted in exactly this colour (anti-aliased fringes, which carry
    // the colour at alpha 0, are left out).
    std::optional<Rect> color_bounds(ImU32 color) const;
    // Textures the last frame's draw commands used (the font atlas too), and where.
    std::vector<ImTextureID> textures_drawn() const;
    std::optional<Rect> texture_bounds(ImTextureID texture) const;
    std::size_t vertex_count() const;
    const ImDrawData* draw_data() const;

private:
    void use();
    // The clock's step and the frame's time; before before_frame.
    void step_clock();
    // "Uploaded" as the window's loop does it, which keeps no pixels on the CPU side.
    void upload_atlas();
    // NewFrame to after_render, with the frame's text log.
    void draw_frame(const Draw& draw);

    std::shared_ptr<Context::Clock::time_point> now_;
    Context ctx_;
    Options options_;
    ImGuiContext* imgui_ = nullptr;
    ImGuiContext* previous_ = nullptr;
    std::vector<DrawnText> log_;
    std::optional<Context::Clock::time_point> last_frame_;
    Setup raw_input_hook_;
    Settle settle_;
    std::uint64_t repaints_seen_ = 0;
};

} // namespace toolkit
