/*
 * Turns Markdown text into blocks of styled spans. parse evens out line ends and removes comments,
 * then BlockParser sorts the lines into code, headings, bullets and paragraphs. The text of the
 * last three goes through spans, where InlineParser cuts it into spans and finish joins and trims
 * them. ParseCache keeps recent results, so an unchanged text is not parsed again while it stays
 * in the cache.
 */
#include "markdown/markdown.hpp"

// [SECTION] index
//   characters   the text as code points with their byte offsets
//   inline       parse_inline and its rules, entities, the finishing steps
//   blocks       comments, lines, fences, headings, bullets, paragraphs
//   cache        parsed texts kept with the text they came from

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>


#include "util/text.hpp"

namespace markdown {

// ---- characters ---------------------------------------------------------------------------

namespace {

// A text split into code points. Positions are character positions; a range of them is copied
// out as the original bytes, so invalid bytes pass through untouched.
class Chars {
public:
    // Keeps only a view of the text, so the caller's bytes must outlive this object and the slices
    // taken from it.
    explicit Chars(std::string_view text) : text_(text)
    {
        std::size_t pos = 0;
        while (pos < text.size()) {
            offsets_.push_back(pos);
            points_.push_back(util::decode_utf8(text, pos));
        }
        // One offset more than there are characters, so a slice may end at size() without a
        // special case.
        offsets_.push_back(text.size());
    }

    std::size_t size() const { return points_.size(); }
    char32_t operator[](std::size_t i) const { return points_[i]; }
    std::string_view slice(std::size_t begin, std::size_t end) const
    {
        return text_.substr(offsets_[begin], offsets_[end] - offsets_[begin]);
    }

private:
    std::string_view text_;
    std::vector<std::size_t> offsets_;
    std::vector<char32_t> points_;
};

bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

bool is_ascii_punctuation(char32_t c)
{
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

bool is_space(char32_t c) { return util::is_whitespace(c); }

// Whether the characters at `at` are exactly `ascii`.
bool continues_with(const Chars& chars, std::size_t at, std::size_t end, std::string_view ascii)
{
    // The subtraction is unsigned, so `at` must not lie beyond `end`.
    if (end - at < ascii.size()) return false;
    for (std::size_t k = 0; k < ascii.size(); ++k)
        if (chars[at + k] != static_cast<unsigned char>(ascii[k])) return false;
    return true;
}

// Builds the result in one pass and does not search the inserted text again. `from` must not be
// empty, or `done` would stop moving forward and the loop would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to)
{
    std::size_t pos = text.find(from);
    if (pos == std::string::npos) return;
    std::string out;
    std::size_t done = 0;
    for (; pos != std::string::npos; pos = text.find(from, done)) {
        out.append(text, done, pos - done);
        out += to;
        done = pos + from.size();
    }
    out.append(text, done);
    text = std::move(out);
}

// Six passes in this order: "&amp;" last, so "&amp;lt;" shows as "&lt;".
std::string replace_entities(std::string text)
{
    replace_all(text, "&lt;", "<");
    replace_all(text, "&gt;", ">");
    replace_all(text, "&quot;", "\"");
    replace_all(text, "&#39;", "'");
    replace_all(text, "&nbsp;", " ");
    replace_all(text, "&amp;", "&");
    return text;
}

} // namespace

// The scheme must be in lower case, and whitespace anywhere rejects the text. Nothing else about
// the address is checked.
bool is_link_url(std::string_view text)
{
    if (!text.starts_with("http://") && !text.starts_with("https://") && !text.starts_with("mailto:")) return false;
    std::size_t pos = 0;
    while (pos < text.size())
        if (is_space(util::decode_utf8(text, pos))) return false;
    return true;
}

std::string plain_text(const std::vector<Span>& spans)
{
    std::string out;
    for (const auto& span : spans) out += span.text;
    return out;
}

// ---- inline -------------------------------------------------------------------------------

namespace {

// Walks a range of characters and appends spans in reading order. Ordinary characters gather in
// the call's buffer; a rule that fits flushes that buffer before it emits or recurses, so earlier
// text comes out first. A rule that does not fit returns nullopt without touching the buffer or
// the output, which lets step try the next one.
class InlineParser {
public:
    InlineParser(const Chars& chars, std::vector<Span>& out) : chars_(chars), out_(out) {}

