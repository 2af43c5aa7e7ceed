// The test programs' operator new and delete: they count for support/counting_new.hpp.

#include "support/counting_new.hpp"

#include <cstdlib>
#include <new>

namespace test::detail {
thread_local long counted_news = 0;
thread_local bool counting_news = false;
} // namespace test::detail

void* operator new(std::size_t size)
{
    if (test::detail::counting_news) ++test::detail::counted_news;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// The no-throw form too (the standard library's temporary buffers take it), so that no pointer
// this delete frees came from another allocator's new.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (test::detail::counting_news) ++test::detail::counted_news;
    return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
