#pragma once
// Counts what the calling thread allocates through operator new while a test::CountedNews lives,
// for tests that a frame at rest allocates nothing. Every test program links the global operator
// new and delete of support/counting_new.cpp (both go to malloc and free as the standard
// library's do), so any source may include this. Dear ImGui's own buffers come from malloc and
// are not counted.

#include <cstddef>

namespace test {
namespace detail {
extern thread_local long counted_news;
extern thread_local bool counting_news;
} // namespace detail

// The allocations through operator new on this thread since it was made.
class CountedNews {
public:
    CountedNews() : before_(detail::counted_news), was_(detail::counting_news) { detail::counting_news = true; }
    ~CountedNews() { detail::counting_news = was_; }
    CountedNews(const CountedNews&) = delete;
    CountedNews& operator=(const CountedNews&) = delete;
    long count() const { return detail::counted_news - before_; }

private:
    long before_;
    bool was_;
};
} // namespace test
