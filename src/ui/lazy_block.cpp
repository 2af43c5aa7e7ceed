#include "ui/lazy_block.hpp"

#include "ui/toolkit/memory.hpp"

namespace ui {

namespace {

struct KnownSize {
    std::uint64_t shape = 0;
    ImVec2 size;
    // The same size came out twice in a row: an auto-sized child measures itself a frame late, so
    // a size seen once may not be the block's yet.
    bool settled = false;
};

} // namespace

bool lazy_block(const toolkit::Context& ctx, ImGuiID id, std::uint64_t shape, const std::function<void()>& draw)
{
    toolkit::Memory& memory = ctx.memory();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const KnownSize* known = memory.temp<KnownSize>(id);
    if (known && known->shape != shape) known = nullptr;
    if (known && known->settled &&
        !ImGui::IsRectVisible(at, ImVec2(at.x + known->size.x, at.y + known->size.y))) {
        // The same item the group would have been, so what follows stands where it would.
        ImGui::Dummy(known->size);
        return false;
    }
    ImGui::BeginGroup();
    draw();
    ImGui::EndGroup();
    const ImVec2 size = ImGui::GetItemRectSize();
    const bool same = known && known->size.x == size.x && known->size.y == size.y;
    memory.set_temp(id, KnownSize{shape, size, same});
    return true;
}

std::uint64_t block_shape(std::initializer_list<std::uint64_t> parts)
{
    // FNV-1a over the parts' bytes: a changed part gives another shape.
    std::uint64_t h = 14695981039346656037ull;
    for (std::uint64_t part : parts)
        for (int i = 0; i < 8; ++i) {
            h ^= (part >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    return h;
}

} // namespace ui
