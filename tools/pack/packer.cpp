#include "tools/pack/packer.h"

#include "framework/base/const.h"
#include "framework/base/md5.h"

#include "engine/content/asset.h"
#include "engine/content/bundle.h"
#include "engine/content/bundle_writer.h"
#include "engine/content/byte_source.h"
#include "engine/content/serialized_object.h"
#include "engine/core/log.h"
#include "tools/pack/asset_kind.h"
#include "tools/pack/bundle_offset.h"
#include "tools/pack/dependency_graph.h"
#include "tools/pack/file_walk.h"
#include "tools/pack/json_record_check.h"
#include "tools/pack/lua_syntax_check.h"
#include "tools/pack/pack_rules.h"
#include "tools/pack/staged_output.h"

#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <charconv>
#include <ctime>
#include <deque>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <unordered_map>

namespace velde::pack {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

constexpr const char* kRootFiles[] = {"app_info.json", "HotUpdateConfig.json", "version.json", "settings.json"};
constexpr std::string_view kMainDirs[] = {kLuaBundleDir, kResBundleDir};

// Bumped whenever the same sources would pack to other bytes or other records, so a state
// file of an older tool is not trusted.
constexpr const char* kStateTool = "velde-pack/3";
constexpr int kStateFormat = 1;

// What tells a file unchanged without reading it. A file whose times fall within the last
// moments before the pack began is recorded without it (so it is read next time and compared
// by content), since a write in the same clock tick would leave all of these as they are.
struct FileIdentity {
    uint64_t size = 0;
    int64_t mtime = 0;  // ns
    int64_t ctime = 0;  // ns
    uint64_t inode = 0;
    bool known = false;

    bool operator==(const FileIdentity& o) const {
        return known && o.known && size == o.size && mtime == o.mtime && ctime == o.ctime && inode == o.inode;
    }
};

int64_t Nanoseconds(const struct timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

FileIdentity IdentityOf(const char* file) {
    struct stat st {};
    if (::stat(file, &st) != 0) return {};
    return {uint64_t(st.st_size), Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim), uint64_t(st.st_ino), true};
}
FileIdentity IdentityOf(const fs::path& file) { return IdentityOf(file.c_str()); }
FileIdentity IdentityOf(const std::string& file) { return IdentityOf(file.c_str()); }

// The last pack's record, as read from the state file. Its texts are views into the file's
// text (or, for the few fields that held escapes, into their unescaped copies), both kept here.
struct PreviousSource {
    FileIdentity identity;
    uint64_t size = 0;
    std::string_view md5;                                // of the content
    std::optional<std::vector<std::string>> references;  // of assets whose type is scanned
};
struct PreviousBundle {
    std::string_view md5;
    uint64_t size = 0;
    FileIdentity file;                     // of the written bundle file
    std::vector<std::string_view> assets;  // project paths, in pack order
};
struct PreviousPack {
    std::unique_ptr<const std::string> text;
    std::deque<std::string> unescaped;
    // In the record's order, which is the walk's: looked up in turn, by the index only when a
    // file came or went.
    std::vector<std::pair<std::string_view, PreviousSource>> sources;  // project path, record
    std::unordered_map<std::string_view, size_t> sourceIndex;        // built at the first miss
    size_t nextSource = 0;

    const PreviousSource* Source(std::string_view projectPath) {
        if (nextSource < sources.size() && sources[nextSource].first == projectPath)
            return &sources[nextSource++].second;
        if (sourceIndex.empty()) {
            sourceIndex.reserve(sources.size());
            for (size_t n = 0; n < sources.size(); ++n) sourceIndex.emplace(sources[n].first, n);
        }
        auto it = sourceIndex.find(projectPath);
        if (it == sourceIndex.end()) return nullptr;
        nextSource = it->second + 1;
        return &sources[it->second].second;
    }
    std::unordered_map<std::string_view, PreviousBundle> bundles;  // by path relative to OUT
};

struct SourceAsset {
    std::string projectPath;  // "Assets/GameResources/UI/a.png"
    std::string luaAssetPath;  // a Lua source's path as packed; empty: packed under projectPath
    std::string key;          // lower-cased AssetPath()
    std::string lowerProjectPath;  // lower-cased projectPath where it is not the key (Lua sources)
    std::string type;
    std::optional<std::string> data;  // read when needed: changed, or in a bundle built again
    FileIdentity identity;
    uint64_t size = 0;
    std::string md5;  // of the content, for the state file
    bool unchanged = false;           // the same content as the state file recorded
    std::optional<std::vector<std::string>> references;  // {"$asset": ...} paths, when scanned
    size_t bundle = 0;        // index into Pack::bundles

    std::string_view AssetPath() const { return luaAssetPath.empty() ? projectPath : luaAssetPath; }
};

struct BundlePlan {
    size_t mainDir = 0;  // index into kMainDirs
    std::string name;
    std::vector<size_t> assets;
    size_t indexInDir = 0;  // its number in the record ("abs" index)
    std::string md5;
    uint64_t size = 0;
    FileIdentity file;
    bool rebuilt = true;
};

std::optional<std::string> ReadWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(out).str();
}

std::string Generic(const fs::path& p) { return p.generic_string(); }

bool IsInside(const fs::path& child, const fs::path& parent) {
    auto c = fs::weakly_canonical(child), p = fs::weakly_canonical(parent);
    auto [pe, ce] = std::mismatch(p.begin(), p.end(), c.begin(), c.end());
    return pe == p.end();
}

class Packer {
public:
    explicit Packer(const PackOptions& options) : opt_(options) {}