    // One call of the inline rules over [begin, end). `in_link_text` keeps "[" ordinary inside a
    // link's text also when its target was dropped.
    void run(std::size_t begin, std::size_t end, Style style, const std::optional<std::string>& link,
             bool in_link_text)
    {
        // The link is held by reference, so the caller's optional must live until this run
        // returns; nested runs pass the same one on.
        Call call{begin, end, style, link, in_link_text, {}};
        std::size_t i = begin;
        while (i < end) i = step(call, i);
        flush(call);
    }

private:
    struct Call {
        std::size_t begin;
        std::size_t end;
        Style style;
        const std::optional<std::string>& link;
        bool in_link_text;
        std::string buffer;
    };

    void flush(Call& call)
    {
        if (call.buffer.empty()) return;
        // Entities are replaced only now, after the markup was recognised, so "&lt;b&gt;" shows as
        // "<b>" instead of being dropped as a tag. Code spans and bare addresses skip this and
        // keep their entities as written.
        emit(replace_entities(std::move(call.buffer)), call.style, call.link);
        // A moved-from string has no promised content, so it is emptied before it is used again.
        call.buffer.clear();
    }

    void emit(std::string text, Style style, const std::optional<std::string>& link)
    {
        out_.push_back(Span{std::move(text), link, style.bold, style.italic, style.code});
    }

    std::optional<char32_t> previous(const Call& call, std::size_t i) const
    {
        // Looks no further back than this call's range, so the first character inside a bold or
        // link text counts as having nothing before it.
        if (i == call.begin) return std::nullopt;
        return chars_[i - 1];
    }

    std::optional<std::size_t> find(char32_t c, std::size_t from, std::size_t end) const
    {
        for (std::size_t k = from; k < end; ++k)
            if (chars_[k] == c) return k;
        return std::nullopt;
    }

    // Applies the first rule that fits at i and returns where to go on.
    std::size_t step(Call& call, std::size_t i)
    {
        // The order matters: bold is tried before italic, so a double mark is not taken for a
        // single one. A character no rule claims is copied as its original bytes, so each step
        // moves at least one character on.
        const char32_t c = chars_[i];
        std::optional<std::size_t> next;
        if (c == '<') next = angle(call, i);
        else if (c == '`') next = code_span(call, i);
        else if (c == '\\') next = escape(call, i);
        if (!next && (c == '*' || c == '_')) {
            next = bold(call, i);
            if (!next) next = italic(call, i);
        }
        // Links do not nest: once inside a link's text, "[" is an ordinary character, even if the
        // outer target was rejected.
        if (!next && c == '[' && !call.link && !call.in_link_text) next = link(call, i);
        if (!next && (c == 'h') && !call.link) next = bare_address(call, i);
        if (next) return *next;
        call.buffer += chars_.slice(i, i + 1);
        return i + 1;
    }

