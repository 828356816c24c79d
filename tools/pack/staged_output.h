#pragma once
// An output tree built in a sibling folder and swapped in whole, so the target holds either
// the tree it had or the complete new one, whatever stops the writer:
//
//   OUT                      the target (kept as it is until the swap)
//   .OUT.packing-<pid>       the tree being written; after the swap, the old tree being removed
//
// The swap exchanges the two folders in one step where the file system can (else the old
// tree is moved aside first, and the target is missing for the moment between two renames).
// A staging folder left by a writer that was killed outright is removed by the next one.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velde::pack {

class StagedOutput {
public:
    // Whether an entry of an existing target is one the writer makes (its path relative to
    // the target, '/'-separated); only folders it makes are looked into.
    using OwnedEntry = std::function<bool(const std::string& relative, bool folder)>;
    using Warn = std::function<void(const std::string& message)>;

    // Checks the target (absent, an empty folder, or an earlier output: a folder holding an
    // owned file), removes unfinished staging folders of earlier writers, and makes a new one.
    // The entries of an earlier output that the writer does not make are carried into the new
    // tree as they are (hard-linked, else copied). Null, with the reason logged, when any of
    // that fails.
    static std::unique_ptr<StagedOutput> Begin(const std::filesystem::path& target, const OwnedEntry& owned,
                                               const Warn& warn);
    // Removes the staging folder unless the tree was committed.
    ~StagedOutput();
    StagedOutput(const StagedOutput&) = delete;
    StagedOutput& operator=(const StagedOutput&) = delete;

    // Where to write the new tree.
    const std::filesystem::path& path() const { return staging_; }
    const std::filesystem::path& target() const { return target_; }

    // Swaps the new tree in and removes the old one. False (logged) when the swap failed;
    // the target then still holds its old tree.
    bool Commit(const Warn& warn);
    // Commit in two steps, for a writer with other work to do while the old tree goes: the
    // swap, then the removal (which gives the warning to make, if any). Removed on
    // destruction if not before.
    bool SwapIn();
    std::optional<std::string> RemoveReplaced();

private:
    StagedOutput(std::filesystem::path target, std::filesystem::path staging)
        : target_(std::move(target)), staging_(std::move(staging)) {}

    std::filesystem::path target_;
    std::filesystem::path staging_;
    bool committed_ = false;
    std::filesystem::path replaced_;  // the old tree, once swapped out
};

}  // namespace velde::pack