    // The new tree is written into a staging folder beside the output and swapped in whole
    // at the end; any failure or stop before that leaves the output as it was.
    std::optional<PackSummary> Run() {
        const auto started = std::chrono::steady_clock::now();
        if (!CheckFolders() || !LoadRules()) return std::nullopt;
        if (!CollectAssets() || !CompileLuaSources() || !AssignBundles() || !ComputeDependencies())
            return std::nullopt;
        // The configuration's asset paths follow from the assignment alone: they are set out
        // while the bundles are written (which touches neither the keys nor the assignment).
        configPaths_ = std::async(std::launch::async, [this] {
            return std::array<std::string, 2>{ConfigPaths(0), ConfigPaths(1)};
        });
        if (!StartOutput() || !WriteBundles()) return std::nullopt;
        // The sources and bundles are settled: the state record is made ready while the rest is
        // written and compared, and written once the new tree is in place.
        std::future<std::string> state;
        if (!opt_.statePath.empty()) state = std::async(std::launch::async, [this] { return StateText(); });
        if (!WriteConfiguration() || !WriteBundleList() || !CopyRootFiles() || Stopped()) return std::nullopt;
        // Compared before the swap: the earlier tree is only readable until then.
        std::vector<BundleReport> reports = CompareWithLastOutput();
        if (!staged_->SwapIn()) return std::nullopt;
        // The replaced tree is removed while the state record is written.
        auto removal = std::async(std::launch::async, [this] { return staged_->RemoveReplaced(); });
        const bool writeState = state.valid();
        const std::string stateText = writeState ? state.get() : std::string();
        PackSummary summary;
        summary.assets = assets_.size();
        summary.bundles = bundles_.size();
        summary.incremental = previous_.has_value();
        summary.sourcesRead = sourcesRead_;
        for (const auto& b : bundles_) {
            summary.bundlesRebuilt += b.rebuilt;
            summary.totalSize += b.size;
        }
        summary.bundleReports = std::move(reports);
        for (const auto& [path, md5] : lastListed_)
            if (path != kConfigBundlePath && !listed_.count(path)) summary.removedBundles.push_back(path);
        // Nothing below needs the sources and the last pack's record: tens of thousands of small
        // blocks, freed on another thread while the record is written and the old tree removed.
        auto freed = std::async(std::launch::async, [bulk = TakeSources()]() mutable { bulk.reset(); });
        if (writeState) WriteState(stateText);
        if (auto problem = removal.get()) Warn("{0}", *problem);
        freed.get();
        summary.warnings = warnings_;
        summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        return summary;
    }

private:
    struct Sources {
        std::vector<SourceAsset> assets;
        std::unordered_map<std::string_view, size_t> sourceIndex, assetIndex;
        DependencyGraph graph{0};
        std::optional<PreviousPack> previous;
    };
    std::unique_ptr<Sources> TakeSources() {
        auto bulk = std::make_unique<Sources>();
        bulk->assets = std::move(assets_);
        bulk->sourceIndex = std::move(sourceIndex_);
        bulk->assetIndex = std::move(assetIndex_);
        bulk->graph = std::move(graph_);
        bulk->previous = std::move(previous_);
        assets_.clear();
        sourceIndex_.clear();
        assetIndex_.clear();
        graph_ = DependencyGraph(0);
        previous_.reset();
        return bulk;
    }

    template <typename... Args>
    void Warn(fmt::format_string<Args...> f, Args&&... args) {
        ++warnings_;
        Log::Warning(f, std::forward<Args>(args)...);
    }

    bool Stopped() {
        if (!opt_.stopRequested || !opt_.stopRequested()) return false;
        if (!stopReported_)
            Log::Error("Pack stopped before it finished; {0} is left as it was", opt_.out.string());
        stopReported_ = true;
        return true;
    }

    // What a pack writes, to tell an earlier pack's output from a folder holding anything else.
    static bool OwnedOutputEntry(const std::string& relative, bool folder) {
        std::string_view rel = relative;
        if (!folder && rel.ends_with(".tmp")) rel.remove_suffix(4);  // left by packs of older versions
        if (folder) return rel == "assets" || rel == kLuaBundleDir || rel == kResBundleDir;
        if (rel == kConfigBundlePath || rel == kBundleListFileName) return true;
        for (const char* name : kRootFiles)
            if (rel == name) return true;
        for (auto dir : kMainDirs)
            if (rel.size() > dir.size() + 1 && rel.starts_with(dir) && rel[dir.size()] == '/' && rel.ends_with("_ab") &&
                rel.find('/', dir.size() + 1) == std::string_view::npos)
                return true;
        return false;
    }

    bool StartOutput() {
        staged_ = StagedOutput::Begin(opt_.out, OwnedOutputEntry, warn_);
        if (!staged_) return false;
        root_ = staged_->path();
        return true;
    }

    bool CheckFolders() {
        std::error_code ec;
        if (!fs::is_directory(opt_.project, ec)) {
            Log::Error("Content project not found: {0}", opt_.project.string());
            return false;
        }
        assetsDir_ = opt_.project / "Assets";
        if (!fs::is_directory(assetsDir_, ec)) {
            Log::Error("Content project {0} has no Assets folder", opt_.project.string());
            return false;
        }
        if (IsInside(opt_.out, assetsDir_)) {
            Log::Error("Output folder {0} lies inside the project's Assets folder", opt_.out.string());
            return false;
        }
        if (IsInside(opt_.project, opt_.out)) {
            Log::Error("Output folder {0} holds the content project; the pack replaces the whole folder",
                       opt_.out.string());
            return false;
        }
        return true;
    }