    std::optional<std::size_t> angle(Call& call, std::size_t i)
    {
        auto close = find('>', i + 1, call.end);
        if (!close) return std::nullopt;
        const std::size_t from = i + 1, to = *close;
        std::string_view inside = chars_.slice(from, to);
        // Inside a link's text an address in angle brackets is not made a link of its own. It then
        // fails the tag test below, because ":" follows the name, and stays as text.
        if (!call.link && is_link_url(inside)) {
            flush(call);
            emit(std::string(inside), call.style, std::string(inside));
            return to + 1;
        }
        std::size_t k = from;
        while (k < to && (chars_[k] == '/' || chars_[k] == '!')) ++k;
        if (k == to || !is_ascii_letter(chars_[k])) return std::nullopt;
        const std::size_t name_begin = k;
        while (k < to && (is_ascii_letter(chars_[k]) || is_ascii_digit(chars_[k]) || chars_[k] == '-')) ++k;
        // The tag name must end at the bracket, a space or a slash; otherwise this is ordinary
        // text, as in "<a.b>".
        if (k < to && !is_space(chars_[k]) && chars_[k] != '/') return std::nullopt;
        static constexpr std::array<std::string_view, 16> spacing = {
            "p", "br", "li", "ul", "ol", "tr", "td", "th", "h1", "h2", "h3", "h4", "hr", "div", "summary", "details"};
        const std::string name = util::ascii_lower(chars_.slice(name_begin, k));
        // Tags that part text leave one blank so words do not run together: "a<br>b" gives "a b",
        // while "a<b>b" gives "ab". After a flush the buffer is empty, so a blank is added then
        // too.
        if (std::find(spacing.begin(), spacing.end(), name) != spacing.end() &&
            (call.buffer.empty() || call.buffer.back() != ' '))
            call.buffer += ' ';
        return to + 1;
    }

    std::optional<std::size_t> code_span(Call& call, std::size_t i)
    {
        // The content is taken as it stands, with no escapes, emphasis or entities. Two backticks
        // in a row give an empty span, which finish removes.
        auto close = find('`', i + 1, call.end);
        if (!close) return std::nullopt;
        flush(call);
        Style style = call.style;
        style.code = true;
        emit(std::string(chars_.slice(i + 1, *close)), style, call.link);
        return *close + 1;
    }

    std::optional<std::size_t> escape(Call& call, std::size_t i)
    {
        // Only ASCII punctuation can be escaped; before a letter the backslash stays visible. The
        // escaped character goes straight into the buffer, so "\*" cannot open emphasis.
        if (i + 1 >= call.end || !is_ascii_punctuation(chars_[i + 1])) return std::nullopt;
        call.buffer += chars_.slice(i + 1, i + 2);
        return i + 2;
    }

    std::optional<std::size_t> bold(Call& call, std::size_t i)
    {
        const char32_t d = chars_[i];
        if (i + 1 >= call.end || chars_[i + 1] != d) return std::nullopt;
        // Underscores inside a word, as in "a__b__", are not markup; asterisks have no such limit.
        if (d == '_') {
            auto prev = previous(call, i);
            if (prev && util::is_alphanumeric(*prev)) return std::nullopt;
        }
        std::optional<std::size_t> closer;
        for (std::size_t k = i + 2; k + 1 < call.end; ++k)
            if (chars_[k] == d && chars_[k + 1] == d) {
                closer = k;
                break;
            }
        // Nothing between the marks, as in "****", is not bold; the marks end up as text.
        if (!closer || *closer == i + 2) return std::nullopt;
        // In a longer run of marks the last two close the bold. In "**a *b***" the first pair is
        // at 6, but close moves to 7, so the inner text is "a *b*" and keeps its own closing mark.
        std::size_t close = *closer;
        while (close + 2 < call.end && chars_[close + 2] == d) ++close;
        flush(call);
        Style inner = call.style;
        inner.bold = true;
        run(i + 2, close, inner, call.link, call.in_link_text);
        return close + 2;
    }

