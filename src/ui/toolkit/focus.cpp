/*
 * Records the items submitted to Dear ImGui that carry an id, and answers focus and navigation
 * questions from those records. The wrapped ItemAdd at the end feeds record_item, which appends to
 * the building list of the current context; a hook at the end of the frame turns that list into
 * the done list. Lookups by id search building first and then done, so they work both during and
 * between frames. Questions about windows, popups and the current focus read the live ImGui
 * context instead, and focus_widget writes recorded values back into its navigation state. The map
 * of records has no lock.
 */
#include "ui/toolkit/focus.hpp"

#include <algorithm>
#include <cfloat>
#include <unordered_map>

#include <imgui.h>
#include <imgui_internal.h>

namespace toolkit {

namespace {

// A widget as recorded while drawing, with what giving it focus needs.
struct Recorded {
    WidgetRecord widget;
    ImGuiID window = 0;
    ImGuiID focus_scope = 0;
    int nav_layer = 0;
    ImRect nav_rect;
};

// One per ImGui context, allocated by records_of and deleted by shutdown_hook.
struct Records {
    std::vector<Recorded> building; // the frame being drawn
    std::vector<Recorded> done;     // the last finished frame
    std::vector<WidgetRecord> done_widgets;
};

std::unordered_map<ImGuiContext*, Records*>& all_records()
{
    static std::unordered_map<ImGuiContext*, Records*> map;
    return map;
}

void end_frame_hook(ImGuiContext* ctx, ImGuiContextHook* hook)
{
    auto* r = static_cast<Records*>(hook->UserData);
    // Swapping hands over the frame without copying and lets both vectors keep their capacity. A
    // frame that recorded nothing leaves done empty.
    r->done.swap(r->building);
    r->building.clear();
    r->done_widgets.clear();
    // A plain copy without the focus data, so that last_widgets can return a reference. Its
    // contents are replaced at the end of the next frame.
    for (const Recorded& rec : r->done) r->done_widgets.push_back(rec.widget);
}

void shutdown_hook(ImGuiContext* ctx, ImGuiContextHook* hook)
{
    auto& map = all_records();
    auto it = map.find(ctx);
    if (it == map.end()) return;
    delete it->second;
    // The entry has to go with the context: a later context allocated at the same address would
    // otherwise find a dangling pointer.
    map.erase(it);
}

// Recording passes create as true; lookups pass false, so a question about a context without
// records installs nothing. The hooks are added together with the map entry, hence once per
// context.
Records* records_of(ImGuiContext* ctx, bool create)
{
    if (!ctx) return nullptr;
    auto& map = all_records();
    auto it = map.find(ctx);
    if (it != map.end()) return it->second;
    if (!create) return nullptr;
    auto* r = new Records();
    map.emplace(ctx, r);
    ImGuiContextHook end;
    end.Type = ImGuiContextHookType_EndFramePost;
    end.Callback = end_frame_hook;
    end.UserData = r;
    // ImGui stores a copy of the hook, so a local variable is enough here.
    ImGui::AddContextHook(ctx, &end);
    ImGuiContextHook shut;
    shut.Type = ImGuiContextHookType_Shutdown;
    shut.Callback = shutdown_hook;
    ImGui::AddContextHook(ctx, &shut);
    return r;
}

// The order of the tests decides when several flags are set: a popup that also has
// NoBringToFrontOnFocus is Foreground, not Background.
LayerOrder order_of(const ImGuiWindow* root)
{
    if (root->Flags & ImGuiWindowFlags_Tooltip) return LayerOrder::Tooltip;
    if (root->Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_Modal | ImGuiWindowFlags_ChildMenu))
        return LayerOrder::Foreground;
    if (root->Flags & ImGuiWindowFlags_NoBringToFrontOnFocus) return LayerOrder::Background;
    return LayerOrder::Middle;
}

Rect to_rect(const ImRect& r) { return Rect{r.Min, r.Max}; }

// Searches backwards, so the latest submission wins when an id occurs twice in a list. The pointer
// leads into a vector and must not be kept past the next recorded item or the end of the frame.
const Recorded* find_recorded(Id id)
{
    Records* r = records_of(GImGui, false);
    if (!r) return nullptr;
    for (const auto* list : {&r->building, &r->done}) {
        auto it = std::find_if(list->rbegin(), list->rend(), [&](const Recorded& rec) { return rec.widget.id == id; });
        if (it != list->rend()) return &*it;
    }
    return nullptr;
}

bool is_root(const ImGuiWindow* w) { return !(w->Flags & ImGuiWindowFlags_ChildWindow) || !w->ParentWindow; }

} // namespace

