#pragma once
// The steps every frame loop runs around the pages' drawing, in the window and headless alike.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

struct ImDrawData;
struct ImGuiIO;

namespace toolkit {

class Context;

// Between frames, before ImGui::NewFrame: the frame's time, and a font atlas rebuild when
// something new was asked. True when the atlas was rebuilt (its texture must be uploaded again).
// `shown`: whether the window is on screen; before it is, new sizes are baked without waiting
// for the interval between rebuilds.
bool before_frame(const Context& ctx, bool shown = true);

// Frames drawn before the window shows, which nobody sees. Each one's text asks the fonts for
// its sizes and glyphs, which are baked at once, until a frame asks for nothing new (at most
// `max_unseen_frames`); what the last one asked for is baked before this returns. The first frame
// on screen then draws every text from glyphs baked at its own size, and the frame after it
// waits for no rebuild. `frame` draws one frame, ImGui::NewFrame to after_render, as the loop
// does. True when the atlas was rebuilt (its texture must be uploaded again).
inline constexpr int max_unseen_frames = 4;
bool draw_unseen_frames(const Context& ctx, const std::function<void()>& frame);
// After the pages drew, before ImGui::Render: popup shadows, the pointer shape, and repaint
// requests for animations still moving, fonts still to bake and input just answered.
void after_update(const Context& ctx);
// After the frame was rendered: textures whose last handle went away are deleted.
void after_render(const Context& ctx);

// Under the interface zoom, before ImGui::NewFrame: the display in points (the window's size over
// the zoom) and a framebuffer scale by which those points cover exactly the drawable's pixels.
// Dear ImGui's GL backend truncates the product of the two: a scale that float rounding left a
// hair short (1152 × 1.3888888 = 1599.9999) drew every frame a pixel narrower and shorter than
// the window, stretched to that size.
void apply_zoom(ImGuiIO& io, float zoom, int drawable_width, int drawable_height);

// A digest of everything a rendered frame draws: two frames with equal digests look the same.
std::uint64_t draw_digest(const ImDrawData& data);

// Tells frame by frame whether a frame differs from the one before it only by a motion step of an
// animation: each window draw list either has the same still part as before (everything but its
// animated areas, animated.hpp) or is, in this frame or the one before, all animated area (a notice
// card sliding in, fading out or coming to rest). A list that appears, one that goes while it had
// still content, a new order of the lists or another display size is new content. The frame log
// tells the frames that bring content apart from those that only move it with this.
class MotionSteps {
public:
    // After each rendered frame, with the current ImGui context's marks of this frame and the
    // frame's digest (draw_digest). False for the first frame and for a frame drawn exactly as the
    // one before.
    bool only_motion(const ImDrawData& data, std::uint64_t whole);

    struct ListLook {
        const void* list = nullptr;
        std::uint64_t still = 0;
        bool all_animated = false; // every vertex lies in an animated area
        bool operator==(const ListLook&) const = default;
    };

private:
    std::vector<ListLook> last_;
    std::uint64_t last_whole_ = 0;
    float last_width_ = 0, last_height_ = 0;
    bool has_last_ = false;
};

// Whether the frame just rendered had a window that measured itself unseen (a popup or an
// auto-sized window in its first frame): the next frame shows it.
bool windows_appearing();

// Whether the interface has settled after input: Dear ImGui answers some events over the frames
// that follow them (a popup opened by a click measures itself unseen first, layout moves once).
// After each input event the loop draws at least `min_frames` frames, then goes on while a frame
// looks different from the one before it or a window is still appearing, for at most
// `max_frames` frames in all. A repaint request is no input: it gets its one frame, and more only
// while each looks different from the one before it (new content can move the layout once), so a
// request that changed nothing costs one frame, not two identical ones.
class Settle {
public:
    static constexpr int min_frames = 2;
    static constexpr int max_frames = 12;

    // An input event arrived: frames are wanted again.
    void input() { frames_ = 0, active_ = true; }
    // A repaint was asked for (a worker's result, a page that wants its next frame): counted as
    // if all but one of the input's least frames were drawn.
    void woken()
    {
        if (active_) return; // already settling: the frames to come show it
        frames_ = min_frames - 1, active_ = true;
    }
    // Whether another frame is wanted now.
    bool wanted() const { return active_; }
    // After each rendered frame, with its digest and whether windows were still appearing.
    void drawn(std::uint64_t digest, bool appearing = false);

private:
    bool active_ = true; // the first frames of a window settle too
    int frames_ = 0;
    std::uint64_t last_ = 0;
    bool has_last_ = false;
};

// When the loop hands the memory its frames freed back to the system: as it goes to sleep for a
// while after drawing. glibc's malloc keeps freed pages for reuse, and what a page change frees
// (a reply's parse, the records and draw lists of the page left) was 7 to 13 MiB of a window at
// rest, measured. Not before a frame due soon (an animation's next), and once a rest.
class IdleTrim {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds min_rest{1000};
    static constexpr std::chrono::seconds busy_period{10};

    void drawn() { drawn_ = true; }
    // The font atlas was rebuilt: its baking's scratch, megabytes, lies free on the heap.
    void rebuilt(Clock::time_point now) { rebuilt_ = now; }
    // Before the loop waits up to `rest`: whether to trim now.
    bool resting(std::chrono::milliseconds rest)
    {
        if (!drawn_ || rest < min_rest) return false;
        drawn_ = false;
        rebuilt_.reset();
        busy_since_.reset();
        return true;
    }
    // After a frame: whether to trim now, min_rest after the last rebuild, for a window whose
    // animation never lets the loop rest (big picture's focus pulse), which kept every rebuild's
    // freed scratch.
    bool rebuilds_settled(Clock::time_point now)
    {
        if (!rebuilt_ || now - *rebuilt_ < min_rest) return false;
        rebuilt_.reset();
        busy_since_ = now;
        return true;
    }
    // After a frame: whether to trim now, busy_period after the first frame since the last trim,
    // for a window that never rests: what it freed meanwhile (pages left, replies, pictures: 2 MiB
    // of big picture's heap, measured) lay on the heap for as long as it animated.
    bool busy_too_long(Clock::time_point now)
    {
        if (!busy_since_) busy_since_ = now;
        if (now - *busy_since_ < busy_period) return false;
        busy_since_ = now;
        return true;
    }

private:
    bool drawn_ = false;
    std::optional<Clock::time_point> rebuilt_;
    std::optional<Clock::time_point> busy_since_;
};
// Hands the heap's free pages back to the system (malloc_trim).
void release_free_memory();

// How long a window of the interface keeps its drawing's buffers once it is no longer drawn
// (Dear ImGui's io.ConfigMemoryCompactTimer, 60 s by default): the pages left for big picture
// kept a megabyte of vertices for a minute. Drawn again, a window grows them back at once.
inline constexpr float unused_window_seconds = 10;

} // namespace toolkit
