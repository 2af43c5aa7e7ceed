#pragma once
// What the central area shows: how far the launcher is from having a library (LibraryState) and
// the page chosen in the side panel (Page). Both live in the application object; neither is saved.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace launcher {

enum class Page : std::uint8_t { Home, Store, Stats, Storage, Hq };

struct LibraryState {
    struct ConfigError {
        std::string message; // the whole error chain
    };
    struct SignedOut {
        std::optional<std::string> message; // why the last sign-in failed
    };
    struct SigningIn {
        std::optional<std::string> url;           // the browser page, once the worker opened it
        std::shared_ptr<std::atomic<bool>> cancel; // shared with the sign-in worker
    };
    struct Loading {};
    struct Failed {
        std::string message;
    };
    struct Ready {};

    std::variant<ConfigError, SignedOut, SigningIn, Loading, Failed, Ready> state = Loading{};

    template <class S>
    bool is() const
    {
        return std::holds_alternative<S>(state);
    }
    template <class S>
    S* get()
    {
        return std::get_if<S>(&state);
    }
    template <class S>
    const S* get() const
    {
        return std::get_if<S>(&state);
    }
};

} // namespace launcher

namespace ui {
using launcher::LibraryState;
using launcher::Page;
} // namespace ui
