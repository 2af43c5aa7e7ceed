/*
 * Gives the handle its behaviour over one shared state with two halves. Repaint counts, the wake
 * event, the deadline and queued window commands sit behind atomics or the mutex, while everything
 * in Ui is plain data reached without a lock and so belongs to the UI thread. Setters queue window
 * commands; the loop drains them with take_commands, and reads and then clears the repaint
 * deadline around a frame.
 */
#include "ui/toolkit/context.hpp"

#include <utility>

#include <SDL.h>

#include "ui/toolkit/fonts.hpp"
#include "ui/toolkit/memory.hpp"
#include "ui/toolkit/paint.hpp"
#include "ui/toolkit/texture.hpp"

namespace toolkit {

struct Context::Ui {
    Memory memory;
    Fonts fonts;
    std::shared_ptr<TextureStore> textures = std::make_shared<TextureStore>();
    std::optional<Shadow> popup_shadow;
    bool hand_over_widgets = false;
    std::vector<std::string> dropped;
    bool files_hovering = false;
    bool fullscreen = false;
    float zoom = 1;
    explicit Ui(std::function<void()> wake) : fonts(std::move(wake)) {}
};

// Defined here, where Ui is a complete type: the unique_ptr to it could not be destroyed from the
// header, which only declares Ui.
Context::Shared::~Shared() = default;

Context::Context() : Context(ClockFn{}) {}

Context::Context(ClockFn clock) : shared_(std::make_shared<Shared>())
{
    // An empty function, as the default constructor passes, means the steady clock.
    shared_->clock = clock ? std::move(clock) : ClockFn([] { return Clock::now(); });
    // The font worker wakes the loop; a weak reference, since the fonts live in the shared state.
    std::weak_ptr<Shared> weak = shared_;
    // After the last handle is gone lock() gives null and the wake does nothing; a strong capture
    // would be a cycle that keeps the state alive for good. A wake that comes while Ui is still
    // being built is fine too, since request_repaint touches only the atomics.
    shared_->ui = std::make_unique<Ui>([weak] {
        if (auto shared = weak.lock()) Context(shared).request_repaint();
    });
}

Context::Context(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

Context::Clock::time_point Context::now() const { return shared_->clock(); }

Memory& Context::memory() const { return shared_->ui->memory; }
Fonts& Context::fonts() const { return shared_->ui->fonts; }
TextureStore& Context::textures() const { return *shared_->ui->textures; }

float Context::animate_bool(unsigned int id, bool on, float seconds) const
{
    return shared_->ui->memory.animate_bool(id, on, seconds);
}

float Context::animate_value(unsigned int id, float target, float seconds) const
{
    return shared_->ui->memory.animate_value(id, target, seconds);
}

util::Result<Texture> Context::create_texture(std::string name, const util::RgbaImage& image) const
{
    return shared_->ui->textures->create(std::move(name), image);
}

void Context::set_popup_shadow(const Shadow& shadow) const { shared_->ui->popup_shadow = shadow; }

void Context::set_hand_over_widgets(bool on) const { shared_->ui->hand_over_widgets = on; }
bool Context::hand_over_widgets() const { return shared_->ui->hand_over_widgets; }
const std::vector<std::string>& Context::dropped_files() const { return shared_->ui->dropped; }
void Context::drop_file(std::string path) const { shared_->ui->dropped.push_back(std::move(path)); }
void Context::clear_dropped_files() const { shared_->ui->dropped.clear(); }
bool Context::files_hovering() const { return shared_->ui->files_hovering; }
void Context::set_files_hovering(bool on) const { shared_->ui->files_hovering = on; }

const Shadow* Context::popup_shadow() const
{
    // Points into the shared state, so a later set_popup_shadow changes what the pointer shows.
    return shared_->ui->popup_shadow ? &*shared_->ui->popup_shadow : nullptr;
}

void Context::request_repaint() const
{
    // Counted even when no event type is set, so a run without a window can still see that a
    // repaint was asked for.
    shared_->repaints.fetch_add(1);
    if (auto type = shared_->wake_event.load(); type != 0) {
        SDL_Event event{};
        event.type = type;
        SDL_PushEvent(&event); // thread-safe in SDL2
    }
}

void Context::request_repaint_after(Clock::duration delay) const
{
    auto when = now() + delay;
    std::lock_guard lock(shared_->mutex);
    // Only the earliest deadline is kept: with one pending in 100 ms, a request for 16 ms replaces
    // it and one for 500 ms changes nothing.
    if (!shared_->deadline || when < *shared_->deadline) shared_->deadline = when;
}

util::Repaint Context::repaint() const
{
    struct Target : util::Repaint::Target {
        explicit Target(Context context) : context(std::move(context)) {}
        void repaint() const override { context.request_repaint(); }
        void repaint_after(util::Repaint::Clock::duration delay) const override { context.request_repaint_after(delay); }
        Context context;
    };
    // The target holds a whole Context, so the shared state lives at least as long as the target
    // does.
    return util::Repaint(std::make_shared<const Target>(*this));
}

void Context::set_title(std::string title) const
{
    std::lock_guard lock(shared_->mutex);
    shared_->commands.title = std::move(title);
}

void Context::set_fullscreen(bool on) const
{
    {
        std::lock_guard lock(shared_->mutex);
        shared_->commands.fullscreen = on;
    }
    // Set at once, so that fullscreen() already answers with the new state before the loop has
    // taken the command.
    shared_->ui->fullscreen = on;
}

bool Context::fullscreen() const { return shared_->ui->fullscreen; }

// Records the state without queueing a command, unlike set_fullscreen.
void Context::note_fullscreen(bool on) const { shared_->ui->fullscreen = on; }

float Context::zoom() const { return shared_->ui->zoom; }

void Context::set_zoom(float zoom) const
{
    // Zero, negatives and NaN leave the former zoom in place, so the stored value stays above
    // zero.
    if (zoom > 0 && zoom == zoom) shared_->ui->zoom = zoom;
}

void Context::close() const
{
    std::lock_guard lock(shared_->mutex);
    shared_->commands.close = true;
}

void Context::set_visible(bool on) const
{
    std::lock_guard lock(shared_->mutex);
    shared_->commands.visible = on;
}

void Context::set_minimised(bool on) const
{
    std::lock_guard lock(shared_->mutex);
    shared_->commands.minimised = on;
}

void Context::focus_window() const
{
    std::lock_guard lock(shared_->mutex);
    shared_->commands.focus = true;
}

Context::Commands Context::take_commands() const
{
    std::lock_guard lock(shared_->mutex);
    // Taking and resetting happen under one lock, so a command set while the loop applies this
    // batch lands in the next one. Within a batch the last value wins: hiding and then showing the
    // window leaves only the show.
    return std::exchange(shared_->commands, Commands{});
}

std::optional<std::string> Context::take_title() const
{
    std::lock_guard lock(shared_->mutex);
    // Empties the title alone; the other queued commands wait for take_commands.
    return std::exchange(shared_->commands.title, std::nullopt);
}

std::optional<Context::Clock::time_point> Context::repaint_deadline() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->deadline;
}

void Context::clear_repaint_deadline(Clock::time_point now) const
{
    std::lock_guard lock(shared_->mutex);
    // A deadline after `now` stays: at 100 ms, one for 100 ms is cleared and one for 116 ms still
    // brings its frame.
    if (shared_->deadline && *shared_->deadline <= now) shared_->deadline.reset();
}

} // namespace toolkit