    std::optional<std::size_t> italic(Call& call, std::size_t i)
    {
        const char32_t d = chars_[i];
        if (i + 1 >= call.end) return std::nullopt;
        const char32_t after = chars_[i + 1];
        // An opening mark must touch its text, so "2 * 3" is left alone.
        if (is_space(after) || after == d) return std::nullopt;
        if (d == '_') {
            auto prev = previous(call, i);
            if (prev && util::is_alphanumeric(*prev)) return std::nullopt;
        }
        for (std::size_t k = i + 1; k < call.end; ++k) {
            // A mark after a space cannot close, and the check below passes over an underscore
            // followed by a letter or digit. In "_a_b_" the mark at 2 is skipped and the one at 4
            // closes, giving an italic "a_b".
            if (chars_[k] != d || is_space(chars_[k - 1])) continue;
            if (k + 1 < call.end) {
                const char32_t follow = chars_[k + 1];
                if (d == '*' ? follow == '*' : util::is_alphanumeric(follow)) continue;
            }
            flush(call);
            Style inner = call.style;
            inner.italic = true;
            run(i + 1, k, inner, call.link, call.in_link_text);
            return k + 1;
        }
        return std::nullopt;
    }

    std::optional<std::size_t> link(Call& call, std::size_t i)
    {
        // Counts nested brackets, so the text of "[a [b] c](...)" runs to the last "]" and not to
        // the one after "b".
        std::size_t depth = 1, k = i + 1;
        for (; k < call.end; ++k) {
            if (chars_[k] == '[') ++depth;
            else if (chars_[k] == ']' && --depth == 0) break;
        }
        if (k >= call.end) return std::nullopt;
        const std::size_t close_text = k;
        if (close_text + 1 >= call.end || chars_[close_text + 1] != '(') return std::nullopt;
        auto close_target = find(')', close_text + 2, call.end);
        if (!close_target) return std::nullopt;
        // Only the first word between the parentheses is the target; a title after it is ignored.
        std::size_t word = close_text + 2;
        while (word < *close_target && is_space(chars_[word])) ++word;
        std::size_t word_end = word;
        while (word_end < *close_target && !is_space(chars_[word_end])) ++word_end;
        // A target that is_link_url rejects stays unset, and the text is then shown without a link
        // instead of being lost.
        std::optional<std::string> target;
        if (word < word_end) {
            std::string_view candidate = chars_.slice(word, word_end);
            if (is_link_url(candidate)) target = std::string(candidate);
        }
        flush(call);
        run(i + 1, close_text, call.style, target, true);
        return *close_target + 1;
    }

    std::optional<std::size_t> bare_address(Call& call, std::size_t i)
    {
        if (!continues_with(chars_, i, call.end, "https://") && !continues_with(chars_, i, call.end, "http://"))
            return std::nullopt;
        // An address glued to a letter or digit before it is not picked out.
        auto prev = previous(call, i);
        if (prev && util::is_alphanumeric(*prev)) return std::nullopt;
        std::size_t end = i;
        while (end < call.end && !is_space(chars_[end])) ++end;
        // Closing punctuation belongs to the sentence, not the address. It is not consumed, so run
        // carries on with it as ordinary text. The slash that ends the scheme is not in this set,
        // so `end` stays beyond i.
        static constexpr std::u32string_view trailing = U"?!),.:;";
        while (end > i && trailing.find(chars_[end - 1]) != std::u32string_view::npos) --end;
        flush(call);
        std::string address(chars_.slice(i, end));
        emit(address, call.style, address);
        return end;
    }

