// The program: the core's entry, which opens the interface's window for a windowed run.

#include <string>
#include <vector>

#include "main/entry.hpp"
#include "ui/window.hpp"

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return launcher::run(args, ui::run_window);
}
