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
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