    bool LoadRules() {
        std::string error;
        auto rules = PackRules::Load(opt_.project, &error);
        if (!rules) {
            Log::Error("Bad project file {0}", error);
            return false;
        }
        rules_ = std::move(*rules);
        rulesHash_ = Framework::Md5Hex(ReadWholeFile(opt_.project / std::string(kProjectFileName)).value_or(""));
        return true;
    }

    // What makes the state file's record apply to this pack: the same tool, output folder,
    // options and rules.
    Json StateKey() const {
        std::error_code ec;
        fs::path out = fs::weakly_canonical(fs::absolute(opt_.out, ec), ec);
        return Json{{"format", kStateFormat}, {"tool", kStateTool},      {"out", out.string()},
                    {"offset", opt_.offset},  {"luaCheck", opt_.checkLuaSources}, {"rules", rulesHash_}};
    }

    // The state file: its first line is the key (StateKey as JSON), then one line per source,
    //   S <project path> <identity or -> <size> <md5> <- or the reference count> <references...>
    // and one per bundle,
    //   B <path> <md5> <size> <identity or -> <asset count> <project paths...>
    // fields separated by tabs, with '\\', tab and newline escaped. Plain lines, since a big
    // project's record is read and written on every pack.
    static void AppendField(std::string& out, std::string_view field) {
        out += '\t';
        if (std::none_of(field.begin(), field.end(), [](char c) { return c == '\\' || c == '\t' || c == '\n'; })) {
            out += field;
            return;
        }
        for (char c : field) {
            if (c == '\\') out += "\\\\";
            else if (c == '\t') out += "\\t";
            else if (c == '\n') out += "\\n";
            else out += c;
        }
    }

    // The fields of a line (into `fields`, reused from line to line): views into the line, or
    // for a field that holds escapes, into its unescaped copy appended to `unescaped`.
    static void SplitFields(std::string_view line, std::vector<std::string_view>& fields,
                            std::deque<std::string>& unescaped) {
        fields.clear();
        for (size_t start = 0;;) {
            size_t tab = line.find('\t', start);
            std::string_view field = line.substr(start, tab == std::string_view::npos ? line.size() - start : tab - start);
            if (field.find('\\') != std::string_view::npos) {
                std::string& copy = unescaped.emplace_back();
                for (size_t i = 0; i < field.size(); ++i) {
                    char c = field[i];
                    if (c == '\\' && i + 1 < field.size()) {
                        char e = field[++i];
                        copy += e == 't' ? '\t' : e == 'n' ? '\n' : e;
                    } else {
                        copy += c;
                    }
                }
                field = copy;
            }
            fields.push_back(field);
            if (tab == std::string_view::npos) return;
            start = tab + 1;
        }
    }

    static void AppendNumber(std::string& out, auto n) {
        char digits[24];
        out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
    }

    // "size,mtime,ctime,inode", or "-" when not known.
    static void AppendIdentity(std::string& out, const FileIdentity& id) {
        out += '\t';
        if (!id.known) {
            out += '-';
            return;
        }
        AppendNumber(out, id.size);
        out += ',';
        AppendNumber(out, id.mtime);
        out += ',';
        AppendNumber(out, id.ctime);
        out += ',';
        AppendNumber(out, id.inode);
    }

    static FileIdentity IdentityFromText(std::string_view text) {
        FileIdentity id;
        const char *p = text.data(), *end = p + text.size();
        auto next = [&](auto& value, bool last) {
            auto [ptr, error] = std::from_chars(p, end, value);
            if (error != std::errc() || ptr == p || (last ? ptr != end : ptr == end || *ptr != ',')) return false;
            p = last ? ptr : ptr + 1;
            return true;
        };
        if (next(id.size, false) && next(id.mtime, false) && next(id.ctime, false) && next(id.inode, true))
            id.known = true;
        else
            id = {};
        return id;
    }

    static std::optional<uint64_t> Number(std::string_view text) {
        uint64_t n = 0;
        if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        std::from_chars(text.data(), text.data() + text.size(), n);
        return n;
    }

    // The state file's record when it applies to this pack; none means a full pack.
    void LoadState() {
        if (opt_.statePath.empty()) return;
        auto read = ReadWholeFile(opt_.statePath);
        if (!read) return;
        PreviousPack previous;
        previous.text = std::make_unique<const std::string>(std::move(*read));
        std::string_view rest = *previous.text;
        auto nextLine = [&rest]() -> std::optional<std::string_view> {
            if (rest.empty()) return std::nullopt;
            size_t end = rest.find('\n');
            if (end == std::string_view::npos) return std::nullopt;  // a torn file ends mid-line
            std::string_view line = rest.substr(0, end);
            rest.remove_prefix(end + 1);
            return line;
        };
        auto keyLine = nextLine();
        if (!keyLine || *keyLine != StateKey().dump()) return;
        // Without the configuration bundle the output folder is not the one recorded.
        std::error_code ec;
        if (!fs::is_regular_file(opt_.out / std::string(kConfigBundlePath), ec)) return;
        std::vector<std::string_view> f;
        while (auto line = nextLine()) {
            SplitFields(*line, f, previous.unescaped);
            if (f[0] == "S" && f.size() >= 6) {
                PreviousSource source;
                source.identity = IdentityFromText(f[2]);
                auto size = Number(f[3]);
                if (!size) return;
                source.size = *size;
                source.md5 = f[4];
                if (f[5] != "-") {
                    auto count = Number(f[5]);
                    if (!count || f.size() != 6 + *count) return;
                    source.references.emplace(f.begin() + 6, f.end());
                } else if (f.size() != 6) {
                    return;
                }
                previous.sources.emplace_back(f[1], std::move(source));
            } else if (f[0] == "B" && f.size() >= 6) {
                PreviousBundle bundle;
                bundle.md5 = f[2];
                auto size = Number(f[3]), count = Number(f[5]);
                if (!size || !count || f.size() != 6 + *count) return;
                bundle.size = *size;
                bundle.file = IdentityFromText(f[4]);
                bundle.assets.assign(f.begin() + 6, f.end());
                previous.bundles.emplace(f[1], std::move(bundle));
            } else {
                return;  // a record of another shape: packed in full
            }
        }
        if (!rest.empty()) return;
        previous_ = std::move(previous);
    }

