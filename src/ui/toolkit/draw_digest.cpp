// Frame digests and the marks of animated areas they leave out. Kept apart from the rest of the
// frame steps so that a window without the toolkit (the benchmark's bare demo) can digest its
// frames the same way.
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include <imgui.h>

#include "ui/toolkit/animated.hpp"
#include "ui/toolkit/frame.hpp"

namespace toolkit {

namespace {

constexpr std::uint64_t mix_k = 0x9E3779B97F4A7C15ull;

// A fast mix of 8-byte words (the tail byte by byte); not for anything but telling frames apart.
std::uint64_t mix_bytes(std::uint64_t h, const void* data, std::size_t size)
{
    const auto* p = static_cast<const unsigned char*>(data);
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * mix_k;
        h ^= h >> 29;
    }
    for (; i < size; ++i) h = (h ^ p[i]) * mix_k;
    return h ^ size;
}

template <class T> std::uint64_t mix_value(std::uint64_t h, const T& value) { return mix_bytes(h, &value, sizeof value); }

// A sequence of numbers digested in fixed blocks, so that the digest depends on the sequence alone
// and not on the pieces it was handed over in.
class NumberStream {
public:
    explicit NumberStream(std::uint64_t& h) : h_(h) {}
    ~NumberStream() { flush(); }
    // Each of the n indices plus `add`, in order.
    void push_indices(const ImDrawIdx* idx, int n, int add)
    {
        while (n > 0) {
            const int k = std::min(n, static_cast<int>(block_.size() - size_));
            std::uint32_t* out = block_.data() + size_;
            for (int i = 0; i < k; ++i) out[i] = static_cast<std::uint32_t>(static_cast<int>(idx[i]) + add);
            size_ += static_cast<std::size_t>(k);
            idx += k;
            n -= k;
            if (size_ == block_.size()) flush();
        }
    }

private:
    void flush()
    {
        if (size_ > 0) h_ = mix_bytes(h_, block_.data(), size_ * sizeof(std::uint32_t));
        size_ = 0;
    }
    std::uint64_t& h_;
    std::array<std::uint32_t, 512> block_{};
    std::size_t size_ = 0;
};

struct Mark {
    const ImGuiContext* context = nullptr;
    int frame = 0;
    const ImDrawList* list = nullptr;
    int vtx_begin = 0, vtx_end = 0, idx_begin = 0, idx_end = 0;
    int cmd_begin = 0, cmd_end = 0; // the draw commands the mark may have added to or made
};

std::vector<Mark>& marks()
{
    static std::vector<Mark> all;
    return all;
}

bool split(const ImDrawList* list) { return list->_Splitter._Count > 1; }

// Whether every one of the n indices plus `offset` lies in [lo, hi).
bool indices_within(const ImDrawIdx* idx, int n, int offset, int lo, int hi)
{
    if (n <= 0) return true;
    ImDrawIdx least = idx[0], most = idx[0];
    for (int i = 1; i < n; ++i) {
        least = std::min(least, idx[i]);
        most = std::max(most, idx[i]);
    }
    return static_cast<int>(least) + offset >= lo && static_cast<int>(most) + offset < hi;
}

// What a draw command is drawn with, apart from its indices.
struct Header {
    ImVec4 clip{};
    ImTextureID texture{};
    bool operator==(const Header& o) const
    {
        return std::memcmp(&clip, &o.clip, sizeof clip) == 0 && texture == o.texture;
    }
};

// Consecutive draw commands of equal headers draw as one: the digest sees them as one, so that a
// command cut by a marked run (or merged across an empty one) reads the same.
class HeaderRuns {
public:
    explicit HeaderRuns(std::uint64_t& h) : h_(h) {}
    ~HeaderRuns() { flush(); }
    void add(const Header& header, unsigned count)
    {
        if (count_ > 0 && !(header == header_)) flush();
        header_ = header;
        count_ += count;
    }
    // A draw callback where it stands among the commands.
    void callback(const ImDrawCmd& cmd)
    {
        flush();
        h_ = mix_value(h_, cmd.UserCallback);
        h_ = mix_value(h_, cmd.UserCallbackData);
    }

private:
    void flush()
    {
        if (count_ == 0) return;
        h_ = mix_value(h_, header_.clip);
        h_ = mix_value(h_, header_.texture);
        h_ = mix_value(h_, count_);
        count_ = 0;
    }
    std::uint64_t& h_;
    Header header_;
    unsigned count_ = 0;
};

std::uint64_t plain_list(std::uint64_t h, const ImDrawList& list)
{
    h = mix_bytes(h, list.VtxBuffer.Data, static_cast<std::size_t>(list.VtxBuffer.Size) * sizeof(ImDrawVert));
    h = mix_bytes(h, list.IdxBuffer.Data, static_cast<std::size_t>(list.IdxBuffer.Size) * sizeof(ImDrawIdx));
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
        h = mix_value(h, cmd.ClipRect);
        h = mix_value(h, cmd.TextureId);
        h = mix_value(h, cmd.UserCallback);
        h = mix_value(h, cmd.UserCallbackData);
        const unsigned counts[3] = {cmd.ElemCount, cmd.IdxOffset, cmd.VtxOffset};
        h = mix_value(h, counts);
    }
    return h;
}