// Called for every item the widgets of Dear ImGui (and ours) submit: the item is recorded for
// keyboard and pad navigation.
void record_item(bool shown, const ImRect& bb, ImGuiID id, ImGuiItemFlags extra_flags)
{
    if (id == 0) return;
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = g.CurrentWindow;
    if (!window) return;
    Records* r = records_of(&g, true);
    Recorded rec;
    // LastItemData was filled by the real ItemAdd just before, so this must run before another
    // item is submitted.
    const ImGuiItemFlags flags = g.LastItemData.InFlags | extra_flags;
    rec.widget.id = id;
    rec.widget.layer = window->RootWindow ? window->RootWindow->ID : window->ID;
    rec.widget.order = order_of(window->RootWindow ? window->RootWindow : window);
    rec.widget.rect = to_rect(bb);
    ImRect clipped = bb;
    clipped.ClipWithFull(window->ClipRect);
    // An item spanning x 10 to 50 in a clip range of 0 to 30 keeps 10 to 30. One spanning 40 to 60
    // is clamped to 30 to 30, has no width, and becomes an empty rectangle at its own top left
    // corner.
    if (!shown || clipped.Min.x >= clipped.Max.x || clipped.Min.y >= clipped.Max.y) clipped = ImRect(bb.Min, bb.Min);
    rec.widget.visible = to_rect(clipped);
    // A child window adds itself to its parent as one item covering its whole area, so keyboard
    // navigation can enter it; nothing there answers a click, so it is no place for pad focus.
    rec.widget.clickable = !g.WithinEndChild;
    rec.widget.focusable = !(flags & ImGuiItemFlags_NoNav);
    rec.widget.enabled = !(flags & ImGuiItemFlags_Disabled);
    rec.widget.role = (flags & ImGuiItemFlags_Inputable) ? Role::TextField : Role::Other;
    // The window that directly holds the item, which may be a child, whereas layer is its root.
    // Focusing and the search for a scroll area start from this one.
    rec.window = window->ID;
    rec.focus_scope = g.CurrentFocusScopeId;
    rec.nav_layer = static_cast<int>(window->DC.NavLayerCurrent);
    rec.nav_rect = g.LastItemData.NavRect;
    r->building.push_back(rec);
}

const std::vector<WidgetRecord>& last_widgets()
{
    static const std::vector<WidgetRecord> none;
    Records* r = records_of(GImGui, false);
    return r ? r->done_widgets : none;
}

std::optional<WidgetRecord> widget_now(Id id)
{
    const Recorded* rec = find_recorded(id);
    if (!rec) return std::nullopt;
    return rec->widget;
}

// Works on the newest record and must directly follow the slider's submission. If the last item
// has another id, or none, nothing is marked.
void mark_slider()
{
    Records* r = records_of(GImGui, false);
    if (!r || r->building.empty() || r->building.back().widget.id != GImGui->LastItemData.ID) return;
    r->building.back().widget.role = Role::Slider;
}

std::optional<LayerInfo> layer_info(Id layer)
{
    ImGuiWindow* w = ImGui::FindWindowByID(layer);
    if (!w) return std::nullopt;
    LayerInfo info;
    info.order = order_of(w);
    info.visible = w->Active && !w->Hidden;
    return info;
}

std::optional<Id> top_layer_at(Point p)
{
    ImGuiContext& g = *GImGui;
    // ImGui keeps its windows back to front, so the walk starts at the end. Windows without mouse
    // input are passed over and the one beneath is reported.
    for (int i = g.Windows.Size - 1; i >= 0; --i) {
        const ImGuiWindow* w = g.Windows[i];
        if (!w->Active || w->Hidden || !is_root(w) || (w->Flags & ImGuiWindowFlags_NoMouseInputs)) continue;
        if (w->Rect().Contains(ImVec2(p.x, p.y))) return w->ID;
    }
    return std::nullopt;
}

