/*
 * Lists the files under a project's Assets folder in path order, following links that stay inside
 * the project. A Walker descends recursively: Folder lists a directory, Entry resolves links and
 * decides what an entry is, and RegularFile records it. Folders at a fixed depth are set aside and
 * walked by WalkDeferred, on threads when there are several, and their files and messages are
 * spliced back where the walk met them. Messages are gathered and reported at the end, and one
 * refused entry makes the whole walk return nothing.
 */
#include "tools/pack/file_walk.h"

#include "engine/core/log.h"

#include <fmt/format.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

namespace velde::pack {

namespace fs = std::filesystem;

namespace {

// Length of the well-formed UTF-8 sequence at s[i] (no overlong forms, no surrogates,
// nothing above U+10FFFF), or 0.
size_t Utf8SequenceAt(std::string_view s, size_t i) {
    // Past the end this gives 0, which is no continuation byte, so a sequence cut short is
    // rejected without reading beyond s.
    auto byte = [&](size_t k) { return i + k < s.size() ? uint8_t(s[i + k]) : uint8_t(0); };
    auto cont = [&](size_t k) { return (byte(k) & 0xC0) == 0x80; };
    uint8_t b = byte(0);
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) return cont(1) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        // The second byte's range is narrowed for the edge lead bytes: E0 needs at least A0 (E0 80
        // 80 would be overlong), ED at most 9F (ED A0 80 would be a surrogate).
        uint8_t lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
        return byte(1) >= lo && byte(1) <= hi && cont(2) ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        uint8_t lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
        return byte(1) >= lo && byte(1) <= hi && cont(2) && cont(3) ? 4 : 0;
    }
    return 0;
}

// Compares whole components, so "/work/game-old" is not within "/work/game", though a plain text
// prefix test would say so. Both paths must be canonical.
bool IsWithin(const fs::path& real, const fs::path& root) {
    auto [r, p] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
    return r == root.end();
}

const char* KindOf(fs::file_type type) {
    switch (type) {
        case fs::file_type::fifo: return "a named pipe";
        case fs::file_type::socket: return "a socket";
        case fs::file_type::block: return "a block device";
        case fs::file_type::character: return "a character device";
        default: return "neither a file nor a folder";
    }
}

// A message of the walk, kept until the walk ends so that threads report in path order.
struct Note {
    bool error;  // else a warning for the warn callback
    std::string text;
};

// The folders this deep ("Assets/GameResources/UI") are walked on threads, each by a walker
// of its own; what they find is put back in the place each folder had in the walk.
constexpr size_t kThreadedDepth = 2;

// The first walker covers the top levels and holds the merged result. A walker for a deferred
// folder has stopLock_ set, which also keeps it from deferring again. opt_ is a reference, so the
// options must outlive the walker.
class Walker {
public:
    explicit Walker(const WalkOptions& options) : opt_(options) {}

