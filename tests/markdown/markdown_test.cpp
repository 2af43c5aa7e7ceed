/*
 * Feeds short Markdown texts to the parser and compares what comes back with expected text. The
 * table tests all take one path: a text is parsed into blocks, the blocks are flattened to a
 * single string, and that string is compared, so one row pins block kinds, span borders, styles
 * and links together. Further tests call the span functions directly, to tell raw parsing from the
 * final joining and trimming, or give the parser invalid bytes and deep nesting. The cache test
 * counts parses and compares the returned handles. No test depends on another.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "markdown/markdown.hpp"

namespace {

// One line per block: "H2 ", "P ", "B ", "B> " (nested) or "C " and then the spans, each as
// [flags:text->link] with the flags b, i and c; a code block's text with "\n" shown as "|".
std::string span_dump(const std::vector<markdown::Span>& spans)
{
    std::string out;
    for (const auto& s : spans) {
        // Flags are added in the fixed order b, i, c, so a bold italic span reads "bi". A plain
        // span has no flags and then no colon either: bold "x" gives "[b:x]", plain "x" gives
        // "[x]".
        std::string flags = std::string(s.bold ? "b" : "") + (s.italic ? "i" : "") + (s.code ? "c" : "");
        // The brackets make span borders visible: one joined span prints "[ab]", two that stayed
        // apart print "[a][b]". The text isn't escaped, so a bracket in the expected string can
        // also belong to the text.
        out += "[" + (flags.empty() ? "" : flags + ":") + s.text + (s.link ? "->" + *s.link : "") + "]";
    }
    return out;
}

std::string dump(const std::vector<markdown::Block>& blocks)
{
    std::string out;
    for (const auto& block : blocks) {
        // Each block writes at least its letter, so an empty `out` means the first block; no
        // blocks at all dump as "".
        if (!out.empty()) out += "\n";
        if (auto* h = std::get_if<markdown::Heading>(&block)) out += "H" + std::to_string(h->level) + " " + span_dump(h->spans);
        else if (auto* p = std::get_if<markdown::Paragraph>(&block)) out += "P " + span_dump(p->spans);
        else if (auto* b = std::get_if<markdown::Bullet>(&block)) out += (b->nested ? "B> " : "B ") + span_dump(b->spans);
        else {
            // A copy, so the parsed block stays unchanged. `std::get` throws if the block holds
            // another kind, so a kind this chain doesn't know fails loudly.
            std::string text = std::get<markdown::Code>(block).text;
            for (auto& c : text)
                if (c == '\n') c = '|';
            // The angle brackets tell an empty code block, "C <>", from no block at all.
            out += "C <" + text + ">";
        }
    }
    return out;
}

struct Case {
    const char* input;
    const char* expected;
};

void check(const std::vector<Case>& cases)
{
    // EXPECT and not ASSERT, so a failing row doesn't hide the rows after it.
    for (const auto& c : cases) EXPECT_EQ(dump(markdown::parse(c.input)), c.expected) << "input: " << c.input;
}

// Text lines join with one space until a blank line, a rule, a heading, a bullet or a fence. A
// bullet takes in the plain line after it, numbered items are plain text, and a marker with
// nothing behind it stays text, except a lone "#", which ends the paragraph and leaves no block.
TEST(MarkdownBlocks, LinesBecomeBlocks)
{
    // Borders worth keeping in mind: two spaces or a tab nest a bullet, one space doesn't; heading
    // levels above 3 become 3, but seven "#" are no heading; "---" under a text vanishes, while
    // "===" joins the paragraph.
    check({
        {"", ""},
        {"\n\n  \n\t\n", ""},
        {"Title\n---", "P [Title]"},
        {"Title\n===", "P [Title ===]"},
        {"one\ntwo\r\nthree\n\nfour", "P [one two three]\nP [four]"},
        {"1. first\n2. second", "P [1. first 2. second]"},
        {"- item\n1. third", "B [item 1. third]"},
        {"- a\n  - b\n\t- c\n - d", "B [a]\nB> [b]\nB> [c]\nB [d]"},
        {"* star\n+ plus", "B [star]\nB [plus]"},
        {"-a", "P [-a]"},
        {"- ", "P [-]"},
        {"text\n- ", "P [text -]"},
        {"a\n* * *\nb\n- - -\nc\n___\nd", "P [a]\nP [b]\nP [c]\nP [d]"},
        {"**bold** start", "P [b:bold][ start]"},
        {"####### x", "P [####### x]"},
        {"#hash", "P [#hash]"},
        {"## Title ##", "H2 [Title]"},
        {"# One\n### Three\n#### Deep\n###### Six", "H1 [One]\nH3 [Three]\nH3 [Deep]\nH3 [Six]"},
        {"para\n#\nnext", "P [para]\nP [next]"},
        {"para\n## Head\nmore", "P [para]\nH2 [Head]\nP [more]"},
        {"-   spaced item  ", "B [spaced item]"},
    });
}

TEST(MarkdownBlocks, Fences)
{
    // The word after the opening fence is dropped and indentation inside is kept. Blank lines at
    // the start go, those between code lines stay. An unclosed fence runs to the end of the text:
    // with only blank lines in it there is no block, whereas a closed empty fence gives an empty
    // one.
    check({
        {"```cpp\nint a;\n  indented\n    ```", "C <int a;|  indented>"},
        {"```", ""},
        {"```\n```", "C <>"},
        {"```\n\n\ncode\n\nmore\n```", "C <code||more>"},
        {"```\n\n\n", ""},
        {"```\nunclosed\n", "C <unclosed>"},
        {"para\n```\nx\n``` trailing words\nafter", "P [para]\nC <x>\nP [after]"},
        {"```\n# not a heading\n- nor a bullet\n```", "C <# not a heading|- nor a bullet>"},
        {"```\n<!-- gone -->kept\n```", "C <kept>"},
    });
}

TEST(MarkdownBlocks, HtmlComments)
{
    // Comments go before lines are read, so one can span lines and join its neighbours: "a" and
    // "b" become "ab". The spaces on both sides stay, hence the double space. An unclosed comment
    // takes everything to the end.
    check({
        {"a <!-- hidden --> b", "P [a  b]"},
        {"x <!--> y", "P [x  y]"},
        {"a <!-- one --> b <!-- two --> c", "P [a  b  c]"},
        {"keep\n<!-- unclosed\nall gone", "P [keep]"},
        {"<!-- only a comment -->", ""},
        {"a<!--\nmulti\nline\n-->b", "P [ab]"},
    });
}

TEST(MarkdownInline, Emphasis)
{
    // An opener needs a non-space after it, a closer a non-space before it. In "*a **b** c*" the
    // first star after "a " follows a space and can't close, but the second follows a star and
    // does, which leaves "a *" italic and the rest plain. Underscores also need a word border, so
    // "snake_case_name" stays whole.
    check({
        {"**bold**", "P [b:bold]"},
        {"__bold__", "P [b:bold]"},
        {"*it*", "P [i:it]"},
        {"_it_", "P [i:it]"},
        {"snake_case_name", "P [snake_case_name]"},
        {"2 * 3 * 4", "P [2 * 3 * 4]"},
        {"a*b*c", "P [a][i:b][c]"},
        {"**a***", "P [b:a*]"},
        {"x ****", "P [x ****]"},
        {"**unclosed", "P [**unclosed]"},
        {"a lone * and _ stay", "P [a lone * and _ stay]"},
        {"x__y__", "P [x_][i:y][_]"},
        {"x**y**", "P [x][b:y]"},
        {"**bold *both* bold**", "P [b:bold ][bi:both][b: bold]"},
        {"*a *b*", "P [i:a *b]"},
        {"_a_b_", "P [i:a_b]"},
        {"*a **b** c*", "P [i:a *][b** c*]"},
    });
}

TEST(MarkdownInline, CodeAndEscapes)
{
    // Entities stay undecoded inside code. Two backticks in a row are an empty code span, so
    // "``code``" ends as plain "code". A backslash disappears only before a character it can
    // escape; before "q" or at the end it is kept.
    check({
        {"`a&lt;b`", "P [c:a&lt;b]"},
        {"``code``", "P [code]"},
        {"a `` b", "P [a ][ b]"},
        {"`unclosed", "P [`unclosed]"},
        {"**bold `code` bold**", "P [b:bold ][bc:code][b: bold]"},
        {"\\*not italic\\*", "P [*not italic*]"},
        {"\\q", "P [\\q]"},
        {"end\\", "P [end\\]"},
        {"\\&lt;", "P [<]"},
    });
}

TEST(MarkdownInline, Links)
{
    // A label whose target isn't an accepted URL keeps its text and loses the link. If the form is
    // broken, by a gap or a missing parenthesis, it stays text and the bare URL in it links to
    // itself. Closing punctuation is left out of a bare URL, and inside a linked label the outer
    // target wins.
    check({
        {"[site](https://example.invalid/x \"Title\")", "P [site->https://example.invalid/x]"},
        {"[doc](docs/readme)", "P [doc]"},
        {"![img](https://example.invalid/a.png)", "P [!][img->https://example.invalid/a.png]"},
        {"[mail](mailto:a@example.invalid)", "P [mail->mailto:a@example.invalid]"},
        {"[**bold** link](https://e.invalid)", "P [b:bold->https://e.invalid][ link->https://e.invalid]"},
        {"[a [b] c](https://e.invalid)", "P [a [b] c->https://e.invalid]"},
        {"[no target]( )", "P [no target]"},
        {"[missing paren](https://e.invalid", "P [[missing paren](][https://e.invalid->https://e.invalid]"},
        {"[gap] (https://e.invalid)", "P [[gap] (][https://e.invalid->https://e.invalid][)]"},
        {"[x [y](https://e.invalid) z](docs)", "P [x [y](][https://e.invalid->https://e.invalid][) z]"},
        {"see https://example.invalid/page.", "P [see ][https://example.invalid/page->https://example.invalid/page][.]"},
        {"(http://e.invalid/a?b=1);", "P [(][http://e.invalid/a?b=1->http://e.invalid/a?b=1][);]"},
        {"xhttps://e.invalid", "P [xhttps://e.invalid]"},
        {"mailto:a@example.invalid", "P [mailto:a@example.invalid]"},
        {"<https://e.invalid/a>", "P [https://e.invalid/a->https://e.invalid/a]"},
        {"[<https://e.invalid/a>](https://e.invalid/b)", "P [<https://e.invalid/a>->https://e.invalid/b]"},
        {"[see https://e.invalid/a](https://e.invalid/b)", "P [see https://e.invalid/a->https://e.invalid/b]"},
    });
}

TEST(MarkdownInline, TagsAndEntities)
{
    // A tag needs a letter first, after optional slashes or "!", so "<3" and "<1a>" stay text.
    // Entities are decoded once: "&amp;amp;" becomes "&amp;" and not "&". Unknown ones stay as
    // written.
    check({
        {"a<br>b", "P [a b]"},
        {"a <br/> b", "P [a  b]"},
        {"<img src=x>", ""},
        {"x<img src=x>y", "P [xy]"},
        {"<3", "P [<3]"},
        {"a < b > c", "P [a < b > c]"},
        {"<1a>", "P [<1a>]"},
        {"<a=b>", "P [<a=b>]"},
        {"<//!DIV>x</P>", "P [x]"},
        {"<details><summary>More</summary>text</details>", "P [More text]"},
        {"&lt;tag&gt; &amp;amp; &#39;q&#39; &copy;", "P [<tag> &amp; 'q' &copy;]"},
        {"&quot;q&quot;&nbsp;x", "P [\"q\" x]"},
    });
}

TEST(MarkdownSpans, FinishingJoinsTrimsAndDrops)
{
    // Joining comes before the removal of empty spans: an empty code span keeps "a" and "b" apart.
    auto list = markdown::spans("a``b");
    ASSERT_EQ(list.size(), 2u);
    // Whole spans are compared, so a stray link or style fails too, not just a wrong text.
    EXPECT_EQ(list[0], (markdown::Span{"a", std::nullopt, false, false, false}));
    EXPECT_EQ(list[1], (markdown::Span{"b", std::nullopt, false, false, false}));

    // Only the outer ends of the list are trimmed; the spaces next to the bold span separate words
    // and must stay.
    EXPECT_EQ(span_dump(markdown::spans("  lead **b** trail  ")), "[lead ][b:b][ trail]");
    EXPECT_EQ(span_dump(markdown::spans("\u00a0\u3000wide\u2003")), "[wide]");
    // The blank spans around the code are trimmed to nothing and then dropped.
    EXPECT_EQ(span_dump(markdown::spans(" `x` ")), "[c:x]");
    EXPECT_TRUE(markdown::spans("   ").empty());
    EXPECT_TRUE(markdown::spans("<br>").empty());

    // parse_inline keeps the caller's style and link on every span and finishes nothing.
    std::vector<markdown::Span> raw;
    markdown::parse_inline(" x *y* ", markdown::Style{true, false, false}, std::string("https://e.invalid"), raw);
    // The blanks at both ends survive here, where `spans` would trim them; the inner star adds
    // italic to the bold passed in.
    EXPECT_EQ(span_dump(raw), "[b: x ->https://e.invalid][bi:y->https://e.invalid][b: ->https://e.invalid]");
}

TEST(MarkdownSpans, LinkUrls)
{
    struct UrlCase {
        const char* text;
        bool ok;
    };
    // The scheme is matched in lower case only, nothing is required after "mailto:", and any space
    // refuses the text, a no-break space included.
    for (auto [text, ok] : std::vector<UrlCase>{{"https://e.invalid", true},
                                               {"http://e", true},
                                               {"mailto:", true},
                                               {"https://a b", false},
                                               {"https://a\u00a0b", false},
                                               {"ftp://e.invalid", false},
                                               {"HTTPS://e.invalid", false},
                                               {"/relative", false},
                                               {"", false}})
        EXPECT_EQ(markdown::is_link_url(text), ok) << text;
}

TEST(MarkdownRobustness, NeverFailsAndNeverSplitsCharacters)
{
    // Multi-byte characters around delimiters, invalid bytes and deep nesting stay whole.
    check({
        {"é*ü*ö", "P [é][i:ü][ö]"},
        {"日本_語_", "P [日本_語_]"},
        {"\xff*x*\xfe", "P [\xff][i:x][\xfe]"},
        {"[[[[[[", "P [[[[[[[]"},
    });
    std::string deep;
    for (int i = 0; i < 200; ++i) deep += "**a ";
    for (int i = 0; i < 200; ++i) deep += "b** ";
    // Only a result is asked for, so the depth to which nesting is honoured stays open.
    EXPECT_FALSE(markdown::parse(deep).empty());
    std::string brackets(5000, '[');
    EXPECT_EQ(markdown::parse(brackets).size(), 1u);
}

} // namespace

// A text drawn on every frame is parsed once; a changed text is parsed again, and the oldest
// texts make room for new ones.
TEST(MarkdownParseCache, ParsesEachTextOnceWhileItStays)
{
    markdown::ParseCache cache(2);
    const std::string long_text = [] {
        std::string t;
        for (int i = 0; t.size() < 96 * 1024; ++i)
            t += "## Version 1." + std::to_string(i) + "\n\n- Fixed a **crash** in `draw`\n\nWords *here*.\n\n";
        return t;
    }();
    auto first = cache.blocks(long_text);
    // This compares the handles, not the blocks: the same parsed object must come back each time.
    for (int frame = 0; frame < 100; ++frame) EXPECT_EQ(cache.blocks(long_text), first);
    EXPECT_EQ(cache.parses(), 1u);
    EXPECT_EQ(*first, markdown::parse(long_text));

    // Same length, one character changed: not the same text.
    std::string changed = long_text;
    // Index 3 is the "V" after "## ", so the first heading becomes "Xersion 1.0", as checked at
    // the end.
    changed[3] = 'X';
    auto second = cache.blocks(changed);
    EXPECT_NE(second, first);
    EXPECT_EQ(cache.parses(), 2u);
    // Besides being a hit, this makes `long_text` the latest one asked for, which leaves `changed`
    // as the next to go.
    EXPECT_EQ(cache.blocks(long_text), first);

    // A third text drops the one asked for longest ago; blocks still held stay valid.
    cache.blocks("# Other");
    EXPECT_EQ(cache.parses(), 3u);
    cache.blocks(changed);
    // `changed` was dropped for "# Other", so asking for it again costs a fourth parse.
    EXPECT_EQ(cache.parses(), 4u);
    EXPECT_EQ(std::get<markdown::Heading>(second->front()).spans.front().text, "Xersion 1.0");
    // An empty text gives an empty list behind a valid handle, not a null one.
    EXPECT_EQ(cache.blocks("").get()->size(), 0u);
}
