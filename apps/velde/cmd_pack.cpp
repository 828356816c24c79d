// velde pack PROJECT OUT [--offset]: builds the packaged assets tree of a content project.

#include "apps/velde/command.h"
#include "tools/pack/packer.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <unistd.h>

namespace {

velde::app::CommandSetup SetupPack = [](CLI::App& cmd) -> velde::app::CommandAction {
    auto options = std::make_shared<velde::pack::PackOptions>();
    auto project = std::make_shared<std::string>();
    auto out = std::make_shared<std::string>();
    cmd.add_option("PROJECT", *project, "Content project folder (holds Assets/)")->required();
    cmd.add_option("OUT", *out, "Packaged assets folder to write")->required();
    cmd.add_flag("--offset", options->offset, "Write bundles in the offset form (BundleType 1)");
    return [=] {
        options->project = *project;
        options->out = *out;
        const bool terminal = ::isatty(STDERR_FILENO) == 1;
        if (terminal) {
            // One line per stage, rewritten in place; redrawn at most every 1/16 of a stage.
            options->progress = [](std::string_view stage, size_t done, size_t total) {
                size_t step = std::max<size_t>(1, total / 16);
                if (done % step != 0 && done != total) return;
                std::fprintf(stderr, "\r%.*s %zu/%zu", int(stage.size()), stage.data(), done, total);
                if (done == total) std::fputc('\n', stderr);
                std::fflush(stderr);
            };
        }
        auto summary = velde::pack::PackProject(*options);
        if (!summary) {
            std::fprintf(stderr, "velde pack: failed\n");
            return 1;
        }
        std::printf("packed %zu assets into %zu bundles%s -> %s (%zu warnings)\n", summary->assets,
                    summary->bundles, options->offset ? " (offset form)" : "", out->c_str(), summary->warnings);
        return 0;
    };
};

velde::app::CommandRegistrar pack_command{"pack", "Pack a content project into bundles", SetupPack};

}  // namespace
