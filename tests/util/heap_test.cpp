#include <gtest/gtest.h>

#include <malloc.h>

#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <vector>

#include "util/heap.hpp"

// Defined where AddressSanitizer's allocator stands in for glibc's, whose heaps it never uses.
extern "C" void __asan_init() __attribute__((weak));

namespace {

// The heaps glibc's allocator has made so far, as malloc_info lists them.
int heap_count()
{
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    if (!out) return -1;
    malloc_info(0, out);
    std::fclose(out);
    int count = 0;
    for (std::string_view rest(text, size); rest.find("<heap nr=") != std::string_view::npos; ++count)
        rest.remove_prefix(rest.find("<heap nr=") + 1);
    std::free(text);
    return count;
}

TEST(SharedHeap, ThreadsAllocatingTogetherMakeNoHeapsOfTheirOwn)
{
    if (&__asan_init) GTEST_SKIP() << "AddressSanitizer's allocator has no glibc heaps to count";
    util::share_one_heap();
    const int before = heap_count();
    ASSERT_GE(before, 1);

    // All alive at once, each having allocated: none can take over a heap another thread left.
    constexpr int threads = 16;
    std::barrier all_allocated(threads + 1);
    std::vector<std::thread> running;
    for (int i = 0; i < threads; ++i)
        running.emplace_back([&] {
            // Written through, so that the compiler keeps the allocation.
            auto* block = static_cast<volatile char*>(std::malloc(4096));
            if (block) block[0] = 1;
            all_allocated.arrive_and_wait();
            all_allocated.arrive_and_wait();
            std::free(const_cast<char*>(block));
        });
    all_allocated.arrive_and_wait();
    const int during = heap_count();
    all_allocated.arrive_and_wait();
    for (std::thread& t : running) t.join();

    EXPECT_EQ(during, before);
}

} // namespace