struct Run {
    int vtx_begin, vtx_end, idx_begin, idx_end, cmd_begin, cmd_end;
};

// The run whose commands hold the callback command at `k` (its place among the indices within
// the run's), or none.
std::size_t run_of_callback(const std::vector<Run>& runs, int k, const ImDrawCmd& cmd)
{
    const int at = static_cast<int>(cmd.IdxOffset);
    for (std::size_t r = 0; r < runs.size(); ++r)
        if (k >= runs[r].cmd_begin && k < runs[r].cmd_end && at >= runs[r].idx_begin && at <= runs[r].idx_end)
            return r;
    return runs.size();
}

// The list's still part into `still` and its runs into `animated` and `areas`; false when the
// list does not keep the order every ImDrawList primitive keeps (an index of a run pointing
// outside it, or the other way round), or has a draw callback outside its runs or one inside a
// run that leaves the render state changed after it, and the list must count as still.
bool split_list(const ImDrawList& list, const std::vector<Run>& runs, std::uint64_t& still, std::uint64_t& animated,
                std::vector<Rect>& areas, std::vector<std::uint64_t>& looks)
{
    std::vector<std::uint64_t> look(runs.size(), 0x2325CBF29CE48422ull); // each run's own
    std::uint64_t s = mix_value(still, runs.size());
    std::uint64_t a = animated;
    // The still vertices between the runs, and the runs' places in the draw order.
    int from = 0, marked_indices = 0, marked_vertices = 0;
    for (const Run& run : runs) {
        s = mix_bytes(s, list.VtxBuffer.Data + from, static_cast<std::size_t>(run.vtx_begin - from) * sizeof(ImDrawVert));
        s = mix_value(s, run.idx_begin - marked_indices);
        marked_indices += run.idx_end - run.idx_begin;
        marked_vertices += run.vtx_end - run.vtx_begin;
        from = run.vtx_end;
    }
    s = mix_bytes(s, list.VtxBuffer.Data + from, static_cast<std::size_t>(list.VtxBuffer.Size - from) * sizeof(ImDrawVert));

    std::vector<ImVec4> clips(runs.size(), ImVec4(0, 0, 0, 0));
    std::vector<bool> clipped(runs.size(), false);
    std::vector<int> resets(runs.size(), 0); // the run's last callback: 0 none, 1 a reset, 2 another
    std::uint64_t still_indices = 0x84222325CBF29CE4ull, animated_indices = 0x2325CBF29CE48422ull;
    int still_index_count = 0;
    {
        NumberStream still_stream(still_indices), animated_stream(animated_indices);
        HeaderRuns still_headers(s), animated_headers(a);
        std::size_t r = 0;   // the first run that does not end at or before the position
        int shift = 0;       // the vertices of the runs before the position
        int gap_begin = 0;   // the still vertices the position may point to: [gap_begin, gap_end)
        int gap_end = runs.empty() ? list.VtxBuffer.Size : runs[0].vtx_begin;
        for (int k = 0; k < list.CmdBuffer.Size; ++k) {
            const ImDrawCmd& cmd = list.CmdBuffer[k];
            if (cmd.UserCallback) {
                // A callback changes how what follows it is drawn: inside a run, it counts with
                // the run when the run's last callback resets the render state, which then holds
                // again for everything after the run.
                const std::size_t owner = run_of_callback(runs, k, cmd);
                if (owner == runs.size()) return false;
                animated_headers.callback(cmd);
                look[owner] = mix_value(mix_value(look[owner], cmd.UserCallback), cmd.UserCallbackData);
                resets[owner] = cmd.UserCallback == ImDrawCallback_ResetRenderState ? 1 : 2;
                continue;
            }
            const Header header{cmd.ClipRect, cmd.TextureId};
            const int end = static_cast<int>(cmd.IdxOffset + cmd.ElemCount);
            int p = static_cast<int>(cmd.IdxOffset);
            while (p < end) {
                while (r < runs.size() && runs[r].idx_end <= p) {
                    shift += runs[r].vtx_end - runs[r].vtx_begin;
                    gap_begin = runs[r].vtx_end;
                    ++r;
                    gap_end = r < runs.size() ? runs[r].vtx_begin : list.VtxBuffer.Size;
                }
                const bool inside = r < runs.size() && runs[r].idx_begin <= p;
                const int q = inside ? std::min(end, runs[r].idx_end)
                                     : std::min(end, r < runs.size() ? runs[r].idx_begin : end);
                if (inside) {
                    const Run& run = runs[r];
                    animated_headers.add(header, static_cast<unsigned>(q - p));
                    const ImDrawIdx* idx = list.IdxBuffer.Data + p;
                    const int offset = static_cast<int>(cmd.VtxOffset);
                    if (!indices_within(idx, q - p, offset, run.vtx_begin, run.vtx_end)) return false;
                    animated_stream.push_indices(idx, q - p, offset - run.vtx_begin);
                    std::uint64_t& own = look[r];
                    own = mix_value(mix_value(mix_value(own, header.clip), header.texture), q - p);
                    for (int i = 0; i < q - p; ++i) own = mix_value(own, static_cast<int>(idx[i]) + offset - run.vtx_begin);
                    ImVec4& c = clips[r];
                    if (!clipped[r]) c = cmd.ClipRect, clipped[r] = true;
                    c = ImVec4(std::min(c.x, cmd.ClipRect.x), std::min(c.y, cmd.ClipRect.y),
                               std::max(c.z, cmd.ClipRect.z), std::max(c.w, cmd.ClipRect.w));
                } else {
                    still_headers.add(header, static_cast<unsigned>(q - p));
                    // Every index of the whole stretch at once: most of a frame's indices pass here.
                    const ImDrawIdx* idx = list.IdxBuffer.Data + p;
                    const int offset = static_cast<int>(cmd.VtxOffset);
                    if (!indices_within(idx, q - p, offset, gap_begin, gap_end)) return false;
                    still_stream.push_indices(idx, q - p, offset - shift);
                    still_index_count += q - p;
                }
                p = q;
            }
        }
        // The streams and header runs flush as the block ends.
    }
    if (std::find(resets.begin(), resets.end(), 2) != resets.end()) return false;
    s = mix_value(s, still_indices);
    a = mix_value(a, animated_indices);

    for (std::size_t r = 0; r < runs.size(); ++r) {
        const Run& run = runs[r];
        const std::size_t run_bytes = static_cast<std::size_t>(run.vtx_end - run.vtx_begin) * sizeof(ImDrawVert);
        a = mix_bytes(a, list.VtxBuffer.Data + run.vtx_begin, run_bytes);
        if (!clipped[r] || run.vtx_end == run.vtx_begin) continue;
        ImVec2 lo = list.VtxBuffer[run.vtx_begin].pos, hi = lo;
        for (int v = run.vtx_begin; v < run.vtx_end; ++v) {
            const ImVec2 p = list.VtxBuffer[v].pos;
            lo = ImVec2(std::min(lo.x, p.x), std::min(lo.y, p.y));
            hi = ImVec2(std::max(hi.x, p.x), std::max(hi.y, p.y));
        }
        const ImVec4& c = clips[r];
        const Rect area{ImVec2(std::max(lo.x, c.x), std::max(lo.y, c.y)), ImVec2(std::min(hi.x, c.z), std::min(hi.y, c.w))};
        if (area.min.x < area.max.x && area.min.y < area.max.y) {
            areas.push_back(area);
            looks.push_back(mix_bytes(look[r], list.VtxBuffer.Data + run.vtx_begin, run_bytes));
        }
    }
    // A list that is all animation (a notice card's window while it is marked) leaves the still
    // part as it is, there or not: the card coming or going then changes no more than its area,
    // which a partial paint covers, and what lies under it is drawn again there in order.
    if (marked_vertices < list.VtxBuffer.Size || still_index_count > 0) still = s;
    animated = a;
    return true;
}

} // namespace