    std::optional<std::vector<WalkedFile>> Run() {
        std::error_code ec;
        root_ = fs::canonical(opt_.project, ec);
        if (ec) {
            Log::Error("Cannot find {0}: {1}", PrintablePath(opt_.project.string()), ec.message());
            return std::nullopt;
        }
        fs::path assets = opt_.project / "Assets";
        fs::path real = fs::canonical(assets, ec);
        if (ec || !IsWithin(real, root_)) {
            Log::Error("{0} leads outside the project ({1}); only links that stay inside the project are followed",
                       PrintablePath(assets.string()), ec ? ec.message() : PrintablePath(real.string()));
            return std::nullopt;
        }
        Folder(assets.native(), "Assets", real, 0);
        WalkDeferred();
        for (auto& note : notes_) {
            if (note.error)
                Log::Error(note.text);
            else if (opt_.warn)
                opt_.warn(note.text);
        }
        // Decided after the notes are out, so the user sees every problem found and not just the
        // first.
        if (!ok_ || stopped_) return std::nullopt;
        // Path order (component by component) without making a path per comparison: names hold
        // no '/', so a '/' ends a component and sorts before every other character. Folders are
        // walked in name order, which is that order already; checked, not assumed.
        auto before = [](const WalkedFile& a, const WalkedFile& b) {
            // Plain string order would put "UI-old/a" before "UI/a", since '-' is below '/'; here
            // "UI/a" comes first, as the folder names sort. Bytes compare unsigned, as in
            // std::string, so that the two orders agree on non-ASCII names.
            const std::string &x = a.projectPath, &y = b.projectPath;
            const size_t n = std::min(x.size(), y.size());
            for (size_t i = 0; i < n; ++i) {
                if (x[i] == y[i]) continue;
                if (x[i] == '/') return true;
                if (y[i] == '/') return false;
                return static_cast<unsigned char>(x[i]) < static_cast<unsigned char>(y[i]);
            }
            return x.size() < y.size();
        };
        if (!std::is_sorted(files_.begin(), files_.end(), before)) std::sort(files_.begin(), files_.end(), before);
        return std::move(files_);
    }

private:
    // A folder left for a thread, and where its findings go among the files and notes found
    // before and after it.
    struct Deferred {
        std::string path, projectPath;
        fs::path real;
        std::vector<fs::path> walking;
        size_t filesAt = 0, notesAt = 0;
        std::vector<WalkedFile> files;
        std::vector<Note> notes;
        bool ok = true, stopped = false;
    };

    // A walker for one deferred folder, sharing the first one's root and stop check.
    Walker(const WalkOptions& options, const fs::path& root, std::mutex* stopLock)
        : opt_(options), root_(root), stopLock_(stopLock) {}

    void WalkDeferred() {
        if (deferred_.empty() || stopped_) return;
        std::mutex stopLock;
        auto walk = [&](Deferred& d) {
            // Each walker fills its own lists and touches one Deferred, so the results need no
            // lock.
            Walker w(opt_, root_, &stopLock);
            w.walking_ = std::move(d.walking);
            w.Folder(d.path, d.projectPath, d.real, kThreadedDepth);
            d.files = std::move(w.files_);
            d.notes = std::move(w.notes_);
            d.ok = w.ok_;
            d.stopped = w.stopped_;
        };
        const size_t threads = std::min<size_t>(8, deferred_.size());
        if (threads < 2) {
            walk(deferred_.front());
        } else {
            std::atomic<size_t> next{0};
            std::vector<std::jthread> workers;
            for (size_t t = 0; t < threads; ++t)
                workers.emplace_back([&] {
                    // fetch_add hands each index to one thread. The jthreads join when workers
                    // goes out of scope, before the merge below reads the results.
                    for (size_t n; (n = next.fetch_add(1)) < deferred_.size();) walk(deferred_[n]);
                });
        }
        size_t total = files_.size(), notes = notes_.size();
        for (const auto& d : deferred_) {
            total += d.files.size();
            notes += d.notes.size();
        }
        std::vector<WalkedFile> files;
        std::vector<Note> allNotes;
        files.reserve(total);
        allNotes.reserve(notes);
        size_t f = 0, m = 0;
        for (auto& d : deferred_) {
            // With files [a, b], one folder deferred at 1 holding [x, y] and another at 1 holding
            // [z], the result is a, x, y, z, b. This works because deferred_ is in walk order, so
            // filesAt and notesAt do not decrease.
            for (; f < d.filesAt; ++f) files.push_back(std::move(files_[f]));
            for (; m < d.notesAt; ++m) allNotes.push_back(std::move(notes_[m]));
            for (auto& file : d.files) files.push_back(std::move(file));
            for (auto& note : d.notes) allNotes.push_back(std::move(note));
            ok_ = ok_ && d.ok;
            stopped_ = stopped_ || d.stopped;
        }
        for (; f < files_.size(); ++f) files.push_back(std::move(files_[f]));
        for (; m < notes_.size(); ++m) allNotes.push_back(std::move(notes_[m]));
        files_ = std::move(files);
        notes_ = std::move(allNotes);
        deferred_.clear();
    }

