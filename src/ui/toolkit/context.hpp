#pragma once
// The handle of the GUI context that the rest of the program holds. Copies share one state:
// workers keep a copy to ask for repaints; the UI thread also uses it for viewport commands,
// per-id animations and memory, fonts and textures (those only on the UI thread).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "util/error.hpp"
#include "util/image.hpp"
#include "util/repaint.hpp"

namespace toolkit {

class Fonts;
class Memory;
class Texture;
class TextureStore;
struct Shadow;

class Context {
public:
    using Clock = std::chrono::steady_clock;
    using ClockFn = std::function<Clock::time_point()>;

    Context();
    // Tests pass a fake clock: frames, animations and repaint deadlines all read it.
    explicit Context(ClockFn clock);

    Clock::time_point now() const;

    // Thread-safe: wakes the UI loop for one more frame now.
    void request_repaint() const;
    // Thread-safe: asks for a frame no later than `delay` from now.
    void request_repaint_after(Clock::duration delay) const;
    // The thread-safe part alone, for workers and the application core.
    util::Repaint repaint() const;
    operator util::Repaint() const { return repaint(); }

    // UI thread only: commands applied to the window before the next frame.
    void set_title(std::string title) const;
    void set_fullscreen(bool on) const;
    // Whether the window is full screen: as it opened, or as the last command made it.
    bool fullscreen() const;
    // The interface zoom: one point is this many window units (1 at start). A value that is not
    // a positive number is ignored.
    float zoom() const;
    void set_zoom(float zoom) const;
    void close() const;
    // Shows or hides, restores or minimises the window, and brings it to the front.
    void set_visible(bool on) const;
    void set_minimised(bool on) const;
    void focus_window() const;

    bool has_focus() const { return shared_->focused.load(); }

    // UI thread only, inside or between frames.
    Memory& memory() const;
    Fonts& fonts() const;
    TextureStore& textures() const;
    // Hover fades and the like (see Memory); a moving value asks for the next frame itself.
    float animate_bool(unsigned int id, bool on, float seconds) const;
    float animate_value(unsigned int id, float target, float seconds) const;
    // From RGBA pixels handed over by a worker (see TextureStore::create).
    util::Result<Texture> create_texture(std::string name, const util::RgbaImage& image) const;
    // The shadow popups, menus and tooltips get (none until set).
    void set_popup_shadow(const Shadow& shadow) const;
    const Shadow* popup_shadow() const;
    // The pointing hand over interactive widgets (off until set).
    void set_hand_over_widgets(bool on) const;
    bool hand_over_widgets() const;
    // The paths of the files dropped on the window in this frame, in drop order.
    const std::vector<std::string>& dropped_files() const;
    // Used by the loop (and headless tests): a drop for the next frame; the frame's drops are
    // forgotten once it has been drawn.
    void drop_file(std::string path) const;
    void clear_dropped_files() const;
    // Files are on their way onto the window (between the platform's drop begin and complete;
    // SDL 2 tells of no drag over the window before that).
    bool files_hovering() const;
    void set_files_hovering(bool on) const;

    // Used by the loop that owns the window.
    struct Commands {
        std::optional<std::string> title;
        std::optional<bool> fullscreen;
        bool close = false;
        std::optional<bool> visible;
        std::optional<bool> minimised;
        bool focus = false;
    };
    Commands take_commands() const;
    // The title a command set that no window took yet, taken (for the window that opens with it).
    std::optional<std::string> take_title() const;
    // The earliest time a repaint was asked for; none when nothing is pending.
    std::optional<Clock::time_point> repaint_deadline() const;
    // Forgets the pending deadline when it is at or before `now` (a frame is being drawn for it).
    void clear_repaint_deadline(Clock::time_point now) const;
    void set_focus(bool focused) const { shared_->focused.store(focused); }
    // The window's full-screen state as the loop opened it.
    void note_fullscreen(bool on) const;
    // The SDL event type repaint requests push (0 when there is no window, as in headless tests).
    void set_wake_event(std::uint32_t type) const { shared_->wake_event.store(type); }
    std::uint64_t repaint_requests() const { return shared_->repaints.load(); }

private:
    struct Ui;
    struct Shared {
        ClockFn clock;
        std::unique_ptr<Ui> ui; // UI-thread state
        ~Shared();
        std::atomic<std::uint32_t> wake_event{0};
        std::atomic<bool> focused{true};
        std::atomic<std::uint64_t> repaints{0};
        std::mutex mutex;
        std::optional<Clock::time_point> deadline;
        Commands commands;
    };
    explicit Context(std::shared_ptr<Shared> shared);
    std::shared_ptr<Shared> shared_;
};

} // namespace toolkit
