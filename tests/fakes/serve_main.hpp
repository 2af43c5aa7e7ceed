#pragma once
// What the runnable fakes share: the stop signals are blocked before any server thread starts,
// the server is started and says where it listens, and it serves until SIGINT or SIGTERM.

#include <csignal>
#include <cstdio>
#include <exception>

namespace fakes {

// `start` builds the server (held in the std::unique_ptr it returns) and prints its address; a
// failure to start is "error: ..." on stderr and exit status 1.
template <class Start>
int serve_until_stopped(Start start)
{
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    try {
        auto server = start();
        std::fflush(stdout);
        int sig = 0;
        sigwait(&stop, &sig);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}

} // namespace fakes
