#pragma once
// The small markdown subset of release notes, what's-new texts and dev-log posts.
//
// markdown::parse turns a whole text into a flat list of blocks (headings, paragraphs, bullet
// items, code); the text of each is split into styled runs. It never fails: whatever it does not
// recognise stays literal text. It is a pure function of its input and keeps no state between
// calls; a long text takes far longer than a frame, so pages that draw a text on every frame
// parse it once through a ParseCache.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace markdown {

// One styled run of text. `text` is never empty in a finished list; entities are replaced.
struct Span {
    std::string text;
    std::optional<std::string> link; // the target when the run is (part of) a link
    bool bold = false;
    bool italic = false;
    bool code = false;
    bool operator==(const Span&) const = default;
};

// The flags handed down while nested inline constructs are parsed.
struct Style {
    bool bold = false;
    bool italic = false;
    bool code = false;
    bool operator==(const Style&) const = default;
};

struct Heading {
    std::uint8_t level = 1; // 1, 2 or 3 (three to six "#" all give 3)
    std::vector<Span> spans;
    bool operator==(const Heading&) const = default;
};
struct Paragraph {
    std::vector<Span> spans;
    bool operator==(const Paragraph&) const = default;
};
struct Bullet {
    bool nested = false; // one level of nesting, no deeper
    std::vector<Span> spans;
    bool operator==(const Bullet&) const = default;
};
struct Code {
    std::string text; // the fenced lines unchanged, joined with "\n"
    bool operator==(const Code&) const = default;
};

using Block = std::variant<Heading, Paragraph, Bullet, Code>;

// Every block of a text, in text order. Headings, paragraphs and bullets have at least one span.
std::vector<Block> parse(std::string_view text);

// The finished spans of one paragraph, bullet item or heading text: parse_inline with no style
// and no link, then neighbours with equal flags and link joined, the ends trimmed and empty spans
// removed.
std::vector<Span> spans(std::string_view text);

// Appends the spans of `text` to `out`, each carrying at least the flags of `style` and `link`.
// Unfinished: neighbours are not joined and nothing is trimmed.
void parse_inline(std::string_view text, Style style, const std::optional<std::string>& link, std::vector<Span>& out);

// The parsed blocks of the texts seen last, each kept with the text it came from: a text is
// parsed the first time it is asked for and answered from the cache while it stays unchanged.
// The `capacity` texts asked for most recently stay. Not thread-safe; copies share the blocks.
class ParseCache {
public:
    explicit ParseCache(std::size_t capacity = 8);
    // The blocks of `text`; they stay valid while the pointer is held, also once dropped here.
    std::shared_ptr<const std::vector<Block>> blocks(std::string_view text);
    // How many texts were parsed so far.
    std::size_t parses() const { return parses_; }

private:
    struct Entry {
        std::string text;
        std::shared_ptr<const std::vector<Block>> blocks;
    };
    std::size_t capacity_;
    std::vector<Entry> entries_; // the most recently asked first
    std::size_t parses_ = 0;
};

// Whether a text may be a link target: "http://", "https://" or "mailto:" and no white space.
bool is_link_url(std::string_view text);

// The spans' texts joined without styles (for plain-text summaries and tests).
std::string plain_text(const std::vector<Span>& spans);

} // namespace markdown
