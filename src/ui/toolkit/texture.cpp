/*
 * Makes textures from RGBA pixels and sees to it that GL deletes them on the UI thread. create
 * uploads to GL once use_gl has run, and hands out a fake id before that. When the last handle
 * goes, the slot's destructor calls release, which only notes the GL name under the mutex; collect
 * deletes the noted names later. shutdown deletes what is left and must run while the GL context
 * still exists.
 */
#include "ui/toolkit/texture.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include <SDL_opengl.h>

namespace toolkit {

const std::string& Texture::name() const
{
    // The function returns a reference, so an empty handle needs a string that outlives the call.
    static const std::string none;
    return slot_ ? slot_->name : none;
}

Texture::Slot::~Slot()
{
    // A handle may outlive the store; lock() then gives null and there is nothing to tell.
    if (auto owner = store.lock()) owner->release(gl_name);
}

TextureStore::TextureStore() : owner_(std::this_thread::get_id()) {}

TextureStore::~TextureStore() = default;

void TextureStore::use_gl()
{
    owner_ = std::this_thread::get_id();
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    // If the query gives nothing, the default limit stays.
    if (size > 0) max_size_ = size;
    gl_.store(true);
}

util::Result<Texture> TextureStore::create(std::string name, const util::RgbaImage& image)
{
    if (std::this_thread::get_id() != owner_)
        return util::failf("texture \"{}\": textures can be created only on the UI thread", name);
    if (shut_) return util::failf("texture \"{}\": the window is closing", name);
    if (image.width <= 0 || image.height <= 0) return util::failf("texture \"{}\": the image is empty", name);
    if (image.width > max_size_ || image.height > max_size_)
        return util::failf("texture \"{}\": {} × {} is larger than the {} pixels the graphics card takes", name,
                           image.width, image.height, max_size_);
    // glTexImage2D reads width × height × 4 bytes without knowing the buffer's size, so a 2 × 3
    // image must bring exactly 24. The casts come before the product so that it is not computed in
    // int.
    if (image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4)
        return util::failf("texture \"{}\": {} bytes of pixels do not make a {} × {} RGBA image", name,
                           image.pixels.size(), image.width, image.height);

    auto slot = std::make_shared<Texture::Slot>();
    slot->width = image.width;
    slot->height = image.height;
    slot->name = std::move(name);
    // Weak, so that handles do not keep the store alive. It is empty unless a shared_ptr owns the
    // store, and then release would not be called.
    slot->store = weak_from_this();
    if (gl_.load()) {
        GLuint tex = 0;
        glGenTextures(1, &tex);
        if (tex == 0) return util::failf("texture \"{}\": the graphics driver gave no texture", slot->name);
        // The binding is put back after the upload, so other GL code finds the texture it had
        // bound.
        GLint last = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &last);
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Only level 0 is uploaded; this tells GL not to expect smaller ones.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        // The rows lie next to each other without padding; a row length left by other code would
        // make GL read at wrong offsets.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     image.pixels.data());
        GLenum err = glGetError();
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(last));
        if (err != GL_NO_ERROR) {
            glDeleteTextures(1, &tex);
            return util::failf("texture \"{}\": the graphics driver refused it (error 0x{:x})", slot->name, err);
        }
        slot->gl_name = tex;
        slot->id = reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(tex));
        std::lock_guard lock(mutex_);
        alive_gl_.push_back(tex);
    } else {
        std::lock_guard lock(mutex_);
        // Counting up keeps fake ids distinct. gl_name stays 0, so release queues nothing for GL.
        slot->id = reinterpret_cast<ImTextureID>(next_fake_++);
    }
    {
        std::lock_guard lock(mutex_);
        ++live_;
    }
    ++created_;
    Texture texture;
    texture.slot_ = std::move(slot);
    return texture;
}

void TextureStore::release(std::uint32_t gl_name)
{
    // Any thread may drop the last handle; the GL texture goes after the frame that may still
    // draw it, on the UI thread.
    std::lock_guard lock(mutex_);
    if (live_ > 0) --live_;
    // shutdown has already deleted the GL name, so only the live count still changes.
    if (shut_) return;
    if (gl_name != 0) dead_.push_back(gl_name);
    ++released_;
}

void TextureStore::collect()
{
    std::vector<std::uint32_t> dead;
    std::uint64_t released = 0;
    {
        std::lock_guard lock(mutex_);
        // Taking the list out under the lock lets the GL call run without it, so a thread dropping
        // a handle does not wait for the driver.
        dead.swap(dead_);
        released = std::exchange(released_, 0);
        // GL may give a deleted name to a new texture, so a name left here could make shutdown
        // delete it twice.
        std::erase_if(alive_gl_, [&](std::uint32_t t) { return std::find(dead.begin(), dead.end(), t) != dead.end(); });
    }
    if (!dead.empty() && gl_.load()) glDeleteTextures(static_cast<GLsizei>(dead.size()), dead.data());
    // Uses the count rather than dead.size(), because fake textures are released without a GL
    // name.
    deleted_ += released;
}

void TextureStore::shutdown()
{
    collect();
    std::vector<std::uint32_t> alive;
    {
        std::lock_guard lock(mutex_);
        alive.swap(alive_gl_);
        shut_ = true;
        // Textures still held count as deleted now; their later release returns before it counts
        // them again.
        deleted_ += live_;
    }
    if (!alive.empty() && gl_.load()) glDeleteTextures(static_cast<GLsizei>(alive.size()), alive.data());
    // Cleared last, because the deletions above check it; a later collect makes no GL calls.
    gl_.store(false);
}

std::size_t TextureStore::live() const
{
    std::lock_guard lock(mutex_);
    return live_;
}

} // namespace toolkit
