/*
 * Builds a new output tree beside the target folder and puts it in the target's place by renaming,
 * so no file of the target is edited where it stands. Begin resolves and checks the target, clears
 * leftovers, creates the staging folder and carries foreign entries into it; the caller then
 * writes under path() and calls Commit, or SwapIn followed by RemoveReplaced. The committed_ flag
 * and the replaced_ path tell the destructor what is left to delete: the unfinished tree, the old
 * tree, or nothing. Calls that fail before the swap leave committed_ false.
 */
#include "tools/pack/staged_output.h"

#include "engine/core/log.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace velde::pack {

namespace fs = std::filesystem;

namespace {

// Begin, SwapIn and RemoveAbandonedStaging must agree on this name, or leftovers would not be
// recognised. For a target /b/out and process 4321 the staging folder is /b/.out.packing-4321.
std::string StagingPrefix(const fs::path& target) { return "." + target.filename().string() + ".packing-"; }

// The entries of an existing target that the writer does not make (the topmost of each
// foreign subtree), and whether it holds an owned file (an earlier output's).
void ListForeign(const fs::path& dir, const std::string& relative, const StagedOutput::OwnedEntry& owned,
                 std::vector<std::string>& foreign, bool& ownedFile, std::error_code& ec) {
    // Read in full and sorted first, so the order of foreign, and the entry named in Begin's
    // error, do not depend on the order the file system lists in.
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        entries.push_back(*it);
    if (ec) return;
    std::sort(entries.begin(), entries.end());
    for (const auto& entry : entries) {
        std::string rel = (relative.empty() ? "" : relative + "/") + entry.path().filename().string();
        std::error_code kindError;
        // is_directory follows links, so a link to a folder is ruled out separately; the recursion
        // then cannot leave the target or run in a circle.
        bool folder = entry.is_directory(kindError) && !entry.is_symlink(kindError);
        if (!owned(rel, folder)) {
            foreign.push_back(rel);
        } else if (folder) {
            ListForeign(entry.path(), rel, owned, foreign, ownedFile, ec);
            if (ec) return;
        } else {
            ownedFile = true;
        }
    }
}

// Hard links where the file system allows, else copies: the entry stays as it is.
bool CarryOver(const fs::path& from, const fs::path& to, std::error_code& ec) {
    fs::create_directories(to.parent_path(), ec);
    if (ec) return false;
    auto options = fs::copy_options::recursive | fs::copy_options::copy_symlinks;
    fs::copy(from, to, options | fs::copy_options::create_hard_links, ec);
    if (!ec) return true;
    // The failed attempt may have made part of the tree, and the plain copy would stop at files
    // that already exist.
    fs::remove_all(to, ec);
    fs::copy(from, to, options, ec);
    return !ec;
}

// Staging folders named for a process that no longer runs: left by a writer killed outright.
void RemoveAbandonedStaging(const fs::path& target, const StagedOutput::Warn& warn) {
    const std::string prefix = StagingPrefix(target);
    std::error_code ec;
    for (fs::directory_iterator it(target.parent_path(), ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        std::string digits = name.substr(prefix.size());
        // A tree moved aside by SwapIn carries this four-character suffix: "4321-old" becomes
        // "4321".
        if (digits.ends_with("-old")) digits.resize(digits.size() - 4);
        // Nine digits at most keep the number within a 32-bit pid_t: 999999999 is below
        // 2147483647.
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9)
            continue;
        pid_t pid = pid_t(std::stol(digits));
        // Signal 0 delivers nothing and just tests for the process. Failure with EPERM still means
        // it exists, so ESRCH alone counts as gone. Folders of this very process are left to Begin
        // and SwapIn, which clear them by name.
        if (pid == ::getpid() || (::kill(pid, 0) == 0 || errno != ESRCH)) continue;
        std::error_code removeError;
        fs::remove_all(it->path(), removeError);
        if (warn)
            warn(removeError ? fmt::format("Cannot remove {0}, left by a pack that did not finish: {1}",
                                           it->path().string(), removeError.message())
                             : fmt::format("Removed {0}, left by a pack that did not finish", it->path().string()));
    }
}

// A rename changes the entries of the parent folder, so that folder is what gets flushed. This is
// best effort: a folder that cannot be opened is passed over silently.
void SyncFolder(const fs::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

std::unique_ptr<StagedOutput> StagedOutput::Begin(const fs::path& requested, const OwnedEntry& owned,
                                                  const Warn& warn) {
    std::error_code ec;
    fs::path target = fs::absolute(requested, ec).lexically_normal();
    // A trailing slash leaves an empty file name: "build/out/" becomes "build/out", from which the
    // parent and the staging name can be taken.
    if (!target.has_filename()) target = target.parent_path();
    // A link to the output folder stays a link: the folder it names is the one replaced.
    std::error_code missing;  // not found is no error here
    // Resolving the link also puts the staging folder beside the real one; a rename cannot cross
    // file systems.
    if (!ec && fs::is_symlink(fs::symlink_status(target, missing))) target = fs::weakly_canonical(target, ec);
    if (ec || target == target.root_path() || !target.has_filename()) {
        Log::Error("Output folder {0} cannot be replaced", requested.string());
        return nullptr;
    }
    fs::file_status status = fs::symlink_status(target, missing);
    std::vector<std::string> foreign;  // kept in the new tree as they are
    if (fs::exists(status)) {
        if (!fs::is_directory(status)) {
            Log::Error("Output folder {0} exists and is not a folder", target.string());
            return nullptr;
        }
        bool earlierOutput = false;
        // A folder holding just a foreign notes.txt is refused below; with an owned file next to
        // it, it is accepted and notes.txt is carried over. Owned folders without an owned file in
        // them do not count as an earlier output.
        ListForeign(target, "", owned, foreign, earlierOutput, ec);
        if (ec) {
            Log::Error("Cannot list the output folder {0}: {1}", target.string(), ec.message());
            return nullptr;
        }
        // A folder that is not an earlier output is never replaced (it may be anything).
        if (!foreign.empty() && !earlierOutput) {
            Log::Error("Output folder {0} holds {1} and is not the output of an earlier pack; pack into a new or "
                       "empty folder, or into an earlier output",
                       target.string(), foreign.front());
            return nullptr;
        }
    }
    fs::create_directories(target.parent_path(), ec);
    if (ec) {
        Log::Error("Cannot create {0}: {1}", target.parent_path().string(), ec.message());
        return nullptr;
    }
    RemoveAbandonedStaging(target, warn);
    fs::path staging = target.parent_path() / (StagingPrefix(target) + std::to_string(::getpid()));
    // Clears a leftover that bears this process's own number, which RemoveAbandonedStaging skips.
    fs::remove_all(staging, ec);
    if (!fs::create_directory(staging, ec) || ec) {
        Log::Error("Cannot create {0}: {1}", staging.string(), ec ? ec.message() : "it exists");
        return nullptr;
    }
    // From here the object owns the staging folder, so the early return in the loop below removes
    // it through the destructor. Both paths have been moved from and must be read through output.
    std::unique_ptr<StagedOutput> output(new StagedOutput(std::move(target), std::move(staging)));
    for (const auto& rel : foreign) {
        if (!CarryOver(output->target_ / rel, output->staging_ / rel, ec)) {
            Log::Error("Cannot keep {0} of the earlier output: {1}", (output->target_ / rel).string(), ec.message());
            return nullptr;
        }
    }
    return output;
}

StagedOutput::~StagedOutput() {
    if (committed_) {
        if (auto problem = RemoveReplaced()) Log::Warning("{0}", *problem);
        return;
    }
    std::error_code ec;
    fs::remove_all(staging_, ec);
    if (ec) Log::Warning("Cannot remove the unfinished output {0}: {1}", staging_.string(), ec.message());
}

// The result reflects the swap alone: an old tree that cannot be removed gives a warning, and the
// new one stays in place.
bool StagedOutput::Commit(const Warn& warn) {
    if (!SwapIn()) return false;
    if (auto problem = RemoveReplaced(); problem && warn) warn(*problem);
    return true;
}

std::optional<std::string> StagedOutput::RemoveReplaced() {
    if (replaced_.empty()) return std::nullopt;
    std::error_code ec;
    fs::remove_all(replaced_, ec);
    // The path is forgotten even when removal fails, so the destructor does not try or warn again.
    // What remains keeps its staging name, and a later pack can collect it once this process has
    // ended.
    fs::path old = std::move(replaced_);
    replaced_.clear();
    if (ec) return fmt::format("Cannot remove the replaced output {0}: {1}", old.string(), ec.message());
    return std::nullopt;
}

bool StagedOutput::SwapIn() {
    std::error_code ec;
    fs::path parent = target_.parent_path();
    // With no earlier tree a single rename is enough, and replaced_ stays empty.
    if (!fs::exists(fs::symlink_status(target_, ec))) {  // ec: not found
        if (std::rename(staging_.c_str(), target_.c_str()) != 0) {
            Log::Error("Cannot move {0} to {1}: {2}", staging_.string(), target_.string(), std::strerror(errno));
            return false;
        }
        committed_ = true;
        SyncFolder(parent);
        return true;
    }
    // After an exchange the old tree sits under the staging name, so that is the path to remove
    // later.
    fs::path old = staging_;
    if (::renameat2(AT_FDCWD, staging_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) != 0) {
        // These codes mean the exchange is not supported here; any other error ends the swap with
        // both trees where they were.
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
            Log::Error("Cannot swap {0} in for {1}: {2}", staging_.string(), target_.string(), std::strerror(errno));
            return false;
        }
        // No exchange on this file system: the old tree moves aside, then the new one in.
        old = parent / (StagingPrefix(target_) + std::to_string(::getpid()) + "-old");
        // A rename onto a folder that is not empty fails, so a leftover of the same name has to go
        // first.
        fs::remove_all(old, ec);
        if (std::rename(target_.c_str(), old.c_str()) != 0) {
            Log::Error("Cannot move {0} aside: {1}", target_.string(), std::strerror(errno));
            return false;
        }
        if (std::rename(staging_.c_str(), target_.c_str()) != 0) {
            // Saved because the rename back may overwrite errno before the message is made.
            int err = errno;
            std::rename(old.c_str(), target_.c_str());
            Log::Error("Cannot move {0} to {1}: {2}", staging_.string(), target_.string(), std::strerror(err));
            return false;
        }
    }
    // Set once the new tree is in place, so that the destructor stops treating staging_ as an
    // unfinished tree.
    committed_ = true;
    SyncFolder(parent);
    replaced_ = std::move(old);
    return true;
}

}  // namespace velde::pack