AnimatedArea::AnimatedArea(ImDrawList* list)
{
    if (!list || split(list)) return;
    list_ = list;
    vertices_ = list->VtxBuffer.Size;
    indices_ = list->IdxBuffer.Size;
    // The list's last command, empty or not, may become the area's first (a callback among them).
    commands_ = std::max(list->CmdBuffer.Size - 1, 0);
}

void AnimatedArea::end()
{
    const ImDrawList* list = std::exchange(list_, nullptr);
    if (!list || split(list)) return;
    const int vertices = list->VtxBuffer.Size, indices = list->IdxBuffer.Size;
    if (vertices < vertices_ || indices < indices_ || (vertices == vertices_ && indices == indices_)) return;
    marks().push_back(Mark{ImGui::GetCurrentContext(), ImGui::GetFrameCount(), list, vertices_, vertices, indices_, indices,
                           commands_, list->CmdBuffer.Size});
}

std::uint64_t FrameDigest::whole() const
{
    std::uint64_t h = mix_value(still, animated);
    return h ^ (h >> 31);
}

void detail::forget_animated_areas()
{
    const ImGuiContext* context = ImGui::GetCurrentContext();
    std::erase_if(marks(), [&](const Mark& m) { return m.context == context; });
}

namespace {

// The list's marked runs of this frame in draw order, nested or overlapping marks joined into one;
// `sound` false when a mark does not fit the list as it ended (it counts as still then).
std::vector<Run> runs_of(const ImDrawList* list, bool& sound)
{
    const ImGuiContext* context = ImGui::GetCurrentContext();
    const int frame = ImGui::GetFrameCount();
    std::vector<Run> runs;
    for (const Mark& m : marks())
        if (m.list == list && m.context == context && m.frame == frame)
            runs.push_back(Run{m.vtx_begin, m.vtx_end, m.idx_begin, m.idx_end, m.cmd_begin, m.cmd_end});
    std::sort(runs.begin(), runs.end(), [](const Run& x, const Run& y) { return x.idx_begin < y.idx_begin; });
    std::vector<Run> merged;
    sound = true;
    for (const Run& run : runs) {
        if (run.vtx_end > list->VtxBuffer.Size || run.idx_end > list->IdxBuffer.Size) sound = false;
        if (!merged.empty() && run.idx_begin <= merged.back().idx_end) {
            Run& last = merged.back();
            last.vtx_begin = std::min(last.vtx_begin, run.vtx_begin);
            last.vtx_end = std::max(last.vtx_end, run.vtx_end);
            last.idx_end = std::max(last.idx_end, run.idx_end);
            last.cmd_begin = std::min(last.cmd_begin, run.cmd_begin);
            last.cmd_end = std::max(last.cmd_end, run.cmd_end);
        } else {
            if (!merged.empty() && run.vtx_begin < merged.back().vtx_end) sound = false;
            merged.push_back(run);
        }
    }
    return merged;
}

} // namespace

