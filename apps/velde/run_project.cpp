/*
 * Turns a project folder into a packaged tree the host can run and, with the watch on, keeps it
 * current while the game runs. PrepareProjectRun packs once, points the host options at the result
 * and hands the same pack options to a ProjectWatcher. The watcher's inotify descriptor and its
 * map of watched folders feed BeforeFrame, which drains the events, packs again and re-initialises
 * the game when bundles differ. Packing runs inside that call, so the frame waits for it.
 */
#include "apps/velde/run_project.h"

#include "framework/app/main_entry.h"
#include "framework/base/services.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/host/frame_observer.h"
#include "engine/host/host.h"
#include "tools/pack/pack_report.h"
#include "tools/pack/packer.h"

#include <fmt/ranges.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

namespace velde::app {

namespace fs = std::filesystem;

namespace {

// Edits come in bursts (an editor writes, renames, touches): once a change is seen, the pack
// waits until the files have been quiet this long (at most kMostWait), within the same frame.
constexpr int kQuietMs = 5;
constexpr auto kMostWait = std::chrono::milliseconds(100);

std::optional<pack::PackSummary> PackAndLog(const pack::PackOptions& options) {
    auto summary = pack::PackProject(options);
    if (!summary) return summary;
    Log::Info("Packed {0}: {1} bundles, {2} built again, {3} of {4} files read, in {5:.3f} s",
              options.project.string(), summary->bundles, summary->bundlesRebuilt, summary->sourcesRead,
              summary->assets, summary->seconds);
    return summary;
}

// Bundles that differ from the last pack's, by name.
std::vector<std::string> ChangedBundles(const pack::PackSummary& summary) {
    std::vector<std::string> names;
    for (const auto& b : summary.bundleReports)
        if (b.change != pack::BundleReport::Change::Unchanged) names.push_back(b.name);
    for (const auto& removed : summary.removedBundles) names.push_back(removed + " (removed)");
    return names;
}

// Watches every folder of the project (but hidden ones and the cache) with inotify; before
// each frame it reads what happened without waiting, and once the project has been quiet a
// moment it packs again and asks the application root to re-initialise.
class ProjectWatcher : public FrameObserver {
public:
    ProjectWatcher(pack::PackOptions options, fs::path cache) : options_(std::move(options)), cache_(std::move(cache)) {}
    // Closing the descriptor drops its watches too; -1 means that Begin did not run or did not get
    // one.
    ~ProjectWatcher() override {
        if (fd_ >= 0) ::close(fd_);
    }

    bool Begin(Engine&, const HostOptions&) override {
        // Non-blocking, so that read fails at once on an empty queue; ReadEvents relies on that to
        // end its loop, and a blocking read would hold up the frame.
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0) {
            Log::Error("--watch cannot watch {0}: {1}", options_.project.string(), std::strerror(errno));
            return false;
        }
        WatchTree(options_.project);
        // The soft restart waits twice before it builds the game again, for the phone's scene
        // to settle; a developer waiting for an edit to show has no such scene, so the watched
        // restart goes on at the next frames.
        if (velde::SceneObject* boot = velde::SceneObject::Find("MainEntry"))
            if (auto* entry = boot->GetComponent<MainEntry>()) entry->_reInitInterval = 0;
        Log::Info("Watching {0} for changes", options_.project.string());
        return true;
    }

    void BeforeFrame(Engine&, int) override {
        if (!ReadEvents()) return;
        const auto until = std::chrono::steady_clock::now() + kMostWait;
        // poll returns 0 after 5 ms without events, which ends the wait, and a new event starts
        // the 5 ms again. ReadEvents has to drain the queue here, or poll would return at once;
        // its result no longer matters. The deadline is tested before a poll starts, so steady
        // writes hold the frame for about 105 ms plus the reads.
        for (pollfd p{fd_, POLLIN, 0}; std::chrono::steady_clock::now() < until && ::poll(&p, 1, kQuietMs) > 0;)
            ReadEvents();
        Repack();
    }

    bool AfterFrame(Engine& engine, int) override {
        // A start that failed (Main raised) waits for the fix instead of ending the run.
        if (engine.startFailure()) {
            Log::Error("The app failed to start: {0}; the watch starts it again when a file changes",
                       *engine.startFailure());
            // Cleared after the message is logged; left set, the same failure would be reported
            // again after the next frame.
            engine.ClearStartFailure();
        }
        return true;
    }

private:
    bool Skipped(const fs::path& dir) const {
        const std::string name = dir.filename().string();
        std::error_code ec;
        // The project folder itself may have a dotted name, so it is exempt. equivalent compares
        // the folders and not their spelling, so a cache inside the project is recognised through
        // a link as well; watching it would let a pack's own writes set off the next pack.
        return (!name.empty() && name[0] == '.' && dir != options_.project) || fs::equivalent(dir, cache_, ec);
    }

    // inotify does not look into subfolders, so the walk adds a watch per folder. It serves both
    // the whole project at the start and a single folder that appears later.
    void WatchTree(const fs::path& root) {
        std::error_code ec;
        if (Skipped(root) || !fs::is_directory(root, ec)) return;
        Watch(root);
        for (fs::recursive_directory_iterator it(root, fs::directory_options::follow_directory_symlink, ec), end;
             !ec && it != end; it.increment(ec)) {
            // A separate error code, because the loop stops when ec is set: an entry that vanishes
            // during the walk is passed over and the walk goes on.
            std::error_code kind;
            if (!it->is_directory(kind)) continue;
            if (Skipped(it->path())) {
                // continue alone would skip the watch but still descend into the folder.
                it.disable_recursion_pending();
                continue;
            }
            Watch(it->path());
        }
    }

