#pragma once
// The body of the "What are these builds for?" dialog: one row per dropped build with its file
// name and the OS and CPU the launcher told from the file, or a choice of what it could not
// tell; "Upload" once every row has a platform, and "Cancel".

#include <vector>

#include "platform/platform.hpp"
#include "ui/actions.hpp"

namespace launcher {
struct BuildDraft;
struct PublishPanel;
} // namespace launcher

namespace maintainer {

// The CPUs a build for the OS may be for, in the order offered: Universal only with macOS.
std::vector<platform::Cpu> cpus_for(platform::Os os);
// The row has an OS and a CPU offered for it.
bool draft_complete(const launcher::BuildDraft& draft);

// A choice pushes SetDraftTarget with the row's whole new target; "Upload" PublishDrafts,
// "Cancel" ClearDroppedBuilds.
void maintainer_build_platform_grid(const launcher::PublishPanel& drafts, const toolkit::Context& ctx,
                                    launcher::Actions& actions);

} // namespace maintainer