FrameDigest frame_digest(const ImDrawData& data)
{
    FrameDigest out;
    std::uint64_t still = 0xCBF29CE484222325ull, animated = 0x84222325CBF29CE4ull;
    still = mix_value(still, data.DisplaySize);
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList* list = data.CmdLists[n];
        bool sound = true;
        const std::vector<Run> merged = runs_of(list, sound);
        std::uint64_t s = still, a = animated;
        std::vector<Rect> areas;
        std::vector<std::uint64_t> looks;
        if (sound && !merged.empty() && split_list(*list, merged, s, a, areas, looks)) {
            still = s, animated = a;
            out.areas.insert(out.areas.end(), areas.begin(), areas.end());
            out.looks.insert(out.looks.end(), looks.begin(), looks.end());
            if (!out.first_run) out.first_run = FrameDigest::Position{n, merged.front().idx_begin};
        } else {
            still = plain_list(still, *list);
        }
    }
    out.still = still;
    out.animated = animated;
    return out;
}

bool MotionSteps::only_motion(const ImDrawData& data, std::uint64_t whole)
{
    std::vector<ListLook> now;
    now.reserve(static_cast<std::size_t>(data.CmdListsCount));
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList* list = data.CmdLists[n];
        bool sound = true;
        const std::vector<Run> merged = runs_of(list, sound);
        ListLook look{list, 0xCBF29CE484222325ull, false};
        std::uint64_t a = 0;
        std::vector<Rect> areas;
        std::vector<std::uint64_t> looks;
        if (sound && !merged.empty() && split_list(*list, merged, look.still, a, areas, looks)) {
            int marked = 0;
            for (const Run& run : merged) marked += run.vtx_end - run.vtx_begin;
            look.all_animated = marked == list->VtxBuffer.Size;
        } else {
            look.still = plain_list(look.still, *list);
        }
        now.push_back(look);
    }
    bool motion = has_last_ && whole != last_whole_ && data.DisplaySize.x == last_width_ &&
                  data.DisplaySize.y == last_height_;
    // The lists both frames have keep their order; one that only one of them has is an animation's
    // own list (a card that went or that came to rest is matched by its list) or new content.
    std::size_t i = 0, j = 0;
    while (motion && (i < now.size() || j < last_.size())) {
        if (i < now.size() && j < last_.size() && now[i].list == last_[j].list) {
            motion = now[i].still == last_[j].still || now[i].all_animated || last_[j].all_animated;
            ++i, ++j;
        } else if (j < last_.size() && std::none_of(now.begin() + static_cast<std::ptrdiff_t>(i), now.end(),
                                                    [&](const ListLook& l) { return l.list == last_[j].list; })) {
            motion = last_[j].all_animated; // gone
            ++j;
        } else {
            motion = false; // a list that came, or lists in another order
        }
    }
    last_ = std::move(now);
    last_whole_ = whole;
    last_width_ = data.DisplaySize.x, last_height_ = data.DisplaySize.y;
    has_last_ = true;
    return motion;
}

std::uint64_t draw_digest(const ImDrawData& data) { return frame_digest(data).whole(); }

} // namespace toolkit