    // Marks the walk as failed but lets it go on, so later problems are reported too.
    template <typename... Args>
    void Refuse(fmt::format_string<Args...> f, Args&&... args) {
        ok_ = false;
        notes_.push_back({true, fmt::format(f, std::forward<Args>(args)...)});
    }

    // The lock lets one walker thread at a time into the callback. The first walker has none,
    // since it asks only while no threads run.
    bool StopRequested() {
        if (!opt_.stopRequested) return false;
        if (!stopLock_) return opt_.stopRequested();
        std::lock_guard lock(*stopLock_);
        return opt_.stopRequested();
    }

    void Folder(const std::string& path, const std::string& projectPath, const fs::path& real, size_t depth) {
        // Asked once for each folder, not for each file. stopped_ stays set, so this walker's
        // remaining folders return without asking again.
        if (stopped_ || StopRequested()) {
            stopped_ = true;
            return;
        }
        if (depth == kThreadedDepth && !stopLock_) {
            Deferred& d = deferred_.emplace_back();
            d.path = path;
            d.projectPath = projectPath;
            d.real = real;
            // The chain goes along so that the deferred folder's walker can still spot a link back
            // to a folder above this one.
            d.walking = walking_;
            d.filesAt = files_.size();
            d.notesAt = notes_.size();
            return;
        }
        // Listed with readdir: the entry types come with the names, so a plain file costs no
        // more than its name (std::filesystem makes a path and an entry object for each).
        std::vector<std::pair<std::string, unsigned char>> names;  // name, d_type
        DIR* dir = ::opendir(path.c_str());
        int error = dir ? 0 : errno;
        if (dir) {
            // readdir returns null both at the end and on an error; only errno tells them apart,
            // so it starts at 0 and is saved before closedir can change it.
            errno = 0;
            while (const dirent* e = ::readdir(dir)) {
                std::string_view name = e->d_name;
                if (name != "." && name != "..") names.emplace_back(name, e->d_type);
            }
            error = errno;
            ::closedir(dir);
        }
        if (error) {
            Refuse("Cannot list {0}: {1}; its files would be missing from the pack", PrintablePath(projectPath),
                   std::strerror(error));
            return;
        }
        // readdir's order is arbitrary; sorting makes the walk repeatable and gives the path order
        // Run expects.
        std::sort(names.begin(), names.end());
        walking_.push_back(real);
        for (const auto& [name, type] : names) {
            if (name.empty() || name[0] == '.') continue;  // hidden: editor and version-control files
            std::string childPath;
            childPath.reserve(projectPath.size() + 1 + name.size());
            childPath.append(projectPath).append(1, '/').append(name);
            // Links, folders and entries whose type the file system does not report (DT_UNKNOWN)
            // take the slower way through Entry.
            if (type == DT_REG) {
                RegularFile(std::move(childPath));
                continue;
            }
            std::string child;
            child.reserve(path.size() + 1 + name.size());
            child.append(path).append(1, '/').append(name);
            std::error_code ec;
            fs::directory_entry entry(child, ec);
            if (ec) {
                Refuse("Cannot read {0}: {1}", PrintablePath(childPath), ec.message());
                continue;
            }
            Entry(entry, std::move(childPath), real, name, depth + 1);
        }
        walking_.pop_back();
    }

