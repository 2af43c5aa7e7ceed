#pragma once
// Fonts by (family, size) on top of Dear ImGui's fixed glyph atlas.
//
// A family is a list of faces, first choice first; each (family, size) is one ImFont with the
// later faces merged in, so a glyph comes from the first face that has it. Sizes and glyphs are
// baked on demand: a size not in the atlas is served scaled from the nearest baked size for the
// frame and baked in the next rebuild; a code point that drawn text lacked is recorded (every
// ImDrawList::AddText call passes through a link-time hook, see fonts.cpp) and baked next time,
// from a face of the family or, when none has it, from a face that fontconfig finds for it on a
// worker thread. Rebuilds happen only between frames, only when something new was asked, at
// most a few times a second, and within fixed limits.
//
// ImFont pointers change with every rebuild: keep FontIds, resolve them each frame.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

namespace toolkit {

class Context;

inline constexpr std::string_view proportional = "proportional";
inline constexpr std::string_view monospace = "monospace";

// A family (a name with static storage: the constants above or a literal) and a size in points.
struct FontId {
    std::string_view family = proportional;
    float size = 14.f;
    friend bool operator==(const FontId&, const FontId&) = default;
};

struct FontFace {
    std::string name;
    // Font file bytes used in place: writable static data of the program, or `owned` (a file's
    // private mapping). Writable because the atlas takes them so; nothing writes them.
    std::span<unsigned char> data;
    std::shared_ptr<const void> owned;
    int index = 0;    // face inside a collection file
    std::string path; // the file it came from; empty when compiled in
    // `data` is a file's private mapping (a font file, or the program's own data), never written:
    // between rebuilds its pages are let go, to be read from the file again by the next one.
    bool file_backed = false;
    // Dear ImGui's own built-in face (no data), for a machine without any of our fonts.
    bool builtin = false;
};

struct FontDefinitions {
    std::vector<FontFace> faces;
    std::map<std::string, std::vector<std::string>, std::less<>> families;

    // Adds or replaces the face of that name.
    void add_face(FontFace face);
    const FontFace* face(std::string_view name) const;
    std::vector<std::string>& family(std::string_view name);

    // The toolkit's own: proportional = DejaVu Sans then Symbola; monospace = DejaVu Sans Mono,
    // DejaVu Sans, Symbola (all found through fontconfig; read from disk once per process). Dear
    // ImGui's built-in face stands in for a family none of whose faces exist on this machine.
    static FontDefinitions defaults();
    // Starts looking the defaults up on a thread of their own (fontconfig's start reads its
    // configuration and caches: tens of milliseconds), for a window to call before its own set-up;
    // `defaults` then waits for that lookup and hands out copies of its result.
    static void look_up_defaults_early();
};

// A font to draw with at a size: `font` may be baked at another size than `size`.
struct ResolvedFont {
    ImFont* font = nullptr;
    float size = 0;
};

struct DrawnText {
    std::string text;
    ImVec2 pos;
    ImU32 color = 0;
    std::string family; // empty when the font is not one of ours
    float size = 0;
    ImVec4 clip;
    const ImDrawList* list = nullptr;
    const ImFont* font = nullptr; // valid until the next rebuild
};

class Fonts {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        std::size_t max_fonts = 48;                 // baked (family, size) pairs
        std::size_t max_extra_code_points = 4096;   // per family, beyond the base set
        std::size_t max_found_faces = 16;           // faces added through fontconfig
        std::size_t max_face_bytes = 64u << 20;     // a font file larger than this is not loaded
        Clock::duration min_rebuild_interval = std::chrono::milliseconds(250);
    };

