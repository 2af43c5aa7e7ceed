/*
 * Compiles a small C program and a tracer library with the system's cc, runs the program once
 * plain and once with the library preloaded, and compares the two runs. The build helper also
 * turns nm's symbol list into the sorted offsets file whose path the tracer gets through an
 * environment variable. The test then maps function names back to offsets to read the order of
 * first entries from the tracer's output.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;

// A program whose functions are entered in a known order, one of them on a thread of its own and
// one never; it starts a child that tells whether the tracer's preload reached it.
constexpr const char* traced_sample_source = R"(
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
__attribute__((noinline)) int never_called(int x) { return x * 3; }
__attribute__((noinline)) int called_second(int x) { return x + 1; }
__attribute__((noinline)) int called_first(int x) { return x * 2; }
__attribute__((noinline)) void* on_thread(void* arg) { return (void*)(long)called_second((int)(long)arg); }
int main(int argc, char** argv)
{
    (void)argv;
    int v = called_first(argc);
    for (int i = 0; i < 3; ++i) v = called_second(v);
    pthread_t thread;
    void* result = NULL;
    pthread_create(&thread, NULL, on_thread, (void*)(long)v);
    pthread_join(thread, &result);
    printf("%d\n", (int)(long)result);
    fflush(stdout);
    if (system("echo \"child: ${LD_PRELOAD:-none}\"") != 0) return 1;
    return argc == 1 ? 7 : never_called(argc);
}
)";

struct TracedSample {
    fs::path program;
    fs::path tracer;
    fs::path functions;             // every function's offset, rising (as bench/code-order/run gives it)
    std::map<std::string, std::string> offset_of; // name -> offset as nm prints it
};

TracedSample build_traced_sample(const fs::path& dir)
{
    TracedSample s;
    s.program = dir / "sample";
    s.tracer = dir / "entries.so";
    s.functions = dir / "functions";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes
    // sample.c before the compiler reads it.
    std::ofstream(dir / "sample.c") << traced_sample_source;
    // sh -c passes the arguments after the script as $0, $1 and so on, so the paths need no
    // escaping inside the script text.
    auto cc = test::run_program("/bin/sh", {"-c", "cc -O0 -o \"$0\" \"$1\" -lpthread && cc -O2 -shared -fPIC -o \"$2\" \"$3\"",
                                            s.program.string(), (dir / "sample.c").string(), s.tracer.string(),
                                            OVRA_CODE_ORDER_TRACER});
    EXPECT_EQ(cc.status, 0) << cc.err;
    // Undefined symbols have no offset column; without --defined-only such a line would put the
    // three-field reads below out of step.
    auto nm = test::run_program("/bin/sh", {"-c", "nm --defined-only \"$0\"", s.program.string()});
    EXPECT_EQ(nm.status, 0) << nm.err;
    std::istringstream lines(nm.out);
    std::vector<std::string> offsets;
    std::string offset, type, name;
    while (lines >> offset >> type >> name) {
        if (type != "t" && type != "T") continue;
        s.offset_of[name] = offset;
        offsets.push_back(offset);
    }
    // nm pads the offsets to one width, so sorting them as text also sorts them by value. Symbols
    // that share an address leave equal neighbours, which unique then drops.
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    std::ofstream out(s.functions);
    for (const auto& o : offsets) out << o << "\n";
    return s;
}

TEST(CodeOrderTracer, WritesEachFunctionOnceAtItsFirstEntryAndLeavesTheProgramAsItWas)
{
    test::TempDir dir;
    const TracedSample s = build_traced_sample(dir.path());
    ASSERT_TRUE(s.offset_of.contains("called_first")) << "the sample did not build";

    const auto plain = test::run_program(s.program, {});
    const fs::path entered = dir.path() / "entered";
    const auto traced = test::run_program(s.program, {},
                                          {"LD_PRELOAD=" + s.tracer.string(),
                                           "OVRA_CODE_ORDER_FUNCTIONS=" + s.functions.string(),
                                           "OVRA_CODE_ORDER_OUT=" + entered.string()});
    // The program does what it did, and its child starts without the tracer.
    EXPECT_EQ(plain.status, 7);
    EXPECT_EQ(traced.status, plain.status);
    EXPECT_EQ(traced.out, plain.out);
    // argc is 1, so called_first gives 2, three rounds of called_second make 5, and the thread's
    // call makes 6.
    EXPECT_EQ(traced.out, "6\nchild: none\n");

    std::ifstream in(entered);
    std::vector<std::string> order;
    for (std::string line; std::getline(in, line);) order.push_back(line);
    // An offset that was not written gives order.size(), so comparing with size tells written from
    // missing. at() throws for a name nm did not list.
    auto place = [&](const std::string& name) {
        return std::find(order.begin(), order.end(), s.offset_of.at(name)) - order.begin();
    };
    const auto size = static_cast<long>(order.size());
    EXPECT_LT(place("main"), size);
    EXPECT_LT(place("main"), place("called_first"));
    EXPECT_LT(place("called_first"), place("called_second"));
    // The thread calls called_second too, but main's loop has entered it before the thread exists,
    // so on_thread has to come after it.
    EXPECT_LT(place("called_second"), place("on_thread")) << "the thread's function is written too";
    EXPECT_LT(place("on_thread"), size);
    EXPECT_EQ(place("never_called"), size) << "a function never entered is not written";
    for (const auto& line : order) EXPECT_EQ(std::count(order.begin(), order.end(), line), 1) << line;
}

} // namespace
