// Kept apart from the rest of the frame steps so that a window without the toolkit (the
// benchmark's bare demo) can digest its frames the same way.
#include <cstring>

#include <imgui.h>

#include "ui/toolkit/frame.hpp"

namespace toolkit {

namespace {

// A fast mix of 8-byte words (the tail byte by byte); not for anything but telling frames apart.
std::uint64_t mix_bytes(std::uint64_t h, const void* data, std::size_t size)
{
    const auto* p = static_cast<const unsigned char*>(data);
    constexpr std::uint64_t k = 0x9E3779B97F4A7C15ull;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * k;
        h ^= h >> 29;
    }
    for (; i < size; ++i) h = (h ^ p[i]) * k;
    return h ^ size;
}

} // namespace

std::uint64_t draw_digest(const ImDrawData& data)
{
    std::uint64_t h = 0xCBF29CE484222325ull;
    h = mix_bytes(h, &data.DisplaySize, sizeof data.DisplaySize);
    for (const ImDrawList* list : data.CmdLists) {
        h = mix_bytes(h, list->VtxBuffer.Data, static_cast<std::size_t>(list->VtxBuffer.Size) * sizeof(ImDrawVert));
        h = mix_bytes(h, list->IdxBuffer.Data, static_cast<std::size_t>(list->IdxBuffer.Size) * sizeof(ImDrawIdx));
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            h = mix_bytes(h, &cmd.ClipRect, sizeof cmd.ClipRect);
            h = mix_bytes(h, &cmd.TextureId, sizeof cmd.TextureId);
            const unsigned counts[3] = {cmd.ElemCount, cmd.IdxOffset, cmd.VtxOffset};
            h = mix_bytes(h, counts, sizeof counts);
        }
    }
    return h;
}

} // namespace toolkit