    // `wake` asks the UI loop for a frame (a font lookup finished on its worker).
    explicit Fonts(std::function<void()> wake = {});
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    // Take effect at the next rebuild.
    void set_definitions(FontDefinitions definitions);
    const FontDefinitions& definitions();
    void set_default_font(FontId font);
    FontId default_font() const { return default_; }
    // Bakes this size from the next rebuild on (start-up sizes: the text styles).
    void add_size(FontId font);
    // Bakes this size with this code point from the next rebuild on, as if text at it had lacked
    // the glyph: a symbol the first page draws only once its data came (the library's search
    // field), which would cost a rebuild of the whole atlas on screen.
    void add_glyph(FontId font, char32_t code_point);
    void set_limits(Limits limits) { limits_ = limits; }

    // In a frame. An unknown family is served as proportional.
    ResolvedFont resolve(FontId font);

    struct Prepared {
        bool rebuilt = false;                        // the atlas texture must be uploaded again
        std::optional<Clock::duration> retry_after;  // something waits for the rebuild interval
    };
    // How soon new sizes are baked: `spaced` keeps the rebuild interval between them (an
    // animated size asks for a new one every frame); `at_once` is for frames nobody sees yet,
    // before the window shows, where a rebuild delays nothing on screen.
    enum class Pace { spaced, at_once };
    // Between frames: rebuilds the atlas when something new was asked.
    Prepared prepare(ImFontAtlas& atlas, Clock::time_point now, Pace pace = Pace::spaced);
    // Something asked during the frame waits for the next prepare.
    bool wants_rebuild() const;

    // Called for every text drawn (the AddText hook); records code points the font lacks.
    void note_text(const ImFont* font, const char* begin, const char* end);
    std::optional<FontId> font_id(const ImFont* font) const;
    void set_text_log(std::vector<DrawnText>* log) { log_ = log; }
    std::vector<DrawnText>* text_log() const { return log_; }

    // State, for the frame loop, diagnostics and tests.
    std::uint64_t builds() const { return builds_; }
    std::vector<float> baked_sizes(std::string_view family) const;
    bool has_glyph(FontId font, char32_t code_point);
    // The face whose glyph a family shows for the code point (the first in its list that has it).
    std::optional<std::string> face_for(std::string_view family, char32_t code_point);
    bool face_covers(std::string_view face, char32_t code_point);
    bool uncoverable(char32_t code_point) const { return uncoverable_.contains(code_point); }
    bool lookup_running() const;
    // Waits (bounded) for a running fontconfig lookup; true when none runs any more.
    bool wait_for_lookup(std::chrono::milliseconds timeout);

    // Font pushes that keep the requested size (see FontScope).
    void push(ResolvedFont font);
    void pop();

private:
    struct Impl;
    struct BakedKey {
        std::string family;
        float size;
        auto operator<=>(const BakedKey&) const = default;
    };

    void build(ImFontAtlas& atlas);
    void absorb_missing();
    void absorb_lookup();
    void start_lookup();
    std::string family_name(std::string_view family) const;

    std::unique_ptr<Impl> impl_;
    std::function<void()> wake_;
    Limits limits_;
    std::optional<FontDefinitions> definitions_;
    FontId default_{proportional, 14.f};
    std::set<BakedKey> sizes_;         // to bake
    std::set<BakedKey> requested_;     // asked in frames since the last build
    std::map<std::string, std::set<char32_t>, std::less<>> extras_;
    std::map<std::string, std::set<char32_t>, std::less<>> missing_; // recorded in frames
    std::set<char32_t> uncoverable_;
    std::set<char32_t> looking_up_;
    std::map<char32_t, std::set<std::string>> waiting_; // code point → families that lacked it
    bool dirty_ = true;
    bool glyphs_due_ = false; // glyphs drawn text lacked wait to be baked
    std::uint64_t builds_ = 0;
    std::optional<Clock::time_point> last_build_;
    std::vector<DrawnText>* log_ = nullptr;
};

// Pushes a font for ImGui widgets at exactly the requested size, also while that size is not
// baked yet (the nearest one is scaled). Scopes nest.
class FontScope {
public:
    FontScope(const Context& ctx, FontId font);
    ~FontScope();
    FontScope(const FontScope&) = delete;
    FontScope& operator=(const FontScope&) = delete;

private:
    Fonts* fonts_;
};

} // namespace toolkit
