// Serves the sample group from tests/fakes/sample so the launcher can be pointed at a GitLab
// without one: ovra-fake-gitlab [--port N] [--sample DIR] [--token TOKEN] [--apps N]
// --apps adds N generated games to the group, to see the launcher with a large one.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "fakes/fake_gitlab.hpp"
#include "fakes/serve_main.hpp"

int main(int argc, char** argv)
{
    int port = 0;
    std::string sample = OVRA_FAKE_SAMPLE_DIR;
    std::optional<std::string> token;
    std::size_t apps = 0;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else if (arg == "--sample" && i + 1 < argc) {
            sample = argv[++i];
        } else if (arg == "--token" && i + 1 < argc) {
            token = argv[++i];
        } else if (arg == "--apps" && i + 1 < argc) {
            apps = static_cast<std::size_t>(std::strtoul(argv[++i], nullptr, 10));
        } else {
            std::fprintf(stderr, "usage: ovra-fake-gitlab [--port N] [--sample DIR] [--token TOKEN] [--apps N]\n");
            return 2;
        }
    }
    return fakes::serve_until_stopped([&] {
        auto gitlab = std::make_unique<fakes::FakeGitlab>(port);
        gitlab->load_sample(sample);
        gitlab->add_generated_apps("ovra", apps);
        gitlab->require_token(token);
        std::printf("fake GitLab listening on %s (group \"ovra\", sample %s)\n", gitlab->url().c_str(), sample.c_str());
        return gitlab;
    });
}