    // realParent / name is where the entry really is (links above it resolved).
    void Entry(const fs::directory_entry& entry, std::string projectPath, const fs::path& realParent,
               const std::string& name, size_t depth) {
        fs::path real;
        std::error_code ec;
        fs::file_status status = entry.symlink_status(ec);
        if (ec) {
            Refuse("Cannot read {0}: {1}", PrintablePath(projectPath), ec.message());
            return;
        }
        const bool link = fs::is_symlink(status);
        // Stays empty for a plain file, which needs no link check. A plain folder's real path is
        // its parent's plus the name, with no lookup.
        if (!link && fs::is_directory(status)) real = realParent / name;
        if (link) {
            // Read before resolving, so that a broken link can still be named by its target.
            std::string target = fs::read_symlink(entry.path(), ec).string();
            real = fs::canonical(entry.path(), ec);
            if (ec) {
                Refuse("{0} is a link to {1}, which cannot be followed: {2}", PrintablePath(projectPath),
                       PrintablePath(target), ec.message());
                return;
            }
            if (!IsWithin(real, root_)) {
                Refuse("{0} is a link to {1}, outside the project; only links that stay inside the project are "
                       "followed",
                       PrintablePath(projectPath), PrintablePath(real.string()));
                return;
            }
            status = fs::status(real, ec);
        }
        if (fs::is_directory(status)) {
            // Checked here so that a bad folder name gives one message rather than one for each
            // file inside.
            if (auto problem = AssetNameProblem(projectPath)) {
                Refuse("Cannot pack the folder {0}: {1}", PrintablePath(projectPath), *problem);
                return;
            }
            // Only a link can lead back up, so plain folders skip the search. With Assets/A/back
            // linking to Assets, walking_ holds Assets and Assets/A, and the link is refused; a
            // link to a sibling folder is followed, and the files are listed under the link's path
            // too.
            if (link && std::find(walking_.begin(), walking_.end(), real) != walking_.end()) {
                Refuse("{0} is a link to {1}, a folder that contains it; following it would never end",
                       PrintablePath(projectPath), PrintablePath(real.string()));
                return;
            }
            Folder(entry.path().native(), projectPath, real, depth);
        } else if (fs::is_regular_file(status)) {
            RegularFile(std::move(projectPath));
        } else {
            notes_.push_back({false, fmt::format("Skipped {0}: it is {1}, not a file to pack",
                                                 PrintablePath(projectPath), KindOf(status.type()))});
        }
    }

    void RegularFile(std::string projectPath) {
        // Asked before the name check, so an ignored file with an unusable name does not fail the
        // walk. Walker threads call ignored without a lock, so it must bear being run by several
        // at once.
        if (opt_.ignored && opt_.ignored(projectPath)) return;
        if (auto problem = AssetNameProblem(projectPath)) {
            Refuse("Cannot pack {0}: {1}", PrintablePath(projectPath), *problem);
            return;
        }
        files_.push_back({std::move(projectPath)});
    }

    const WalkOptions& opt_;
    fs::path root_;
    std::vector<fs::path> walking_;  // the real folders from Assets down to the current one
    std::vector<WalkedFile> files_;
    std::vector<Note> notes_;
    std::vector<Deferred> deferred_;  // the first walker's folders for threads, in walk order
    std::mutex* stopLock_ = nullptr;  // set in the walkers of deferred folders
    bool ok_ = true;
    bool stopped_ = false;
};

}  // namespace

std::optional<std::vector<WalkedFile>> WalkAssets(const WalkOptions& options) { return Walker(options).Run(); }

std::optional<std::string> AssetNameProblem(std::string_view projectPath) {
    for (size_t i = 0; i < projectPath.size();) {
        size_t n = Utf8SequenceAt(projectPath, i);
        if (n == 0) return "the name is not UTF-8, and bundles and their records carry UTF-8 names only";
        i += n;
    }
    if (projectPath.find('\\') != std::string_view::npos)
        return "the name holds a backslash, which asset paths read as a folder separator";
    return std::nullopt;
}

std::string PrintablePath(std::string_view path) {
    std::string out;
    for (size_t i = 0; i < path.size();) {
        size_t n = Utf8SequenceAt(path, i);
        uint8_t b = uint8_t(path[i]);
        // A bad byte is escaped alone and reading resumes at the next one, so one stray byte does
        // not hide the rest of the name. Control characters are escaped as well, which keeps a
        // message on one line: a newline comes out as \x0A.
        if (n == 0 || b < 0x20 || b == 0x7F) {
            out += fmt::format("\\x{0:02X}", b);
            ++i;
        } else {
            out.append(path.substr(i, n));
            i += n;
        }
    }
    return out;
}

}  // namespace velde::pack