    void Watch(const fs::path& dir) {
        // IN_CLOSE_WRITE reports a file when its writer is done, the move events catch saves by
        // rename, and IN_ATTRIB catches a touch.
        constexpr uint32_t kMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_ATTRIB |
                                   IN_DELETE_SELF | IN_ONLYDIR;
        const int wd = ::inotify_add_watch(fd_, dir.c_str(), kMask);
        if (wd < 0) {
            Log::Warning("--watch cannot watch {0}: {1}; changes there are not seen", dir.string(),
                         std::strerror(errno));
            return;
        }
        // inotify returns the same number for a folder it already watches, so adding one again
        // after a move within the project replaces its old path here.
        dirs_[wd] = dir;
    }

    // True when something of the project changed (hidden files, such as editors' swap files, do not count).
    bool ReadEvents() {
        bool changed = false;
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // Steps past the header and the padded name: "a.lua" is padded to 16 bytes, so
                // with the 16-byte header the next event is 32 bytes on. This comes before the
                // continues below, which would otherwise read the same event for ever.
                at += ssize_t(sizeof(inotify_event) + event->len);
                // The kernel dropped events, so something may have changed unseen. Such an event
                // has -1 as its watch number and must be handled before the lookup, which would
                // discard it.
                if (event->mask & IN_Q_OVERFLOW) {
                    changed = true;
                    continue;
                }
                auto dir = dirs_.find(event->wd);
                if (dir == dirs_.end()) continue;
                // The kernel has removed this watch, for example because the folder was deleted,
                // so the entry goes as well.
                if (event->mask & IN_IGNORED) {
                    dirs_.erase(dir);
                    continue;
                }
                // The name is absent when the event is about the watched folder itself; that still
                // counts as a change.
                const std::string name = event->len ? std::string(event->name) : std::string();
                if (!name.empty() && (name[0] == '.' || name.back() == '~')) continue;
                if ((event->mask & (IN_CREATE | IN_MOVED_TO)) && (event->mask & IN_ISDIR)) WatchTree(dir->second / name);
                changed = true;
            }
        }
        return changed;
    }

    void Repack() {
        auto summary = PackAndLog(options_);
        if (!summary) {
            Log::Error("The project did not pack; the game goes on with what it had");
            return;
        }
        const auto changed = ChangedBundles(*summary);
        // A file event does not prove that a bundle differs; without a difference the running game
        // keeps its state.
        if (changed.empty()) return;
        Framework::AppRoot* app = Framework::Services::Current().app();
        if (!app) {
            Log::Warning("Changed {0}, but there is no application root to re-initialise", fmt::join(changed, ", "));
            return;
        }
        Log::Info("Changed {0} at frame {1}; re-initialising the game", fmt::join(changed, ", "), Time::frameCount());
        app->ReInitGame(app->GetNeedCheckPreHotUpdate());
    }

    pack::PackOptions options_;
    fs::path cache_;
    int fd_ = -1;
    std::map<int, fs::path> dirs_;
};

// Gives an absolute path whose last part is a name, which the default cache path is built from. In
// /work, "game/" becomes "/work/game/", whose file name is empty, and then "/work/game".
fs::path Absolute(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(path, ec).lexically_normal();
    if (!p.has_filename()) p = p.parent_path();
    return p;
}

}  // namespace

// CLI11 writes to run's fields through references while it parses, and nothing here holds the
// pointer, so the caller must keep run alive until then.
void AddProjectOptions(CLI::App& cmd, const std::shared_ptr<ProjectRun>& run) {
    auto* project = cmd.add_option("--project", run->project,
                                   "Run a content project from its sources: pack what changed into the cache first");
    cmd.add_option("--cache", run->cache, "Where --project packs to (default: <project>.velde-cache beside it)")
        ->needs(project);
    cmd.add_flag("--watch", run->watch, "With --project: pack again and re-initialise the game when a file changes")
        ->needs(project);
}

bool PrepareProjectRun(const ProjectRun& run, HostOptions& options) {
    const fs::path project = Absolute(run.project);
    std::error_code ec;
    if (!fs::is_directory(project, ec)) {
        Log::Error("The project folder '{0}' does not exist", run.project);
        return false;
    }
    if (!project.has_filename() || project == project.root_path()) {
        Log::Error("The project folder '{0}' cannot have a cache beside it; give one with --cache", run.project);
        return false;
    }
    const fs::path cache =
        run.cache.empty() ? project.parent_path() / (project.filename().string() + ".velde-cache") : Absolute(run.cache);
    fs::create_directories(cache, ec);
    if (ec) {
        Log::Error("Cannot create the cache '{0}': {1}", cache.string(), ec.message());
        return false;
    }
    pack::PackOptions pack;
    pack.project = project;
    pack.out = cache / "packaged";
    pack.statePath = cache / "pack-state.json";
    pack.progress = pack::TerminalProgress();
    // A failed first pack returns before options is touched.
    if (!PackAndLog(pack)) return false;
    options.packagedDir = pack.out.string();
    if (options.persistentDir.empty()) {
        options.persistentDir = (cache / "persistent").string();
        fs::create_directories(options.persistentDir, ec);
    }
    if (options.settingsFile.empty() && fs::is_regular_file(project / "settings.json", ec))
        options.settingsFile = (project / "settings.json").string();
    pack.progress = {};  // the watch's packs are short, and the game's log lines go on
    // pack is moved from here, so the paths taken from it have to be read above.
    if (run.watch) options.observers.push_back(std::make_shared<ProjectWatcher>(std::move(pack), cache));
    return true;
}

}  // namespace velde::app
