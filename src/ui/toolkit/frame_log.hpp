#pragma once
// The frame log that bench/ui/run reads, written by the window loop here and by the bare
// demo window it is measured against. OVRA_FRAME_LOG names a file that gets one line per frame
// drawn: the wall clock at its end in microseconds since the epoch, the UI thread's CPU time of the
// frame in microseconds, a digest of what was drawn, the wall clock at the frame's start, and the
// CPU time the whole process (every thread) had used by the frame's end, in microseconds: on a
// loaded machine the start-up's wall clock says more about the other work than about ours. Last,
// 1 when the frame differs from the one before it only by an animation's motion step (a notice card
// sliding in, a banner's slide: toolkit::MotionSteps), else 0: the frame that completes a page's
// content is the last one that is no such step. That field is worked out only with
// OVRA_FRAME_MOTION=1 (0 otherwise): it reads every window's drawing again after each frame, a cost
// that would count in the CPU of a window measured at rest.
// OVRA_FRAME_CONTINUOUS=1 draws every frame, at rest too, so that a frame's cost can be measured
// without input.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace benchlog {

inline std::int64_t thread_cpu_us()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

inline std::int64_t process_cpu_us()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

inline std::int64_t wall_us()
{
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

class FrameLog {
public:
    FrameLog()
    {
        const char* path = std::getenv("OVRA_FRAME_LOG");
        if (path && *path) file_ = std::fopen(path, "we");
        const char* continuous = std::getenv("OVRA_FRAME_CONTINUOUS");
        continuous_ = continuous && continuous[0] == '1';
        const char* motion = std::getenv("OVRA_FRAME_MOTION");
        motion_ = motion && motion[0] == '1';
    }
    ~FrameLog()
    {
        if (file_) std::fclose(file_);
    }
    FrameLog(const FrameLog&) = delete;
    FrameLog& operator=(const FrameLog&) = delete;

    bool continuous() const { return continuous_; }
    // At the start of a frame's work, once its events are read.
    void begin()
    {
        if (!file_) return;
        started_ = thread_cpu_us();
        started_wall_ = wall_us();
    }
    // After the frame was handed to the display. `motion_step()` tells whether the frame only moved
    // an animation; it is asked after the clocks are read, so that its cost is no frame's.
    template <class MotionStep> void end(std::uint64_t digest, MotionStep&& motion_step)
    {
        if (!file_) return;
        const long long wall = wall_us(), cpu = thread_cpu_us() - started_, process = process_cpu_us();
        const bool motion = motion_ && motion_step();
        std::fprintf(file_, "%lld %lld %016llx %lld %lld %d\n", wall, cpu, static_cast<unsigned long long>(digest),
                     static_cast<long long>(started_wall_), process, motion ? 1 : 0);
        std::fflush(file_);
    }

private:
    std::FILE* file_ = nullptr;
    bool continuous_ = false;
    bool motion_ = false;
    std::int64_t started_ = 0;
    std::int64_t started_wall_ = 0;
};

} // namespace benchlog
