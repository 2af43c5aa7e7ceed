#include "records/jobs.hpp"

namespace launcher {

void send_job_event(const JobChannel& channel, const util::Repaint& gui, JobEvent event)
{
    // A failed send only means the window has closed; nobody is left to tell.
    (void)channel.send(std::move(event));
    gui.request_repaint();
}

} // namespace launcher