    const Chars& chars_;
    std::vector<Span>& out_;
};

// Joins neighbours of equal style and link, then trims the outer ends of the whole list. Empty
// spans are erased last, since trimming can empty a span that held only blanks.
void finish(std::vector<Span>& list)
{
    std::vector<Span> joined;
    for (auto& span : list) {
        if (!joined.empty()) {
            Span& last = joined.back();
            if (last.bold == span.bold && last.italic == span.italic && last.code == span.code &&
                last.link == span.link) {
                last.text += span.text;
                continue;
            }
        }
        joined.push_back(std::move(span));
    }
    if (!joined.empty()) {
        // A new string is built before the assignment, because the trimmed text may still point
        // into the one being replaced.
        joined.front().text = std::string(util::trim_start(joined.front().text));
        joined.back().text = std::string(util::trim_end(joined.back().text));
    }
    std::erase_if(joined, [](const Span& span) { return span.text.empty(); });
    list = std::move(joined);
}

} // namespace

void parse_inline(std::string_view text, Style style, const std::optional<std::string>& link, std::vector<Span>& out)
{
    Chars chars(text);
    // Appends to `out` and leaves neighbours unjoined and ends untrimmed; spans adds that
    // finishing step.
    InlineParser(chars, out).run(0, chars.size(), style, link, false);
}

std::vector<Span> spans(std::string_view text)
{
    std::vector<Span> out;
    parse_inline(text, Style{}, std::nullopt, out);
    finish(out);
    return out;
}

// ---- blocks -------------------------------------------------------------------------------

namespace {

// Everything from "<!--" through the end of the next "-->" goes, the search for "-->" starting
// at the "<!--" itself ("<!-->" is a whole comment); an unclosed comment takes the rest.
std::string remove_comments(std::string text)
{
    std::size_t pos = 0;
    while ((pos = text.find("<!--", pos)) != std::string::npos) {
        std::size_t close = text.find("-->", pos);
        if (close == std::string::npos) {
            text.erase(pos);
            break;
        }
        // `pos` stays put, since the text after the comment has moved up to it. For "<!-->" the
        // close is found at 2, so 2 + 3 = 5 characters go.
        text.erase(pos, close + 3 - pos);
    }
    return text;
}

// Spaces between the marks do not count, so "- - -" compacts to "---" and passes, while mixed
// marks such as "-*-" do not.
bool is_thematic_break(std::string_view t)
{
    std::string compact;
    std::size_t pos = 0;
    while (pos < t.size()) {
        std::size_t start = pos;
        if (!is_space(util::decode_utf8(t, pos))) compact += t.substr(start, pos - start);
    }
    if (compact.size() < 3) return false;
    for (char mark : {'-', '*', '_'})
        if (compact.find_first_not_of(mark) == std::string::npos) return true;
    return false;
}

// A line-by-line machine with two pieces of state: `fence_` is set while inside a code fence, and
// `pending_` holds the one paragraph or bullet that later lines may still extend. Opening a fence
// flushes `pending_`, so the two are not set together. run hands its blocks over by moving them,
// so each parser serves one text.
class BlockParser {
public:
    std::vector<Block> run(std::string_view text)
    {
        for (std::string_view line : util::split_lines(text)) {
            if (fence_) fenced_line(line);
            else plain_line(line);
        }
        // A fence left open at the end of the text still yields its code, unless nothing was
        // gathered.
        if (fence_ && !fence_->empty()) blocks_.emplace_back(std::in_place_type<Code>, std::move(*fence_));
        flush();
        return std::move(blocks_);
    }

private:
    struct Pending {
        bool bullet = false;
        bool nested = false;
        std::string text;
    };

    void flush()
    {
        if (!pending_) return;
        auto list = spans(pending_->text);
        // Text that the inline rules reduce to nothing, such as a lone tag, makes no block.
        if (!list.empty()) {
            if (pending_->bullet) blocks_.emplace_back(std::in_place_type<Bullet>, pending_->nested, std::move(list));
            else blocks_.emplace_back(std::in_place_type<Paragraph>, std::move(list));
        }
        pending_.reset();
    }

    void fenced_line(std::string_view line)
    {
        // Whatever follows the three backticks on the closing line is dropped. A closed fence
        // makes a block even when it is empty.
        if (util::trim_start(line).starts_with("```")) {
            blocks_.emplace_back(std::in_place_type<Code>, std::move(*fence_));
            fence_.reset();
            return;
        }
        // The line break goes before each line once there is content, so empty lines at the very
        // start of a fence disappear.
        if (!fence_->empty()) *fence_ += '\n';
        *fence_ += line;
    }