    // The state record of this pack (see LoadState).
    std::string StateText() const {
        std::string text = StateKey().dump() + "\n";
        text.reserve(text.size() + assets_.size() * 256);
        for (const auto& a : assets_) {
            FileIdentity id = a.identity;
            // A file written within the last moments may change again in the same clock tick.
            if (id.mtime >= recentSince_ || id.ctime >= recentSince_) id.known = false;
            text += 'S';
            AppendField(text, a.projectPath);
            AppendIdentity(text, id);
            text += '\t';
            AppendNumber(text, a.size);
            AppendField(text, a.md5);
            text += '\t';
            if (a.references) {
                AppendNumber(text, a.references->size());
                for (const auto& r : *a.references) AppendField(text, r);
            } else {
                text += '-';
            }
            text += '\n';
        }
        for (size_t b = 0; b < bundles_.size(); ++b) {
            const auto& plan = bundles_[b];
            text += 'B';
            AppendField(text, BundlePath(b));
            AppendField(text, plan.md5);
            text += '\t';
            AppendNumber(text, plan.size);
            AppendIdentity(text, plan.file);
            text += '\t';
            AppendNumber(text, plan.assets.size());
            for (size_t i : plan.assets) AppendField(text, assets_[i].projectPath);
            text += '\n';
        }
        return text;
    }

    // Written once the new tree is in place. Losing it costs only a full pack next time.
    void WriteState(const std::string& text) {
        std::error_code ec;
        if (opt_.statePath.has_parent_path()) fs::create_directories(opt_.statePath.parent_path(), ec);
        // Not synced: a state file lost or torn by a crash only means a full pack next time.
        const std::string temp = opt_.statePath.string() + ".tmp";
        {
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            out.write(text.data(), std::streamsize(text.size()));
            out.close();
            if (out && std::rename(temp.c_str(), opt_.statePath.c_str()) == 0) return;
        }
        fs::remove(temp, ec);
        Warn("Cannot write the pack state {0}; the next pack reads every source again", opt_.statePath.string());
    }

    // The bundle list of the tree the output folder holds now: what the last pack wrote.
    void ReadLastOutput() {
        auto text = ReadWholeFile(opt_.out / std::string(kBundleListFileName));
        if (!text) return;
        const nlohmann::json list = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
        if (!list.is_object() || !list.contains("files") || !list["files"].is_object()) return;
        for (const auto& [path, info] : list["files"].items())
            if (info.is_object() && info.contains("strmd5") && info["strmd5"].is_string())
                lastListed_[path] = info["strmd5"].get<std::string>();
    }

    bool CollectAssets() {
        WalkOptions walk;
        walk.project = opt_.project;
        walk.ignored = [this](std::string_view projectPath) { return rules_.Ignored(projectPath); };
        walk.warn = warn_;
        walk.stopRequested = [this] { return Stopped(); };
        // Files written from here on may be written again within the same clock tick.
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        recentSince_ = Nanoseconds(now) - kRecentWindowNs;
        // The last pack's record and bundle list are read while the project is walked (neither
        // side touches what the other fills in).
        std::jthread earlier([this] {
            LoadState();
            ReadLastOutput();
        });
        auto files = WalkAssets(walk);
        if (!files) return false;
        // Every file is looked at; a few threads share that.
        std::vector<FileIdentity> identities(files->size());
        {
            const size_t threads = std::min<size_t>(8, 1 + files->size() / 1024);
            std::vector<std::thread> workers;
            for (size_t t = 0; t < threads; ++t)
                // A run of files each, so that threads are seldom in the same folder at once.
                workers.emplace_back([&, t] {
                    std::string file;
                    const size_t end = files->size() * (t + 1) / threads;
                    for (size_t n = files->size() * t / threads; n < end; ++n) {
                        FileOf((*files)[n].projectPath, file);
                        identities[n] = IdentityOf(file);
                    }
                });
            for (auto& w : workers) w.join();
        }
        earlier.join();
        // Reserved whole: the indexes below hold views of the assets' own strings.
        assets_.reserve(files->size());
        assetIndex_.reserve(files->size());
        // The type of a file follows from its extension alone (the lower-cased one).
        std::unordered_map<std::string, std::string> typeByExtension;
        for (size_t n = 0; n < files->size(); ++n) {
            std::string& projectPath = (*files)[n].projectPath;
            if (Stopped()) return false;
            if (opt_.progress) opt_.progress("reading", n + 1, files->size());
            SourceAsset a;
            a.projectPath = std::move(projectPath);
            // Names hold no backslash (the walk refuses them): the lookup form is the lower case.
            std::string lower = NormalizeAssetPath(a.projectPath);
            const std::string extension = LowerExtension(a.projectPath);
            const bool lua = extension == ".lua";
            if (lua && lower.starts_with("assets/lua/")) {
                a.luaAssetPath = AssetPathFor(a.projectPath);
                a.key = NormalizeAssetPath(a.luaAssetPath);
                a.lowerProjectPath = std::move(lower);
            } else {
                a.key = std::move(lower);
            }
            // The script loader reads sources as text, whatever the project maps ".lua" to.
            if (lua && a.key.starts_with("assets/luabundle/")) {  // as MainDirOf tells
                a.type = TextAsset::kTypeName;
            } else {
                auto [type, added] = typeByExtension.try_emplace(extension);
                if (added) type->second = rules_.TypeFor(a.projectPath);
                a.type = type->second;
            }
            a.identity = identities[n];
            const PreviousSource* before = nullptr;
            if (previous_) {
                const PreviousSource* recorded = previous_->Source(a.projectPath);
                if (recorded &&
                    (ReferenceScanFor(a.type) == ReferenceScan::None || recorded->references))
                    before = recorded;
            }
            if (before && before->identity == a.identity) {
                a.unchanged = true;
                a.size = before->size;
                a.md5 = before->md5;
            } else {
                if (!ReadData(a)) return false;
                a.size = a.data->size();
                if (!opt_.statePath.empty()) a.md5 = Framework::Md5Hex(*a.data);
                // Touched or written again with the same bytes: nothing to build.
                a.unchanged = before && before->size == a.size && before->md5 == a.md5;
            }
            if (a.unchanged) a.references = before->references;
            const size_t index = assets_.size();
            const SourceAsset& kept = assets_.emplace_back(std::move(a));
            // The first asset of a key is the one kept: a second one is a case clash.
            if (auto [it, added] = assetIndex_.emplace(kept.key, index); !added) {
                Log::Error("{0} and {1} would be the same asset path {2} (paths ignore letter case)",
                           assets_[it->second].projectPath, kept.projectPath, kept.key);
                return false;
            }
        }
        return true;
    }

