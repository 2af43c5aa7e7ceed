// Font files on this machine, found through fontconfig and read once per process.

#include "ui/toolkit/font_files.hpp"

#include <filesystem>
#include <map>
#include <mutex>

#include <fontconfig/fontconfig.h>

#include "util/fs.hpp"

namespace toolkit::detail {

namespace {

void fontconfig_init()
{
    static std::once_flag once;
    // Threads that arrive together wait here until the one initialisation has finished.
    std::call_once(once, [] { FcInit(); });
}

// Returns the first value of the property, or an empty string when there is none. Fontconfig's
// pointer belongs to the pattern, so the text is copied and outlives it.
std::string pattern_string(FcPattern* pattern, const char* object)
{
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || !value) return {};
    return reinterpret_cast<const char*>(value);
}

// A font can list several family names, for instance in different languages. The loop tries them
// by index, ignoring case, and ends when fontconfig has no value at the next index.
bool same_family(FcPattern* pattern, std::string_view family)
{
    for (int i = 0;; ++i) {
        FcChar8* value = nullptr;
        if (FcPatternGetString(pattern, FC_FAMILY, i, &value) != FcResultMatch) return false;
        if (FcStrCmpIgnoreCase(value, reinterpret_cast<const FcChar8*>(std::string(family).c_str())) == 0) return true;
    }
}

} // namespace

// The regular face of a family installed on this machine (not a substitute).
std::optional<FoundFile> find_family(std::string_view family)
{
    fontconfig_init();
    std::string name(family);
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddInteger(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // FcFontMatch expects both substitutions to have been applied to the pattern beforehand.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::optional<FoundFile> found;
    // Fontconfig answers with the nearest font even when the family is not installed, so the match
    // counts only if it really bears the requested name.
    if (match && same_family(match, family)) {
        int index = 0;
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        if (auto path = pattern_string(match, FC_FILE); !path.empty()) found = FoundFile{path, index};
    }
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return found;
}

// A scalable face that has a glyph for the code point, sans-serif faces first.
std::optional<FoundFile> find_covering(char32_t code_point)
{
    fontconfig_init();
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, code_point);
    // The pattern holds its own reference to the set, which is why wanted is still destroyed
    // separately below.
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // Sorted by closeness to the pattern; the FcTrue trims fonts that add no characters beyond
    // those before them.
    FcFontSet* sorted = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
    std::optional<FoundFile> found;
    for (int i = 0; sorted && i < sorted->nfont && !found; ++i) {
        FcPattern* font = sorted->fonts[i];
        FcCharSet* has = nullptr;
        FcBool scalable = FcFalse;
        // The sorted list also holds fonts without the character, so coverage is checked font by
        // font and the first that passes wins.
        if (FcPatternGetCharSet(font, FC_CHARSET, 0, &has) != FcResultMatch || !FcCharSetHasChar(has, code_point))
            continue;
        // Rejects a font that says it is not scalable; one that lacks the property is accepted.
        if (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable) continue;
        int index = 0;
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        if (auto path = pattern_string(font, FC_FILE); !path.empty()) found = FoundFile{path, index};
    }
    if (sorted) FcFontSetDestroy(sorted);
    FcCharSetDestroy(wanted);
    FcPatternDestroy(pattern);
    return found;
}

// Font files are mapped once per process: every context and every rebuild shares the bytes, and
// only the pages a face's tables and glyphs need are ever read.
std::optional<util::MappedFile> read_font_file(const std::string& path, std::size_t max_bytes)
{
    static std::mutex mutex;
    static std::map<std::string, util::MappedFile> cache;
    {
        std::lock_guard lock(mutex);
        if (auto it = cache.find(path); it != cache.end()) return it->second;
    }
    // Mapping happens outside the lock, so disk work does not hold up callers whose file is
    // already cached. A failure is not remembered, and a later call tries again.
    auto mapped = util::map_file(path, max_bytes);
    if (!mapped || mapped->size == 0) return std::nullopt;
    std::lock_guard lock(mutex);
    // Two threads may have mapped the same path at once. try_emplace keeps the entry stored first,
    // and both callers receive that one.
    return cache.try_emplace(path, std::move(*mapped)).first->second;
}

// Here name is the caller's label for the face, while family is what gets looked up. A family that
// is not installed or a file that cannot be read gives nothing.
std::optional<FontFace> system_face(std::string name, std::string_view family)
{
    auto file = find_family(family);
    if (!file) return std::nullopt;
    auto bytes = read_font_file(file->path, Fonts::Limits{}.max_face_bytes);
    if (!bytes) return std::nullopt;
    FontFace face;
    face.name = std::move(name);
    face.owned = bytes->data;
    // The span owns nothing: it views the bytes that owned keeps alive, so the two must stay
    // together.
    face.data = std::span<unsigned char>(bytes->data.get(), bytes->size);
    face.index = file->index;
    face.path = file->path;
    face.file_backed = true;
    return face;
}

} // namespace toolkit::detail