    void plain_line(std::string_view line)
    {
        const std::string_view t = util::trim(line);
        // Tested before the bullets, because "* * *" would otherwise start one.
        if (t.empty() || is_thematic_break(t)) {
            flush();
            return;
        }
        if (t.starts_with("```")) {
            flush();
            // The rest of the opening line, such as a language name, is not kept.
            fence_.emplace();
            return;
        }
        if (heading(t)) return;
        if (t.starts_with("- ") || t.starts_with("* ") || t.starts_with("+ ")) {
            flush();
            // Two or more leading bytes of whitespace, or a leading tab, make the bullet nested: "
            // - a" has an indent of 2.
            const std::size_t indent = line.size() - util::trim_start(line).size();
            pending_ = Pending{true, indent >= 2 || line.starts_with('\t'), std::string(util::trim_start(t.substr(2)))};
            return;
        }
        // A plain line continues an open bullet as well as a paragraph, whatever its indent, and
        // is joined with one blank. A blank line, a break, a fence, a heading or a new bullet ends
        // it.
        if (pending_) {
            pending_->text += ' ';
            pending_->text += t;
        } else {
            pending_ = Pending{false, false, std::string(t)};
        }
    }

    bool heading(std::string_view t)
    {
        std::size_t hashes = 0;
        while (hashes < t.size() && t[hashes] == '#') ++hashes;
        if (hashes == 0 || hashes > 6) return false;
        // The marks need a space or the end of the line after them, so "#tag" stays paragraph
        // text. These early returns come before flush, so a refused line can still join the
        // pending text.
        if (hashes < t.size() && t[hashes] != ' ') return false;
        // Closing marks are cut off too: "## Title ##" leaves "Title ##", then "Title ", then
        // "Title".
        std::string_view rest = util::trim(t.substr(hashes));
        while (!rest.empty() && rest.back() == '#') rest.remove_suffix(1);
        rest = util::trim_end(rest);
        flush();
        auto list = spans(rest);
        // Levels stop at 3, so five marks also give 3. A heading without text makes no block, yet
        // it has already ended the pending one.
        if (!list.empty())
            blocks_.emplace_back(std::in_place_type<Heading>, static_cast<std::uint8_t>(std::min<std::size_t>(hashes, 3)),
                                 std::move(list));
        return true;
    }

    std::vector<Block> blocks_;
    std::optional<Pending> pending_;
    std::optional<std::string> fence_; // the code buffer while inside a fence
};

} // namespace

std::vector<Block> parse(std::string_view text)
{
    std::string normal;
    normal.reserve(text.size());
    // Only a "\r" directly before "\n" is dropped; a lone one is kept.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] != '\r' || i + 1 >= text.size() || text[i + 1] != '\n') normal += text[i];
    // Done before the text is split into lines, so a comment may span several lines, and one
    // inside a code fence goes too.
    normal = remove_comments(std::move(normal));
    return BlockParser().run(normal);
}

// ---- cache --------------------------------------------------------------------------------

ParseCache::ParseCache(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {}

// Entries are ordered by last use, newest first. The shared pointer keeps a caller's blocks alive
// after their entry has been dropped.
std::shared_ptr<const std::vector<Block>> ParseCache::blocks(std::string_view text)
{
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.text == text; });
    if (it != entries_.end()) {
        // Moves the hit to the front and shifts the entries before it back by one, keeping their
        // order.
        std::rotate(entries_.begin(), it, it + 1);
        return entries_.front().blocks;
    }
    ++parses_;
    auto parsed = std::make_shared<const std::vector<Block>>(parse(text));
    // The last entry is the one unused for longest. With capacity 2, asking for a, b, a, c drops
    // b. The capacity is at least 1, so there is an entry to remove here.
    if (entries_.size() >= capacity_) entries_.pop_back();
    entries_.insert(entries_.begin(), Entry{std::string(text), parsed});
    return parsed;
}

} // namespace markdown