    // Where the walk found a file: its project path below the project folder, through the same
    // Assets folder path the walk started from.
    void FileOf(std::string_view projectPath, std::string& file) const {
        constexpr std::string_view kAssets = "Assets";
        file.assign(assetsDir_.native()).append(projectPath.substr(kAssets.size()));
    }

    bool ReadData(SourceAsset& a) {
        if (a.data) return true;
        std::string file;
        FileOf(a.projectPath, file);
        a.data = ReadWholeFile(file);
        if (!a.data) {
            Log::Error("Cannot read {0}", file);
            return false;
        }
        ++sourcesRead_;
        return true;
    }

    // A script that cannot compile would only fail when the game requires it; every broken
    // one is reported before anything is written. Scripts the last pack compiled and that
    // have not changed since are not compiled again.
    bool CompileLuaSources() const {
        bool ok = true;
        if (!opt_.checkLuaSources) return ok;
        for (const auto& a : assets_) {
            if (MainDirOf(a) != 0 || a.unchanged) continue;
            if (auto error = LuaSyntaxError(*a.data, a.projectPath)) {
                Log::Error("Lua source does not compile: {0}", *error);
                ok = false;
            }
        }
        return ok;
    }

    // Lua sources are read by the script loader as "assets/luabundle/<module>.lua.bytes".
    static std::string AssetPathFor(const std::string& projectPath) {
        std::string lower = NormalizeAssetPath(projectPath);
        if (IsLuaSource(projectPath) && lower.rfind("assets/lua/", 0) == 0)
            return "Assets/LuaBundle/" + projectPath.substr(11) + ".bytes";
        return projectPath;
    }

    static size_t MainDirOf(const SourceAsset& a) {
        return IsLuaSource(a.projectPath) && a.key.rfind("assets/luabundle/", 0) == 0 ? 0 : 1;
    }

