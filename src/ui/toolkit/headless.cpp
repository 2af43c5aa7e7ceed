/*
 * Runs Dear ImGui frames with no window and no GL, on a clock that moves only when told to, and
 * answers questions about what the last frame drew. Input calls queue events and mark the settle
 * state; a frame steps the clock, readies the font atlas, draws, and leaves a text log and draw
 * data behind. The idle run repeats such frames for as long as the settle state, a repaint request
 * or a due deadline asks for them. The queries read the log and the draw data, which the next
 * frame replaces.
 */
#include "ui/toolkit/headless.hpp"

#include <algorithm>

#include <imgui_internal.h>

#include "ui/toolkit/frame.hpp"

namespace toolkit {

namespace {

// The atlas needs some texture id without GL; texture ids of TextureStore start far above it.
const ImTextureID headless_atlas = reinterpret_cast<ImTextureID>(std::uintptr_t{1});

// The first point starts the box, so that no made-up origin stretches it: (10, 20) and then (30,
// 5) give (10, 5) to (30, 20).
void grow(std::optional<Rect>& box, ImVec2 p)
{
    if (!box) {
        box = Rect{p, p};
        return;
    }
    box->min = ImVec2(std::min(box->min.x, p.x), std::min(box->min.y, p.y));
    box->max = ImVec2(std::max(box->max.x, p.x), std::max(box->max.y, p.y));
}

} // namespace

Headless::Headless() : Headless(Options{}) {}

Headless::Headless(Setup setup) : Headless(Options{.setup = std::move(setup)}) {}

// The clock is shared by pointer, so that the function given to ctx_ sees each later step. now_
// has to stay declared before ctx_, whose initialiser copies it.
Headless::Headless(Options options)
    : now_(std::make_shared<Context::Clock::time_point>(Context::Clock::time_point(std::chrono::hours(1000)))),
      ctx_([now = now_] { return *now; }), options_(std::move(options))
{
    // Read before CreateContext, which makes the new context current itself when there was none.
    previous_ = ImGui::GetCurrentContext();
    imgui_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(imgui_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigMemoryCompactTimer = unused_window_seconds;
    io.DisplaySize = options_.display;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    // Lets one list hold more vertices than 16-bit indices reach, so readers of the indices have
    // to add VtxOffset.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    ctx_.fonts().set_text_log(&log_);
    if (options_.setup) options_.setup(ctx_);
}

Headless::~Headless()
{
    // log_ is declared after ctx_ and so is destroyed before it: the fonts must let go of it
    // first.
    ctx_.fonts().set_text_log(nullptr);
    ImGui::DestroyContext(imgui_);
    ImGui::SetCurrentContext(previous_ != imgui_ ? previous_ : nullptr);
}

void Headless::use() { ImGui::SetCurrentContext(imgui_); }

void Headless::step_clock()
{
    use();
    *now_ += options_.frame_step;
    ImGuiIO& io = ImGui::GetIO();
    // Measured from the last frame, so that time passed by advance() counts: 100 ms advanced and a
    // 16 ms step give 0.116 s. The first frame has nothing to measure from and takes the step.
    double dt = last_frame_ ? std::chrono::duration<double>(*now_ - *last_frame_).count()
                            : std::chrono::duration<double>(options_.frame_step).count();
    // ImGui asserts on a delta of zero, which a zero frame step would give.
    io.DeltaTime = static_cast<float>(std::max(dt, 1e-4));
    last_frame_ = *now_;
    log_.clear(); // before a rebuild frees the fonts it points at
}

void Headless::upload_atlas()
{
    ImGuiIO& io = ImGui::GetIO();
    io.Fonts->SetTexID(headless_atlas);
    io.Fonts->ClearTexData();
}

void Headless::frame(const Draw& draw)
{
    step_clock();
    // Draw commands record the atlas's id as they are made, so it has to be set before NewFrame.
    if (before_frame(ctx_) || !ImGui::GetIO().Fonts->TexID) upload_atlas();
    draw_frame(draw);
}

int Headless::unseen_frames(const Draw& draw)
{
    int drawn = 0;
    // They follow each other at once, as before a window shows: the clock steps once.
    step_clock();
    const bool rebuilt = draw_unseen_frames(ctx_, [&] {
        // step_clock cleared the log once for the whole run; each pass clears it again, so that
        // only the last one's texts remain.
        log_.clear();
        const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
        // upload_atlas drops the pixels, so pixels found here mean the atlas was built again
        // since.
        if (!atlas.TexID || atlas.TexPixelsAlpha8) upload_atlas();
        draw_frame(draw);
        ++drawn;
    });
    // Done here because the next frame() looks only at before_frame's answer and the id, not at
    // leftover pixels.
    if (rebuilt) upload_atlas();
    return drawn;
}

void Headless::draw_frame(const Draw& draw)
{
    ImGuiIO& io = ImGui::GetIO();
    // Before NewFrame, which turns the queued events into this frame's input state.
    if (raw_input_hook_) raw_input_hook_(ctx_);
    // The display in points under the interface zoom (input stays in points).
    const float zoom = ctx_.zoom();
    // Set each frame, as the zoom may change between them: 1180 x 720 at zoom 2 is 590 x 360.
    io.DisplaySize = ImVec2(options_.display.x / zoom, options_.display.y / zoom);
    ImGui::NewFrame();
    if (draw) draw(ctx_);
    after_update(ctx_);
    ImGui::Render();
    after_render(ctx_);
    // Only what reaches the screen: ImGui drops the lists of windows it hid after they drew
    // (its unused fallback window draws its title first).
    const ImDrawData* data = ImGui::GetDrawData();
    // Entries are matched by their list's address, so this has to follow Render, which decides the
    // lists shown.
    std::erase_if(log_, [&](const DrawnText& t) {
        return !data || std::find(data->CmdLists.begin(), data->CmdLists.end(), t.list) == data->CmdLists.end();
    });
}

Headless::Draw Headless::in_window(Draw draw)
{
    // The returned function owns `draw` and may outlive this call. Place and size are set each
    // frame, so the window follows a changed zoom.
    return [draw = std::move(draw)](const Context& ctx) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                                           ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoMove;
        // ImGui wants End after every Begin, even one that returns false.
        if (ImGui::Begin("headless", nullptr, flags) && draw) draw(ctx);
        ImGui::End();
    };
}

// A result equal to `limit` may mean that the run was cut short, not that the interface came to
// rest.
int Headless::run_until_idle(const Draw& draw, int limit, std::vector<std::uint64_t>* digests)
{
    int drawn = 0;
    while (drawn < limit) {
        // The count is compared with the last one seen here, so a request made during an earlier
        // frame() call also wakes this run.
        if (const std::uint64_t asked = ctx_.repaint_requests(); asked != repaints_seen_) {
            repaints_seen_ = asked;
            settle_.woken();
        }
        const auto due = ctx_.repaint_deadline();
        // Judged by the clock before its step: a deadline 10 ms ahead ends the run, although a 16
        // ms step would pass it.
        if (!settle_.wanted() && !(due && *due <= *now_)) break;
        // Given the time the coming frame will have, and called before drawing, so that a deadline
        // set by that frame stays.
        ctx_.clear_repaint_deadline(*now_ + options_.frame_step);
        frame(draw);
        const std::uint64_t digest = draw_digest(*ImGui::GetDrawData());
        if (digests) digests->push_back(digest);
        settle_.drawn(digest, windows_appearing());
        ++drawn;
    }
    return drawn;
}

void Headless::frames(int count, const Draw& draw)
{
    for (int i = 0; i < count; ++i) frame(draw);
}

void Headless::frame_in_window(const Draw& draw)
{
    // Capturing `draw` by reference is enough here, since the frame ends before this returns.
    frame(in_window([&](const Context& ctx) {
        if (draw) draw(ctx);
    }));
}

void Headless::mouse_move(ImVec2 pos)
{
    use();
    ImGui::GetIO().AddMousePosEvent(pos.x, pos.y);
    // Makes run_until_idle draw; frame() draws regardless of it.
    settle_.input();
}

void Headless::mouse_button(int button, bool down)
{
    use();
    ImGui::GetIO().AddMouseButtonEvent(button, down);
    settle_.input();
}

void Headless::mouse_wheel(float dx, float dy)
{
    use();
    ImGui::GetIO().AddMouseWheelEvent(dx, dy);
    settle_.input();
}

void Headless::key(ImGuiKey key, bool down)
{
    use();
    ImGui::GetIO().AddKeyEvent(key, down);
    settle_.input();
}

void Headless::type(std::string_view utf8)
{
    use();
    // ImGui takes a null-terminated string, which a string_view need not be; a null inside the
    // text ends the input there.
    std::string text(utf8);
    ImGui::GetIO().AddInputCharactersUTF8(text.c_str());
    settle_.input();
}

// The frame after the move lets the item under the pointer be hovered before the press. The
// pointer stays at `pos` afterwards.
void Headless::click(ImVec2 pos, const Draw& draw, int button)
{
    mouse_move(pos);
    frame(draw);
    mouse_button(button, true);
    frame(draw);
    mouse_button(button, false);
    frame(draw);
}

void Headless::press_key(ImGuiKey k, const Draw& draw)
{
    key(k, true);
    frame(draw);
    key(k, false);
    frame(draw);
}

std::vector<std::string> Headless::text_strings() const
{
    std::vector<std::string> out;
    for (const auto& t : log_) out.push_back(t.text);
    return out;
}

// Gives the first exact match in the order logged, or null. The pointer goes into log_, so it does
// not outlive the next frame.
const DrawnText* Headless::find_text(std::string_view text) const
{
    auto it = std::find_if(log_.begin(), log_.end(), [&](const DrawnText& t) { return t.text == text; });
    return it == log_.end() ? nullptr : &*it;
}

const DrawnText* Headless::find_text_containing(std::string_view part) const
{
    auto it = std::find_if(log_.begin(), log_.end(),
                           [&](const DrawnText& t) { return t.text.find(part) != std::string::npos; });
    return it == log_.end() ? nullptr : &*it;
}

std::optional<Rect> Headless::text_rect(std::string_view text) const
{
    const DrawnText* t = find_text(text);
    if (!t || !t->font) return std::nullopt;
    // Measured with no wrap width. A text at (10, 20) that measures 50 x 16 gives (10, 20) to (60,
    // 36).
    ImVec2 size = t->font->CalcTextSizeA(t->size, FLT_MAX, 0.0f, t->text.data(), t->text.data() + t->text.size());
    return Rect{t->pos, ImVec2(t->pos.x + size.x, t->pos.y + size.y)};
}

// Switches the context only for the read, so that a query leaves the caller's context current.
// Null before the first frame is rendered.
const ImDrawData* Headless::draw_data() const
{
    ImGuiContext* current = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(imgui_);
    const ImDrawData* data = ImGui::GetDrawData();
    ImGui::SetCurrentContext(current);
    return data;
}

// Reads vertices without regard to clip rectangles, so parts cut off on screen count too.
std::optional<Rect> Headless::color_bounds(ImU32 color) const
{
    std::optional<Rect> box;
    const ImDrawData* data = draw_data();
    if (!data) return box;
    for (const ImDrawList* list : data->CmdLists)
        for (const ImDrawVert& v : list->VtxBuffer)
            if (v.col == color) grow(box, v.pos);
    return box;
}

// Each texture once, in order of first use; commands without indices are passed over.
std::vector<ImTextureID> Headless::textures_drawn() const
{
    std::vector<ImTextureID> out;
    const ImDrawData* data = draw_data();
    if (!data) return out;
    for (const ImDrawList* list : data->CmdLists)
        for (const ImDrawCmd& cmd : list->CmdBuffer)
            if (cmd.ElemCount > 0 && std::find(out.begin(), out.end(), cmd.TextureId) == out.end())
                out.push_back(cmd.TextureId);
    return out;
}

std::optional<Rect> Headless::texture_bounds(ImTextureID texture) const
{
    std::optional<Rect> box;
    const ImDrawData* data = draw_data();
    if (!data) return box;
    for (const ImDrawList* list : data->CmdLists)
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.TextureId != texture || cmd.UserCallback) continue;
            for (unsigned int i = 0; i < cmd.ElemCount; ++i) {
                // With IdxOffset 6 and i 2, entry 8 is read; if it holds 4 and VtxOffset is 100,
                // the vertex is 104.
                unsigned int index = list->IdxBuffer[static_cast<int>(cmd.IdxOffset + i)] + cmd.VtxOffset;
                grow(box, list->VtxBuffer[static_cast<int>(index)].pos);
            }
        }
    return box;
}

std::size_t Headless::vertex_count() const
{
    const ImDrawData* data = draw_data();
    return data ? static_cast<std::size_t>(data->TotalVtxCount) : 0;
}

} // namespace toolkit
