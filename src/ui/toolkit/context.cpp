#include "ui/toolkit/context.hpp"

#include <utility>

#include <SDL.h>

namespace toolkit {

Context::Context() : shared_(std::make_shared<Shared>()) {}

void Context::request_repaint() const
{
    shared_->repaints.fetch_add(1);
    if (auto type = shared_->wake_event.load(); type != 0) {
        SDL_Event event{};
        event.type = type;
        SDL_PushEvent(&event); // thread-safe in SDL2
    }
}

void Context::request_repaint_after(Clock::duration delay) const
{
    auto when = Clock::now() + delay;
    std::lock_guard lock(shared_->mutex);
    if (!shared_->deadline || when < *shared_->deadline) shared_->deadline = when;
}

void Context::set_title(std::string title) const
{
    std::lock_guard lock(shared_->mutex);
    shared_->commands.title = std::move(title);
}

void Context::set_fullscreen(bool on) const
{
    std::lock_guard lock(shared_->mutex);
    shared_->commands.fullscreen = on;
}

void Context::close() const
{
    std::lock_guard lock(shared_->mutex);
    shared_->commands.close = true;
}

Context::Commands Context::take_commands() const
{
    std::lock_guard lock(shared_->mutex);
    return std::exchange(shared_->commands, Commands{});
}

std::optional<Context::Clock::time_point> Context::repaint_deadline() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->deadline;
}

void Context::clear_repaint_deadline(Clock::time_point now) const
{
    std::lock_guard lock(shared_->mutex);
    if (shared_->deadline && *shared_->deadline <= now) shared_->deadline.reset();
}

} // namespace toolkit