    bool AssignBundles() {
        std::map<std::pair<size_t, std::string>, size_t> byName;
        // Without rules of the project's own, a file's bundle follows from its folder (and main
        // directory) alone: asked once per folder.
        std::map<std::pair<size_t, std::string_view>, size_t> byFolder;
        for (size_t i = 0; i < assets_.size(); ++i) {
            auto& a = assets_[i];
            size_t dir = MainDirOf(a);
            const std::string_view folder = std::string_view(a.projectPath).substr(0, a.projectPath.rfind('/'));
            if (rules_.rules.empty()) {
                if (auto known = byFolder.find({dir, folder}); known != byFolder.end()) {
                    a.bundle = known->second;
                    bundles_[known->second].assets.push_back(i);
                    continue;
                }
            }
            std::string name = rules_.BundleFor(a.projectPath, dir == 0);
            auto [it, added] = byName.try_emplace({dir, name}, 0);
            if (added) {
                it->second = bundles_.size();
                bundles_.push_back(BundlePlan{dir, name, {}, 0, {}, 0, {}, true});
            }
            if (rules_.rules.empty()) byFolder.emplace(std::pair{dir, folder}, it->second);
            a.bundle = it->second;
            bundles_[it->second].assets.push_back(i);
        }
        // Number bundles per main directory in name order: that is the "abs" order.
        std::vector<size_t> order(bundles_.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](size_t x, size_t y) {
            return std::tie(bundles_[x].mainDir, bundles_[x].name) < std::tie(bundles_[y].mainDir, bundles_[y].name);
        });
        std::vector<BundlePlan> sorted;
        std::vector<size_t> renumber(bundles_.size());
        for (size_t i : order) {
            renumber[i] = sorted.size();
            sorted.push_back(std::move(bundles_[i]));
        }
        bundles_ = std::move(sorted);
        for (auto& a : assets_) a.bundle = renumber[a.bundle];
        size_t counts[2] = {0, 0};
        for (auto& b : bundles_) b.indexInDir = counts[b.mainDir]++;
        return true;
    }

    // Made when the first reference is resolved: most projects' assets refer to nothing.
    void IndexSources() {
        sourceIndex_.reserve(assets_.size());
        for (size_t i = 0; i < assets_.size(); ++i) {
            const auto& a = assets_[i];
            sourceIndex_.insert_or_assign(a.lowerProjectPath.empty() ? a.key : a.lowerProjectPath, i);
        }
    }

    const SourceAsset* Resolve(const std::string& reference) const {
        std::string key = NormalizeAssetPath(reference);
        if (auto it = sourceIndex_.find(key); it != sourceIndex_.end()) return &assets_[it->second];
        if (auto it = assetIndex_.find(key); it != assetIndex_.end()) return &assets_[it->second];
        return nullptr;
    }

    bool ComputeDependencies() {
        graph_ = DependencyGraph(bundles_.size());
        bool ok = true;
        for (auto& a : assets_) {
            ReferenceScan scan = ReferenceScanFor(a.type);
            if (scan == ReferenceScan::None) continue;
            if (!a.references) {
                // Data assets and materials may be binary: only JSON ones can refer to others.
                const nlohmann::json data = nlohmann::json::parse(*a.data, nullptr, /*allow_exceptions=*/false);
                if (data.is_discarded()) {
                    if (scan == ReferenceScan::IfJson) {
                        a.references.emplace();
                        continue;
                    }
                    Log::Error("{0}: not valid JSON", a.projectPath);
                    ok = false;
                    continue;
                }
                std::string error;
                auto refs = ListSerializedAssetReferences(data, &error);
                if (!refs) {
                    Log::Error("{0}: {1}", a.projectPath, error);
                    ok = false;
                    continue;
                }
                a.references = std::vector<std::string>(refs->begin(), refs->end());
            }
            for (const auto& ref : *a.references) {
                if (sourceIndex_.empty()) IndexSources();
                const SourceAsset* target = Resolve(ref);
                if (!target) {
                    Warn("{0}: reference to missing asset {1}", a.projectPath, ref);
                    continue;
                }
                const auto& from = bundles_[a.bundle];
                const auto& to = bundles_[target->bundle];
                if (a.bundle == target->bundle) continue;
                if (from.mainDir != to.mainDir) {
                    Warn("{0}: reference to {1} crosses from {2} to {3}; bundles depend only within one directory",
                         a.projectPath, target->projectPath, kMainDirs[from.mainDir], kMainDirs[to.mainDir]);
                    continue;
                }
                graph_.AddEdge(a.bundle, target->bundle, a.projectPath + " -> " + target->projectPath);
            }
        }
        for (const auto& cycle : graph_.FindCycles()) {
            std::vector<std::string> names, reasons;
            for (size_t b : cycle) {
                names.push_back(BundlePath(b));
                for (size_t d : graph_.DirectDependencies(b))
                    if (std::binary_search(cycle.begin(), cycle.end(), d)) reasons.push_back(graph_.Why(b, d));
            }
            Log::Error("Bundles {0} depend on each other ({1}); a bundle cannot load before itself: put these assets "
                       "in one bundle with a rule in {2}",
                       fmt::join(names, ", "), fmt::join(reasons, "; "), kProjectFileName);
            ok = false;
        }
        return ok;
    }

    std::string BundlePath(size_t b) const {
        return fmt::format("{0}/{1}", kMainDirs[bundles_[b].mainDir], bundles_[b].name);
    }

    bool WriteBundles() {
        std::error_code ec;
        for (auto dir : kMainDirs) fs::create_directories(root_ / std::string(dir), ec);
        if (ec) {
            Log::Error("Cannot create {0}: {1}", root_.string(), ec.message());
            return false;
        }
        for (size_t b = 0; b < bundles_.size(); ++b) {
            if (Stopped()) return false;
            auto& plan = bundles_[b];
            std::string relative = BundlePath(b);
            if (!TakeOver(plan, relative)) {
                BundleWriter writer;
                for (size_t i : plan.assets) {
                    auto& a = assets_[i];
                    if (!ReadData(a)) return false;
                    // Not kept: a big project is never held in memory whole.
                    bool added = writer.Add(a.AssetPath(), a.type, std::move(*a.data));
                    a.data.reset();
                    if (!added) return false;
                }
                std::string bytes = writer.Build();
                if (opt_.offset) bytes = WithOffsetPrefix(bytes, uint64_t(BundleOffsetForPath(relative)));
                if (!WriteFileReplacing(Generic(root_ / relative), bytes)) return false;
                plan.md5 = Framework::Md5Hex(bytes);
                plan.size = bytes.size();
                plan.file = IdentityOf(root_ / relative);
                plan.rebuilt = true;
            }
            listed_[relative] = {plan.md5, plan.size};
            if (opt_.progress) opt_.progress("writing", b + 1, bundles_.size());
        }
        return true;
    }

    // A bundle whose sources are the ones the last pack put there, none changed since, is
    // the earlier output's file as it is, provided that file is still the one written then.
    bool TakeOver(BundlePlan& plan, const std::string& relative) {
        if (!previous_) return false;
        auto it = previous_->bundles.find(relative);
        if (it == previous_->bundles.end() || it->second.assets.size() != plan.assets.size()) return false;
        for (size_t n = 0; n < plan.assets.size(); ++n) {
            const auto& a = assets_[plan.assets[n]];
            if (!a.unchanged || a.projectPath != it->second.assets[n]) return false;
        }
        // The change time is left out: linking the file into each new tree changes it.
        const fs::path earlier = opt_.out / relative;
        FileIdentity now = IdentityOf(earlier), then = it->second.file;
        now.ctime = then.ctime;
        if (!(now == then)) return false;
        std::error_code ec;
        fs::create_hard_link(earlier, root_ / relative, ec);
        if (ec) {
            ec.clear();
            fs::copy_file(earlier, root_ / relative, fs::copy_options::overwrite_existing, ec);
            if (ec) return false;
            plan.file = IdentityOf(root_ / relative);
        } else {
            plan.file = now;  // the same file (only its change time moved, which is not compared)
        }
        plan.md5 = it->second.md5;
        plan.size = it->second.size;
        plan.rebuilt = false;
        return true;
    }

    // Reports of every bundle, compared with the tree the output folder still holds: a bundle
    // of the same path and digest is unchanged; otherwise the two tables are compared entry by
    // entry (path, type, size and checksum).
    std::vector<BundleReport> CompareWithLastOutput() const {
        std::vector<BundleReport> reports;
        for (size_t b = 0; b < bundles_.size(); ++b) {
            const auto& plan = bundles_[b];
            BundleReport r;
            r.path = BundlePath(b);
            r.name = plan.name;
            r.size = plan.size;
            r.md5 = plan.md5;
            r.rebuilt = plan.rebuilt;
            for (size_t i : plan.assets) r.assets.push_back(assets_[i].projectPath);
            std::sort(r.assets.begin(), r.assets.end());
            for (size_t d : graph_.LoadOrder(b)) r.dependencies.push_back(bundles_[d].name);
            auto last = lastListed_.find(r.path);
            if (last == lastListed_.end()) {
                r.change = BundleReport::Change::Added;
                r.assetsAdded = r.assets;
            } else if (last->second == plan.md5) {
                r.change = BundleReport::Change::Unchanged;
            } else {
                r.change = BundleReport::Change::Changed;
                CompareTables(r);
            }
            reports.push_back(std::move(r));
        }
        return reports;
    }

    std::optional<std::vector<bundle_format::Entry>> ReadTable(const fs::path& file, const std::string& relative) const {
        std::string error;
        for (uint64_t offset : {uint64_t(0), uint64_t(BundleOffsetForPath(relative))})
            if (auto image = Bundle::ReadImage(file.string(), offset, &error)) return std::move(image->entries);
        return std::nullopt;
    }

    void CompareTables(BundleReport& r) const {
        auto before = ReadTable(opt_.out / r.path, r.path);
        auto after = ReadTable(root_ / r.path, r.path);
        if (!before || !after) {
            r.assetsChanged = r.assets;  // an unreadable earlier bundle: all of it is new
            return;
        }
        std::map<std::string, const bundle_format::Entry*> old;
        for (const auto& e : *before) old[e.path] = &e;
        for (const auto& e : *after) {
            auto it = old.find(e.path);
            if (it == old.end()) {
                r.assetsAdded.push_back(ProjectPathOf(e.assetPath));
                continue;
            }
            const auto& o = *it->second;
            if (o.typeName != e.typeName || o.size != e.size || o.crc != e.crc || o.assetPath != e.assetPath)
                r.assetsChanged.push_back(ProjectPathOf(e.assetPath));
            old.erase(it);
        }
        for (const auto& [key, e] : old) r.assetsRemoved.push_back(ProjectPathOf(e->assetPath));
        for (auto* list : {&r.assetsAdded, &r.assetsChanged, &r.assetsRemoved}) std::sort(list->begin(), list->end());
    }

    // The project path of an asset path as packed (Lua sources are packed under another name).
    static std::string ProjectPathOf(const std::string& packed) {
        constexpr std::string_view kLua = "Assets/LuaBundle/", kBytes = ".bytes";
        if (packed.starts_with(kLua) && packed.ends_with(kBytes))
            return "Assets/Lua/" + packed.substr(kLua.size(), packed.size() - kLua.size() - kBytes.size());
        return packed;
    }

    // A file of the new tree that the earlier output holds with the same bytes is linked over
    // (no new file to write and flush); any other is written.
    bool WriteOrKeep(const std::string& relative, std::string_view bytes) {
        const fs::path earlier = opt_.out / relative;
        std::error_code ec;
        if (fs::is_regular_file(earlier, ec) && fs::file_size(earlier, ec) == bytes.size() && !ec &&
            ReadWholeFile(earlier) == bytes) {
            fs::create_hard_link(earlier, root_ / relative, ec);
            if (!ec) return true;
        }
        return WriteFileReplacing(Generic(root_ / relative), bytes);
    }

    // A string as the JSON writer puts it: quotes, backslashes and control characters escaped,
    // the rest (UTF-8, which every name is) as it is.
    static void AppendJsonString(std::string& out, std::string_view text) {
        out += '"';
        for (char ch : text) {
            const auto c = static_cast<unsigned char>(ch);
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    if (c < 0x20) fmt::format_to(std::back_inserter(out), "\\u{0:04x}", unsigned(c));
                    else out += ch;
            }
        }
        out += '"';
    }

    // The configuration record of one main directory, in the layout of the JSON writer's
    // one-space indent (the form the runtime has always been given):
    //   {"BundleType": 0|1, "abs": [bundle names], "paths": {asset key: abs index},
    //    "infos": {"<abs index>": {"size", "fileHash", "allDependencies": [abs indexes]}}}
    // Written straight to text: ten thousand paths as objects cost more than the rest of a
    // small pack.
    // The "paths" member of a main folder's configuration: asset key -> its bundle's number.
    std::string ConfigPaths(size_t dir) const {
        std::vector<std::pair<std::string_view, size_t>> paths;  // key -> abs index, sorted
        for (const auto& a : assets_)
            if (bundles_[a.bundle].mainDir == dir) paths.emplace_back(a.key, bundles_[a.bundle].indexInDir);
        std::sort(paths.begin(), paths.end());
        std::string out;
        if (paths.empty()) {
            out += "{}";
        } else {
            out.reserve(paths.size() * 64);
            out += "{\n";
            for (size_t n = 0; n < paths.size(); ++n) {
                out += n ? ",\n  " : "  ";
                AppendJsonString(out, paths[n].first);
                out += ": ";
                AppendNumber(out, paths[n].second);
            }
            out += "\n }";
        }
        return out;
    }

    // A JSON array or object as the record is laid out: "[]" or "{}" when empty, otherwise one
    // item per line indented one step deeper than `depth`, the closing bracket at `depth`.
    template <typename WriteItem>
    static void AppendBlock(std::string& out, char open, char close, size_t count, size_t depth, WriteItem writeItem) {
        out += open;
        if (count > 0) {
            for (size_t n = 0; n < count; ++n) {
                out += n ? ",\n" : "\n";
                out.append(depth + 1, ' ');
                writeItem(n);
            }
            out += '\n';
            out.append(depth, ' ');
        }
        out += close;
    }

    std::string ConfigText(size_t dir, std::string_view paths) const {
        std::vector<size_t> inDir;
        for (size_t b = 0; b < bundles_.size(); ++b)
            if (bundles_[b].mainDir == dir) inDir.push_back(b);

        std::string out;
        out.reserve(64 + paths.size() + inDir.size() * 128);
        out += "{\n \"BundleType\": ";
        out += opt_.offset ? '1' : '0';
        out += ",\n \"abs\": ";
        AppendBlock(out, '[', ']', inDir.size(), 1, [&](size_t n) { AppendJsonString(out, bundles_[inDir[n]].name); });
        out += ",\n \"paths\": ";
        out += paths;
        out += ",\n \"infos\": ";
        AppendBlock(out, '{', '}', inDir.size(), 1, [&](size_t n) {
            const auto& plan = bundles_[inDir[n]];
            out += '"';
            AppendNumber(out, plan.indexInDir);
            out += "\": {\n   \"size\": ";
            AppendNumber(out, plan.size);
            out += ",\n   \"fileHash\": ";
            AppendJsonString(out, plan.md5);
            out += ",\n   \"allDependencies\": ";
            const auto deps = graph_.LoadOrder(inDir[n]);
            AppendBlock(out, '[', ']', deps.size(), 3, [&](size_t k) { AppendNumber(out, bundles_[deps[k]].indexInDir); });
            out += "\n  }";
        });
        out += "\n}";
        return out;
    }

    bool WriteConfiguration() {
        const std::array<std::string, 2> paths = configPaths_.get();
        BundleWriter writer;
        for (size_t dir = 0; dir < 2; ++dir) {
            std::string_view mainDir = kMainDirs[dir];
            std::string name = fmt::format("{0}_cfg.json", mainDir.substr(mainDir.rfind('/') + 1));
            writer.Add(name, TextAsset::kTypeName, ConfigText(dir, paths[dir]));
        }
        const std::string bytes = writer.Build();
        // The digest is worked out while the file is written and flushed.
        auto digest = std::async(std::launch::async, [&bytes] { return Framework::Md5Hex(bytes); });
        if (!WriteOrKeep(std::string(kConfigBundlePath), bytes)) return false;
        listed_[std::string(kConfigBundlePath)] = {digest.get(), bytes.size()};
        return true;
    }

    bool WriteBundleList() {
        Json files = Json::object();
        for (const auto& [path, info] : listed_) files[path] = Json{{"strmd5", info.first}, {"size", info.second}};
        Json list{{"platform", Framework::PlatformHelper::PlatformName}, {"files", std::move(files)}};
        return WriteOrKeep(std::string(kBundleListFileName), list.dump(1));
    }

    bool CopyRootFiles() {
        for (const char* name : kRootFiles) {
            fs::path source = opt_.project / name;
            std::error_code ec;
            if (!fs::exists(source, ec)) {
                if (std::string_view(name) == "app_info.json")
                    Warn("Content project {0} has no app_info.json; the packaged app cannot boot without it",
                         opt_.project.string());
                continue;
            }
            auto bytes = ReadWholeFile(source);
            if (!bytes) {
                Log::Error("Cannot read {0}", source.string());
                return false;
            }
            // Copied as they are all the same: the app copes with a record it cannot read.
            if (auto problem = JsonRecordProblem(*bytes))
                Warn("{0}: {1}; it is copied as it is, but the app cannot read it", source.string(), *problem);
            if (!WriteOrKeep(name, *bytes)) return false;
        }
        return true;
    }

    const PackOptions& opt_;
    fs::path assetsDir_;
    PackRules rules_;
    std::vector<SourceAsset> assets_;
    // Views of the assets' strings (assets_ is not resized once collected).
    std::unordered_map<std::string_view, size_t> sourceIndex_;  // lower-cased project path -> asset
    std::unordered_map<std::string_view, size_t> assetIndex_;   // asset key -> asset
    std::vector<BundlePlan> bundles_;
    DependencyGraph graph_{0};
    std::unique_ptr<StagedOutput> staged_;
    fs::path root_;  // the staging folder the new tree is written to
    bool stopReported_ = false;
    std::function<void(const std::string&)> warn_ = [this](const std::string& message) { Warn("{0}", message); };
    std::map<std::string, std::pair<std::string, uint64_t>> listed_;  // relative path -> (md5, size)
    std::map<std::string, std::string> lastListed_;  // the earlier output's list: relative path -> md5
    std::optional<PreviousPack> previous_;
    std::future<std::array<std::string, 2>> configPaths_;  // ConfigPaths of both main folders
    std::string rulesHash_;
    static constexpr int64_t kRecentWindowNs = 100'000'000;
    int64_t recentSince_ = 0;
    size_t sourcesRead_ = 0;
    size_t warnings_ = 0;
};

}  // namespace

std::optional<PackSummary> PackProject(const PackOptions& options) { return Packer(options).Run(); }

}  // namespace velde::pack
