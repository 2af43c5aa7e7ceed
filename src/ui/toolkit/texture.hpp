#pragma once
// Textures made from RGBA pixels on the UI thread. Workers decode images into util::RgbaImage
// and hand them over; the UI thread creates the texture when it drains. A Texture is a shared
// handle: the GL texture is released after the frame in which its last copy went away. Without
// GL (headless frames in tests) textures get a fake id, so pages draw the same way.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <imgui.h>

#include "util/error.hpp"
#include "util/image.hpp"

namespace toolkit {

class TextureStore;

class Texture {
public:
    Texture() = default;

    ImTextureID id() const { return slot_ ? slot_->id : ImTextureID{}; }
    operator ImTextureID() const { return id(); }
    explicit operator bool() const { return slot_ != nullptr; }
    int width() const { return slot_ ? slot_->width : 0; }
    int height() const { return slot_ ? slot_->height : 0; }
    ImVec2 size() const { return ImVec2(static_cast<float>(width()), static_cast<float>(height())); }
    const std::string& name() const;

private:
    friend class TextureStore;
    struct Slot {
        ImTextureID id{};
        int width = 0;
        int height = 0;
        std::string name;
        std::uint32_t gl_name = 0;
        std::weak_ptr<TextureStore> store;
        ~Slot();
    };
    std::shared_ptr<const Slot> slot_;
};

class TextureStore : public std::enable_shared_from_this<TextureStore> {
public:
    // Fake ids until use_gl(); the creating thread is the UI thread.
    TextureStore();
    ~TextureStore();

    // Called by the native loop once its GL context is current.
    void use_gl();
    bool uses_gl() const { return gl_.load(); }

    // Linear filtering for magnification and minification, edges clamped, no mipmaps. Fails for
    // an empty image, pixels that do not match the size, a size the GPU cannot take, or a call
    // from another thread.
    util::Result<Texture> create(std::string name, const util::RgbaImage& image);

    // After each rendered frame: deletes the GL textures whose last handle went away.
    void collect();
    // Before the GL context goes: deletes every texture still alive; later releases do nothing.
    void shutdown();

    std::size_t live() const;
    // Textures created so far.
    std::uint64_t created() const { return created_; }
    // Textures deleted so far: one made after another went may get its GL name, so a frame that
    // draws the same names may then look different. A texture never changes once it is made, and
    // no other one takes its name while it lives.
    std::uint64_t deleted() const { return deleted_; }
    int max_size() const { return max_size_; }

private:
    friend struct Texture::Slot;
    void release(std::uint32_t gl_name);

    std::thread::id owner_;
    std::atomic<bool> gl_{false};
    bool shut_ = false;
    int max_size_ = 16384;
    std::uintptr_t next_fake_ = 0x10000;
    mutable std::mutex mutex_;
    std::vector<std::uint32_t> dead_;
    std::vector<std::uint32_t> alive_gl_;
    std::size_t live_ = 0;
    std::uint64_t released_ = 0; // since the last collect
    std::uint64_t created_ = 0;  // UI thread only
    std::uint64_t deleted_ = 0;  // UI thread only
};

} // namespace toolkit
