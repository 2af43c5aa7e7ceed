// Serves the sample social world from tests/fakes/social_sample so the launcher's social layer can
// be tried without a server:
//   ovra-fake-social [--port N] [--sample DIR] [--token TOKEN] [--gitlab URL --gitlab-token TOKEN]
//                    [--crowd N]   (N friends in place of the sample's four)
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "fakes/fake_social.hpp"
#include "fakes/serve_main.hpp"
#include "fakes/social_crowd.hpp"

int main(int argc, char** argv)
{
    int port = 0;
    std::string sample = OVRA_FAKE_SOCIAL_SAMPLE_DIR;
    std::optional<std::string> token;
    std::string gitlab, gitlab_token;
    int crowd = 0;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else if (arg == "--sample" && i + 1 < argc) {
            sample = argv[++i];
        } else if (arg == "--token" && i + 1 < argc) {
            token = argv[++i];
        } else if (arg == "--gitlab" && i + 1 < argc) {
            gitlab = argv[++i];
        } else if (arg == "--gitlab-token" && i + 1 < argc) {
            gitlab_token = argv[++i];
        } else if (arg == "--crowd" && i + 1 < argc) {
            crowd = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: ovra-fake-social [--port N] [--sample DIR] [--token TOKEN] "
                                 "[--gitlab URL --gitlab-token TOKEN] [--crowd N]\n");
            return 2;
        }
    }
    return fakes::serve_until_stopped([&] {
        auto social = std::make_unique<fakes::FakeSocial>(port, true);
        social->load_sample(sample);
        social->require_token(token);
        if (!gitlab.empty()) social->set_gitlab(gitlab, gitlab_token);
        if (crowd > 0) {
            fakes::Reply friends;
            friends.body = fakes::crowd_friends(crowd).dump();
            social->script("GET", "/v1/friends", friends);
        }
        std::printf("fake social server listening on %s (sample %s)\n", social->url().c_str(), sample.c_str());
        return social;
    });
}
