// The test programs call the program's code built with AddressSanitizer (see the top
// CMakeLists.txt). Its leak check at exit is off: a test program, like the program itself, leaves
// some things for the process's end to free, and a leak report would fail a run whose tests all
// passed. An ASAN_OPTIONS in the environment still adds to or overrides this.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}