std::optional<Id> top_foreground_layer()
{
    ImGuiContext& g = *GImGui;
    for (int i = g.Windows.Size - 1; i >= 0; --i) {
        const ImGuiWindow* w = g.Windows[i];
        if (w->Active && !w->Hidden && is_root(w) && order_of(w) == LayerOrder::Foreground) return w->ID;
    }
    return std::nullopt;
}

std::optional<Id> focused_widget()
{
    // Dear ImGui keeps the last clicked widget as its navigation id without showing it; only a
    // shown navigation cursor is keyboard focus.
    ImGuiContext& g = *GImGui;
    if (g.NavId == 0 || g.NavDisableHighlight) return std::nullopt;
    return g.NavId;
}

bool focus_widget(Id id)
{
    const Recorded* rec = find_recorded(id);
    if (!rec) return false;
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = ImGui::FindWindowByID(rec->window);
    if (!window) return false;
    // Copied because rec points into the record lists, and the values are needed after the call to
    // FocusWindow.
    const Recorded copy = *rec;
    // FocusWindow chooses a navigation id of its own for the window, so the fields below must be
    // set after it.
    if (g.NavWindow != window) ImGui::FocusWindow(window);
    g.NavId = id;
    g.NavLayer = static_cast<ImGuiNavLayer>(copy.nav_layer);
    g.NavFocusScopeId = copy.focus_scope;
    window->NavLastIds[copy.nav_layer] = id;
    // Kept relative to the window's content, so the remembered place stays right when the window
    // moves or scrolls.
    window->NavRectRel[copy.nav_layer] = ImGui::WindowRectAbsToRel(window, copy.nav_rect);
    // Shown as keyboard focus: the highlight is on and hovering with the pointer does not move it.
    g.NavDisableHighlight = false;
    g.NavDisableMouseHover = true;
    return true;
}

bool text_field_focused()
{
    ImGuiContext& g = *GImGui;
    // The text state keeps its id after editing ends, so it counts only while that id is also the
    // active one.
    return g.ActiveId != 0 && g.InputTextState.ID == g.ActiveId;
}

bool popup_open()
{
    ImGuiContext& g = *GImGui;
    for (const ImGuiPopupData& popup : g.OpenPopupStack)
        if (popup.Window && !(popup.Window->Flags & ImGuiWindowFlags_Modal)) return true;
    return false;
}

bool modal_open() { return ImGui::GetTopMostPopupModal() != nullptr; }

std::optional<ScrollArea> scroll_area_of(Id widget)
{
    const Recorded* rec = find_recorded(widget);
    if (!rec) return std::nullopt;
    ImGuiWindow* w = ImGui::FindWindowByID(rec->window);
    // Climbs from the widget's own window and tests the root too before stopping, so the innermost
    // scrolling window wins. A scroll range of 0.5 is ignored, one of 40 counts. The step limit
    // bounds the climb.
    for (int step = 0; w && step < 64; ++step, w = w->ParentWindow) {
        const bool x = w->ScrollMax.x > 1.0f, y = w->ScrollMax.y > 1.0f;
        if (x || y) return ScrollArea{to_rect(w->InnerClipRect), x, y};
        if (is_root(w)) break;
    }
    return std::nullopt;
}

Rect screen_rect()
{
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    return Rect{ImVec2(0, 0), size};
}

} // namespace toolkit

extern "C" {
bool __real__ZN5ImGui7ItemAddERK6ImRectjPS1_i(const ImRect& bb, ImGuiID id, const ImRect* nav_bb, ImGuiItemFlags extra);

// The linker's wrap option sends calls to ImGui::ItemAdd here and binds the __real_ name to the
// library's function. The mangled name encodes the parameter types, so a change of that signature
// changes both symbols.
bool __wrap__ZN5ImGui7ItemAddERK6ImRectjPS1_i(const ImRect& bb, ImGuiID id, const ImRect* nav_bb, ImGuiItemFlags extra)
{
    // The real call comes first because record_item reads the flags and navigation rectangle it
    // leaves in LastItemData.
    const bool shown = __real__ZN5ImGui7ItemAddERK6ImRectjPS1_i(bb, id, nav_bb, extra);
    toolkit::record_item(shown, bb, id, extra);
    return shown;
}
}
