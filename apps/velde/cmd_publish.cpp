// velde publish OLD NEW OUT --version LABEL: writes an update server directory from the packed
// tree shipped in the app (OLD) and a newer packed tree (NEW), and prints what changed.

#include <unistd.h>

#include <cstdio>

#include "apps/velde/command.h"
#include "tools/publish/publisher.h"

namespace {

// Runs before parsing, so it only binds storage and returns the action that reads it. The shared
// pointers captured by the action keep that storage alive once this function has returned.
velde::app::CommandSetup SetupPublish = [](CLI::App& cmd) -> velde::app::CommandAction {
    auto options = std::make_shared<velde::publish::PublishOptions>();
    auto oldTree = std::make_shared<std::string>();
    auto newTree = std::make_shared<std::string>();
    auto out = std::make_shared<std::string>();
    auto content = std::make_shared<std::string>();
    cmd.add_option("OLD", *oldTree, "Packed tree shipped in the app (velde pack output)")->required();
    cmd.add_option("NEW", *newTree, "Packed tree of the new content")->required();
    cmd.add_option("OUT", *out, "Update server directory to write (served as the \"updatUrl\" base)")->required();
    cmd.add_option("--version", options->version, "Version label of the new content")->required();
    cmd.add_option("--url", options->baseUrl,
                   "Base URL under which OUT is served, e.g. http://host:8080/testGame (default: the record's)");
    cmd.add_option("--content", *content, "Free text published with the version");
    cmd.add_flag("--force", options->force, "Clients update even when their label is the same");
    auto signKey = std::make_shared<std::string>();
    cmd.add_option("--sign-key", *signKey,
                   "Ed25519 private key (PEM, from velde keygen): also writes a signed manifest of the version");
    cmd.add_option("--patch", options->patches, "Patch item NAME=FILE (NAME: path below the client's local root; a bare NAME takes NEW/NAME)");
    return [=] {
        options->oldTree = *oldTree;
        options->newTree = *newTree;
        options->out = *out;
        // Assigned only when there is text, so an absent or empty --content leaves the field at
        // its default.
        if (!content->empty()) options->content = *content;
        options->signKey = *signKey;
        // Progress is set only when stderr is a terminal, because the carriage returns that redraw
        // one line would pile up in a log file.
        if (::isatty(STDERR_FILENO) == 1) {
            options->progress = [](size_t done, size_t total) {
                // The leading carriage return overwrites the previous count. The newline comes
                // only with the last file, so later output starts on a fresh line, and the flush
                // shows each step at once.
                std::fprintf(stderr, "\rpublishing files %zu/%zu", done, total);
                if (done == total) std::fputc('\n', stderr);
                std::fflush(stderr);
            };
        }
        auto summary = velde::publish::Publish(*options);
        if (!summary) {
            std::fprintf(stderr, "velde publish: failed\n");
            return 1;
        }
        // Indexed by the numeric value of the change: 0 added, 1 removed, 2 modified, as the final
        // printf reads them. The array has exactly three slots, so another enum value would need a
        // larger one.
        size_t counts[3] = {};
        for (const auto& [path, change] : summary->changes) {
            ++counts[static_cast<int>(change)];
            std::printf("%-6s %s\n", Framework::HotUpdate::CompareTypeName(change), path.c_str());
        }
        for (const auto& bundle : summary->bundles)
            std::printf("  published %s as %s\n", bundle.path.c_str(), bundle.publishedPath.c_str());
        // An empty manifest path means there is no signed manifest to name, so the line is left
        // out.
        if (!summary->manifest.empty())
            std::printf("signed: %s, %s\n", summary->manifest.c_str(), summary->signature.c_str());
        // The counts are passed out of index order to suit the wording. With {3, 1, 2} the line
        // reads 3 added, 2 modified, 1 removed.
        std::printf("version %s: %zu added, %zu modified, %zu removed; %zu files -> %s\n", options->version.c_str(),
                    counts[0], counts[2], counts[1], summary->filesWritten, out->c_str());
        return 0;
    };
};

velde::app::CommandRegistrar publish_command{"publish", "Publish an update from two packed trees", SetupPublish};

}  // namespace
