// The sanitizers' settings for the programs of the test tree, whose code runs under the address
// and undefined behaviour sanitizers (see the top CMakeLists.txt): the first fault ends the
// program with its stack. Leaks are not looked for: threads and caches that live until exit are
// no fault. The same whether a program runs by hand, from ctest or as a test's child process.
// Programs built without the sanitizers have neither function.

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1"; }
#endif
