#include "tools/pack/packer.h"

#include "framework/base/const.h"
#include "framework/base/md5.h"

#include "engine/content/asset.h"
#include "engine/content/bundle.h"
#include "engine/content/bundle_writer.h"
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

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace velde::pack {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

constexpr const char* kRootFiles[] = {"app_info.json", "HotUpdateConfig.json", "version.json", "settings.json"};
constexpr std::string_view kMainDirs[] = {kLuaBundleDir, kResBundleDir};

struct SourceAsset {
    fs::path file;
    std::string projectPath;  // "Assets/GameResources/UI/a.png"
    std::string assetPath;    // as packed; differs for Lua sources
    std::string key;          // lower-cased assetPath
    std::string type;
    std::string data;
    size_t bundle = 0;        // index into Pack::bundles
};

struct BundlePlan {
    size_t mainDir = 0;  // index into kMainDirs
    std::string name;
    std::vector<size_t> assets;
    size_t indexInDir = 0;  // its number in the record ("abs" index)
    std::string md5;
    uint64_t size = 0;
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
        if (!CheckFolders() || !LoadRules() || !CollectAssets() || !CompileLuaSources() || !AssignBundles() ||
            !ComputeDependencies() || !StartOutput() || !WriteBundles() || !WriteConfiguration() ||
            !WriteBundleList() || !CopyRootFiles() || Stopped() || !staged_->Commit(warn_))
            return std::nullopt;
        return PackSummary{assets_.size(), bundles_.size(), warnings_};
    }

private:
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
        return true;
    }

    bool CollectAssets() {
        WalkOptions walk;
        walk.project = opt_.project;
        walk.ignored = [this](std::string_view projectPath) { return rules_.Ignored(projectPath); };
        walk.warn = warn_;
        walk.stopRequested = [this] { return Stopped(); };
        auto files = WalkAssets(walk);
        if (!files) return false;
        std::map<std::string, std::string> byKey;  // asset key -> project path, to catch case clashes
        for (size_t n = 0; n < files->size(); ++n) {
            const fs::path& file = (*files)[n].path;
            std::string& projectPath = (*files)[n].projectPath;
            if (Stopped()) return false;
            if (opt_.progress) opt_.progress("reading", n + 1, files->size());
            auto data = ReadWholeFile(file);
            if (!data) {
                Log::Error("Cannot read {0}", file.string());
                return false;
            }
            SourceAsset a;
            a.file = file;
            a.projectPath = projectPath;
            a.assetPath = AssetPathFor(projectPath);
            a.key = NormalizeAssetPath(a.assetPath);
            // The script loader reads sources as text, whatever the project maps ".lua" to.
            a.type = MainDirOf(a) == 0 ? std::string(TextAsset::kTypeName) : rules_.TypeFor(projectPath);
            a.data = std::move(*data);
            if (auto [it, added] = byKey.emplace(a.key, projectPath); !added) {
                Log::Error("{0} and {1} would be the same asset path {2} (paths ignore letter case)", it->second,
                           projectPath, a.key);
                return false;
            }
            sourceIndex_[NormalizeAssetPath(projectPath)] = assets_.size();
            assetIndex_[a.key] = assets_.size();
            assets_.push_back(std::move(a));
        }
        return true;
    }

    // A script that cannot compile would only fail when the game requires it; every broken
    // one is reported before anything is written.
    bool CompileLuaSources() const {
        bool ok = true;
        if (!opt_.checkLuaSources) return ok;
        for (const auto& a : assets_) {
            if (MainDirOf(a) != 0) continue;
            if (auto error = LuaSyntaxError(a.data, a.projectPath)) {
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
        for (size_t i = 0; i < assets_.size(); ++i) {
            auto& a = assets_[i];
            size_t dir = MainDirOf(a);
            std::string name = rules_.BundleFor(a.projectPath, dir == 0);
            auto [it, added] = byName.try_emplace({dir, name}, 0);
            if (added) {
                it->second = bundles_.size();
                bundles_.push_back(BundlePlan{dir, name, {}, 0, {}, 0});
            }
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

    const SourceAsset* Resolve(const std::string& reference) const {
        std::string key = NormalizeAssetPath(reference);
        if (auto it = sourceIndex_.find(key); it != sourceIndex_.end()) return &assets_[it->second];
        if (auto it = assetIndex_.find(key); it != assetIndex_.end()) return &assets_[it->second];
        return nullptr;
    }

    bool ComputeDependencies() {
        graph_ = DependencyGraph(bundles_.size());
        bool ok = true;
        for (const auto& a : assets_) {
            ReferenceScan scan = ReferenceScanFor(a.type);
            if (scan == ReferenceScan::None) continue;
            // Data assets and materials may be binary: only JSON ones can refer to others.
            const nlohmann::json data = nlohmann::json::parse(a.data, nullptr, /*allow_exceptions=*/false);
            if (data.is_discarded()) {
                if (scan == ReferenceScan::IfJson) continue;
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
            for (const auto& ref : *refs) {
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
            BundleWriter writer;
            for (size_t i : plan.assets) {
                auto& a = assets_[i];
                if (!writer.Add(a.assetPath, a.type, a.data)) return false;
            }
            std::string bytes = writer.Build();
            std::string relative = BundlePath(b);
            if (opt_.offset) bytes = WithOffsetPrefix(bytes, uint64_t(BundleOffsetForPath(relative)));
            if (!WriteFileReplacing(Generic(root_ / relative), bytes)) return false;
            plan.md5 = Framework::Md5Hex(bytes);
            plan.size = bytes.size();
            listed_[relative] = {plan.md5, plan.size};
            if (opt_.progress) opt_.progress("writing", b + 1, bundles_.size());
        }
        return true;
    }

    Json ConfigRecord(size_t dir) const {
        Json record;
        record["BundleType"] = opt_.offset ? 1 : 0;
        Json abs = Json::array();
        Json infos = Json::object();
        for (size_t b = 0; b < bundles_.size(); ++b) {
            const auto& plan = bundles_[b];
            if (plan.mainDir != dir) continue;
            abs.push_back(plan.name);
            Json deps = Json::array();
            for (size_t d : graph_.LoadOrder(b)) deps.push_back(bundles_[d].indexInDir);
            infos[std::to_string(plan.indexInDir)] = Json{{"size", plan.size}, {"fileHash", plan.md5},
                                                          {"allDependencies", std::move(deps)}};
        }
        std::map<std::string, size_t> paths;  // sorted for stable output
        for (const auto& a : assets_)
            if (bundles_[a.bundle].mainDir == dir) paths[a.key] = bundles_[a.bundle].indexInDir;
        record["abs"] = std::move(abs);
        record["paths"] = Json::object();
        for (const auto& [key, index] : paths) record["paths"][key] = index;
        record["infos"] = std::move(infos);
        return record;
    }

    bool WriteConfiguration() {
        BundleWriter writer;
        for (size_t dir = 0; dir < 2; ++dir) {
            std::string_view mainDir = kMainDirs[dir];
            std::string name = fmt::format("{0}_cfg.json", mainDir.substr(mainDir.rfind('/') + 1));
            writer.Add(name, TextAsset::kTypeName, ConfigRecord(dir).dump(1));
        }
        std::string bytes = writer.Build();
        if (!WriteFileReplacing(Generic(root_ / std::string(kConfigBundlePath)), bytes)) return false;
        listed_[std::string(kConfigBundlePath)] = {Framework::Md5Hex(bytes), bytes.size()};
        return true;
    }

    bool WriteBundleList() {
        Json files = Json::object();
        for (const auto& [path, info] : listed_) files[path] = Json{{"strmd5", info.first}, {"size", info.second}};
        Json list{{"platform", Framework::PlatformHelper::PlatformName}, {"files", std::move(files)}};
        return WriteFileReplacing(Generic(root_ / std::string(kBundleListFileName)), list.dump(1));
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
            if (!WriteFileReplacing(Generic(root_ / name), *bytes)) return false;
        }
        return true;
    }

    const PackOptions& opt_;
    fs::path assetsDir_;
    PackRules rules_;
    std::vector<SourceAsset> assets_;
    std::map<std::string, size_t> sourceIndex_;  // lower-cased project path -> asset
    std::map<std::string, size_t> assetIndex_;   // asset key -> asset
    std::vector<BundlePlan> bundles_;
    DependencyGraph graph_{0};
    std::unique_ptr<StagedOutput> staged_;
    fs::path root_;  // the staging folder the new tree is written to
    bool stopReported_ = false;
    std::function<void(const std::string&)> warn_ = [this](const std::string& message) { Warn("{0}", message); };
    std::map<std::string, std::pair<std::string, uint64_t>> listed_;  // relative path -> (md5, size)
    size_t warnings_ = 0;
};

}  // namespace

std::optional<PackSummary> PackProject(const PackOptions& options) { return Packer(options).Run(); }

}  // namespace velde::pack
