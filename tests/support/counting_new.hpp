#pragma once
// Counts what the calling thread allocates through operator new while a test::CountedNews lives,
// for tests that a frame at rest allocates nothing. It replaces the program's global operator new
// and delete (both go to malloc and free as the standard library's do), so exactly one source of
// a test program includes it. Dear ImGui's own buffers come from malloc and are not counted.

#include <cstddef>
#include <cstdlib>
#include <new>

namespace test {
namespace detail {
inline thread_local long counted_news = 0;
inline thread_local bool counting_news = false;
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

void* operator new(std::size_t size)
{
    if (test::detail::counting_news) ++test::detail::counted_news;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
