#include <gtest/gtest.h>

#include <unistd.h>

#include "depthgen/lines.hpp"

namespace {

// Reads what a writer thread sends through a real pipe.
std::pair<bool, std::vector<std::string>> read_pipe(const std::string& text)
{
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    std::thread writer([&] {
        std::size_t done = 0;
        while (done < text.size()) {
            ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::close(fds[1]);
    });
    std::vector<std::string> lines;
    const bool ok = depthgen::read_lines(fds[0], [&](std::string_view l) { lines.emplace_back(l); });
    writer.join(); // would hang if the reader stopped draining
    ::close(fds[0]);
    return {ok, lines};
}

TEST(OutputLines, SplitAtLineFeedsAndStopAtTextThatIsNotUtf8)
{
    auto [ok, lines] = read_pipe("one\r\ntwo\n\nthree");
    EXPECT_TRUE(ok);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", "three"}));

    // After a line that is not UTF-8 nothing more is taken, but the writer is never left blocked.
    std::tie(ok, lines) = read_pipe("fine\nbad \xff\xfe\n" + std::string(1 << 20, 'z') + "\nlast\n");
    EXPECT_FALSE(ok);
    EXPECT_EQ(lines, (std::vector<std::string>{"fine"}));

    EXPECT_EQ(depthgen::last_lines_of("a\nb\r\nc\nd\ne\n", 4), "b\nc\nd\ne");
    EXPECT_EQ(depthgen::last_lines_of("only", 4), "only");
    EXPECT_EQ(depthgen::last_lines_of("bad \xff\n", 4), "bad \xef\xbf\xbd");
    EXPECT_EQ(depthgen::first_chars("ääää", 2), "ää");
    EXPECT_EQ(depthgen::first_chars("ab", 5), "ab");
}

} // namespace
