/*
 * Compares two packed content trees and writes what changed, plus patches and version metadata,
 * into the platform directory of an update server. Run plans in memory first (label, key, lists,
 * new names, configuration records, patch bytes) and writes only when planning succeeded. The
 * writing steps feed each other through member maps: the bundles' new sizes and hashes go into the
 * server configuration, and the patch items go into the version record. A step that fails returns
 * false, which ends the run without removing files already written.
 */
#include "tools/publish/publisher.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <system_error>

#include "engine/content/bundle.h"
#include "engine/content/bundle_writer.h"
#include "engine/core/log.h"
#include "framework/base/md5.h"
#include "framework/hotupdate/safe_path.h"
#include "framework/hotupdate/update_manifest.h"
#include "framework/hotupdate/version_config.h"
#include "tools/keygen/update_keys.h"
#include "tools/pack/bundle_offset.h"
#include "tools/pack/packer.h"

namespace velde::publish {

namespace fs = std::filesystem;
using Framework::HotUpdate::ABList;
using Framework::HotUpdate::CompareType;
using Json = nlohmann::ordered_json;

namespace {

// PlanBundles publishes only bundles below these directories, and ReadConfiguration derives one
// record name from each, so both follow from a change here.
constexpr std::string_view kMainDirs[] = {pack::kLuaBundleDir, pack::kResBundleDir};

// Binary mode keeps the bytes exact, which the hashes and offset prefixes depend on. An empty file
// gives an empty string; nullopt means the file could not be opened.
std::optional<std::string> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return std::move(out).str();
}

// Parse reports malformed text by throwing. The exception ends here as a log line and nullopt, so
// Run has a single form of failure to test.
std::optional<ABList> ReadBundleList(const fs::path& tree) {
    fs::path path = tree / std::string(pack::kBundleListFileName);
    auto text = ReadFile(path);
    if (!text) {
        Log::Error("publish: {0} is missing; is {1} a packed content tree?", path.string(), tree.string());
        return std::nullopt;
    }
    try {
        return ABList::Parse(*text);
    } catch (const std::exception& e) {
        Log::Error("publish: {0} is not a bundle list: {1}", path.string(), e.what());
        return std::nullopt;
    }
}

bool WriteOut(const fs::path& path, std::string_view bytes) {
    std::error_code ec;
    // The error code is not examined because a directory that could not be made surfaces as a
    // failed write on the next line.
    fs::create_directories(path.parent_path(), ec);
    return WriteFileReplacing(path.string(), bytes);
}

// The main directory holding a bundle path, or "".
std::string_view MainDirOf(std::string_view path) {
    // The '/' test keeps sibling directories apart: for a directory "assets/ui", the path
    // "assets/ui2/x_ab" is no match. The size test has to come first so that path[dir.size()] is
    // in range.
    for (std::string_view dir : kMainDirs)
        if (path.size() > dir.size() && path.starts_with(dir) && path[dir.size()] == '/') return dir;
    return {};
}

// Serves a single run: the maps are never cleared and Run moves the summary out. The options are
// held by reference and must outlive the object.
class Publisher {
public:
    explicit Publisher(const PublishOptions& options) : opt_(options), server_(options.out / std::string(kPlatform)) {}

    std::optional<PublishSummary> Run() {
        // The label becomes part of several file names, such as "asset_bundle_list_<label>.json",
        // so it is checked before anything is built from it.
        if (!Framework::HotUpdate::IsSafeFileName(opt_.version)) {
            Log::Error("publish: the version label \"{0}\" must be a plain file-name part", opt_.version);
            return std::nullopt;
        }
        // The key is loaded up front so that an unusable one stops the run before any file is
        // written. From here on, a set signingKey_ is what marks the run as signed.
        if (!opt_.signKey.empty()) {
            std::string error;
            signingKey_ = keygen::SigningKey::Load(opt_.signKey, &error);
            if (!signingKey_) {
                Log::Error("publish: the signing key {0}", error);
                return std::nullopt;
            }
            manifest_.version = opt_.version;
        }
        // Both lists are read before either result is tested, so one run reports the problems of
        // both trees.
        auto oldList = ReadBundleList(opt_.oldTree);
        auto newList = ReadBundleList(opt_.newTree);
        if (!oldList || !newList) return std::nullopt;
        summary_.changes = ABList::CompareTo(*newList, *oldList);
        if (!PlanBundles(*newList) || !ReadConfiguration() || !PlanPatches()) return std::nullopt;
        // The 4 stands for the server configuration, the two copies of the bundle list and the
        // version record; signing adds the manifest and its signature. Three bundles and one
        // patch, signed, give 3 + 1 + 4 + 2 = 10. A new call of Step needs a matching change here,
        // or progress ends off its total.
        total_ = summary_.bundles.size() + patches_.size() + 4 + (signingKey_ ? 2 : 0);
        // The order matters: WriteBundles fills reprefixed_ for the server configuration,
        // WritePatches fills items_ for the version record, and the manifest needs the hashes of
        // both groups before it can be signed.
        if (!WriteBundles() || !WriteServerConfiguration() || !WritePatches() || !WriteBundleLists(*newList) ||
            !WriteManifest() || !WriteVersionRecord())
            return std::nullopt;
        return std::move(summary_);
    }

private:
    // Decides the published name of each added or changed bundle, without writing anything.
    // renamed_ gets the same mapping so that RenamedRecord can look it up by original path.
    bool PlanBundles(const ABList& newList) {
        for (const auto& [path, change] : summary_.changes) {
            // Removed bundles have nothing to upload, and the configuration bundle is rebuilt
            // under a name carrying the label by WriteServerConfiguration.
            if (change == CompareType::Remove || path == pack::kConfigBundlePath) continue;
            if (MainDirOf(path).empty()) {
                Log::Warning("publish: {0} is outside the bundle directories and is not published", path);
                continue;
            }
            const auto* info = newList.files.Find(path);
            // The list's own digest saves reading the file. Without one the file is hashed here; a
            // file that is missing gets the digest of empty input, and WriteBundles then fails on
            // it.
            std::string md5 = info && info->strmd5 ? *info->strmd5 : Framework::Md5Hex(ReadFile(opt_.newTree / path).value_or(""));
            summary_.bundles.push_back({path, ContentName(path, md5), change});
            renamed_[path] = summary_.bundles.back().publishedPath;
        }
        return true;
    }

    // Opens the new tree's configuration bundle and parses the records that RenamedRecord will
    // edit. config_ stays open because WriteServerConfiguration copies the remaining entries from
    // it.
    bool ReadConfiguration() {
        fs::path path = opt_.newTree / std::string(pack::kConfigBundlePath);
        config_ = Bundle::LoadFromFile(path.string());
        if (!config_) {
            Log::Error("publish: the configuration bundle {0} cannot be opened", path.string());
            return false;
        }
        for (std::string_view dir : kMainDirs) {
            // The last directory component names the record: "assets/ui" gives "ui_cfg.json". A
            // directory without a record is skipped.
            std::string name = fmt::format("{0}_cfg.json", dir.substr(dir.rfind('/') + 1));
            const auto* entry = config_->FindEntry(name);
            if (!entry) continue;
            std::string error;
            auto bytes = Bundle::ReadVerified(*config_->source(), *entry, &error);
            if (!bytes) {
                Log::Error("publish: {0} in {1}: {2}", name, path.string(), error);
                return false;
            }
            try {
                Json record = Json::parse(*bytes);
                // One record with BundleType 1 switches the whole run to the offset form, for the
                // bundles of both directories. value() throws when the record is not a JSON
                // object, which the handler below reports.
                if (record.value("BundleType", 0) == 1) offsetForm_ = true;
                records_[entry->path] = std::move(record);
            } catch (const std::exception& e) {
                Log::Error("publish: {0} in {1} is not a configuration record: {2}", name, path.string(), e.what());
                return false;
            }
        }
        return true;
    }

    // Reads the patch files into memory during planning, so a missing one is found before the
    // first write.
    bool PlanPatches() {
        for (const std::string& option : opt_.patches) {
            // Only the first '=' separates name and file: "a=b=c" publishes the file "b=c" as "a".
            // With no '=', substr(0, npos) keeps the whole option as the name.
            size_t equals = option.find('=');
            std::string patch = option.substr(0, equals);
            fs::path source = equals == std::string::npos ? opt_.newTree / patch : fs::path(option.substr(equals + 1));
            // The name is joined to the server directory later, so it is checked before the source
            // is even read.
            if (!Framework::HotUpdate::IsSafeRelativePath(patch)) {
                Log::Error("publish: the patch path \"{0}\" must stay below the content root", patch);
                return false;
            }
            auto bytes = ReadFile(source);
            if (!bytes) {
                Log::Error("publish: the patch file {0} is missing", source.string());
                return false;
            }
            patches_.push_back({patch, std::move(*bytes)});
        }
        return true;
    }

    // Called once after each file that reached its place; total_ counts on exactly that.
    void Step() {
        ++summary_.filesWritten;
        if (opt_.progress) opt_.progress(summary_.filesWritten, total_);
    }

    bool WriteBundles() {
        for (const auto& bundle : summary_.bundles) {
            auto bytes = ReadFile(opt_.newTree / bundle.path);
            if (!bytes) {
                Log::Error("publish: the bundle {0} is missing", (opt_.newTree / bundle.path).string());
                return false;
            }
            // The published name holds a digest of the bundle as packed, not as uploaded. It
            // cannot be otherwise: the new offset follows from the new name, so the name has to be
            // settled before the final bytes exist.
            if (offsetForm_) {
                // The offset derives from the file name, which changes here.
                auto prefix = static_cast<size_t>(pack::BundleOffsetForPath(bundle.path));
                // Guards the substr below, which throws when the start lies past the end. With an
                // old offset of 40, the payload is everything from byte 40 on.
                if (bytes->size() < prefix) {
                    Log::Error("publish: the bundle {0} is shorter than its offset", bundle.path);
                    return false;
                }
                *bytes = WithOffsetPrefix(std::string_view(*bytes).substr(prefix),
                                          static_cast<uint64_t>(pack::BundleOffsetForPath(bundle.publishedPath)));
                // The record's size and hash describe the file as published.
                reprefixed_[bundle.path] = {bytes->size(), Framework::Md5Hex(*bytes)};
            }
            if (!WriteOut(server_ / bundle.publishedPath, *bytes)) return false;
            Note(bundle.publishedPath, *bytes);
            Step();
        }
        return true;
    }

    // Copies the configuration bundle entry by entry and replaces only the records parsed earlier.
    // Must run after WriteBundles, whose sizes and hashes those records take over.
    bool WriteServerConfiguration() {
        BundleWriter writer;
        for (const auto& entry : config_->entries()) {
            std::string error;
            auto bytes = Bundle::ReadVerified(*config_->source(), entry, &error);
            if (!bytes) {
                Log::Error("publish: {0} in the configuration bundle: {1}", entry.assetPath, error);
                return false;
            }
            if (auto it = records_.find(entry.path); it != records_.end()) *bytes = RenamedRecord(entry.path, it->second);
            if (!writer.Add(entry.assetPath, entry.typeName, std::move(*bytes))) return false;
        }
        summary_.serverBundleConfig = fmt::format("{0}/assets/cfg_bundle_ab.cfg_{1}", kPlatform, opt_.version);
        fs::path path = opt_.out / summary_.serverBundleConfig;
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        if (!writer.WriteToFile(path.string())) return false;
        // The writer puts its output straight into a file, so the bytes to hash for the manifest
        // have to be read back. The noted path leaves out the platform directory, unlike the one
        // in the summary.
        if (signingKey_) {
            auto written = ReadFile(path);
            if (!written) {
                Log::Error("publish: {0} cannot be read back", path.string());
                return false;
            }
            Note(fmt::format("assets/cfg_bundle_ab.cfg_{0}", opt_.version), *written);
        }
        Step();
        return true;
    }

    // Takes the record by value, so the parsed original in records_ stays as it was. Names without
    // an entry in renamed_ are kept.
    std::string RenamedRecord(const std::string& recordName, Json record) {
        // Turns the record name back into its directory: "ui_cfg.json" has 11 characters, less 9
        // for "_cfg.json" leaves "ui", so the directory is "assets/ui".
        std::string dir = fmt::format("assets/{0}", recordName.substr(0, recordName.size() - std::string_view("_cfg.json").size()));
        if (auto abs = record.find("abs"); abs != record.end() && abs->is_array()) {
            for (size_t i = 0; i < abs->size(); ++i) {
                Json& name = (*abs)[i];
                if (!name.is_string()) continue;
                std::string path = dir + "/" + name.get<std::string>();
                auto it = renamed_.find(path);
                if (it == renamed_.end()) continue;
                // Drops the directory and its slash again: "assets/ui/ui_1a2b3c4d_ab" without its
                // first 10 characters is "ui_1a2b3c4d_ab".
                name = it->second.substr(dir.size() + 1);
                auto file = reprefixed_.find(path);
                auto infos = record.find("infos");
                if (file == reprefixed_.end() || infos == record.end() || !infos->is_object()) continue;
                // "infos" is keyed by the position in "abs" written as decimal text, so abs[3]
                // belongs to infos["3"]. Only bundles given a new prefix need this, since the
                // others are uploaded with unchanged bytes.
                if (auto info = infos->find(std::to_string(i)); info != infos->end() && info->is_object()) {
                    (*info)["size"] = file->second.first;
                    (*info)["fileHash"] = file->second.second;
                }
            }
        }
        return record.dump(1);
    }

    // Returns a pattern with "{0}" and "{1}" still in it. The version record stores it like that,
    // while WritePatches fills in platform and path. Trailing slashes of the base are dropped so
    // that the pattern has a single one before "{0}".
    std::string UpdatUrl() const {
        if (opt_.baseUrl.empty()) return *Framework::VersionConfig().updatUrl;
        std::string base = opt_.baseUrl;
        while (!base.empty() && base.back() == '/') base.pop_back();
        return base + "/{0}/{1}";
    }

    // The items collected here become part of VersionText, so this has to finish before the
    // manifest or the version record is produced.
    bool WritePatches() {
        for (const auto& [path, bytes] : patches_) {
            if (!WriteOut(server_ / path, bytes)) return false;
            items_.push_back({fmt::format(fmt::runtime(UpdatUrl()), kPlatform, path), path, Framework::Md5Hex(bytes)});
            Note(path, bytes);
            Step();
        }
        return true;
    }

    // Writes the complete new list, not just the changes, once under a fixed name and once under
    // the label. Neither copy passes through Note, so a signed manifest does not name them.
    bool WriteBundleLists(const ABList& newList) {
        std::string text = newList.ToJson().dump(1);
        if (!WriteOut(server_ / std::string(kBundleListFileName), text)) return false;
        Step();
        if (!WriteOut(server_ / fmt::format("asset_bundle_list_{0}.json", opt_.version), text)) return false;
        Step();
        return true;
    }

    // The version record's bytes (after the patches, which it lists).
    std::string VersionText() const {
        // Built twice in a signed run, for the manifest's hash and for the file itself. Both must
        // give identical bytes, so everything used here has to stay unchanged once the patches are
        // written.
        Framework::VersionConfig record;
        record.version = opt_.version;
        record.content = opt_.content;
        record.force = opt_.force;
        record.updatUrl = UpdatUrl();
        if (!items_.empty()) record.temporaryFixItems = items_;
        return record.ToJson().dump(4);
    }

    bool WriteVersionRecord() {
        if (!WriteOut(server_ / "version.json", VersionText())) return false;
        Step();
        return true;
    }

    // A file a client may download, by its path below the content root.
    void Note(const std::string& path, std::string_view bytes) {
        if (signingKey_) manifest_.files.Set(path, {bytes.size(), Framework::HotUpdate::Sha256Hex(bytes)});
    }

    // The manifest names the version record before it is written: the record is its last file.
    bool WriteManifest() {
        if (!signingKey_) return true;
        Note("version.json", VersionText());
        std::string text = manifest_.ToText();
        // The signature covers exactly the bytes of text, which are then written unchanged. The
        // newline added to the signature file is not part of what was signed.
        std::string signature = signingKey_->Sign(text);
        if (signature.empty()) {
            Log::Error("publish: the manifest could not be signed");
            return false;
        }
        summary_.manifest = fmt::format("{0}/{1}", kPlatform, Framework::HotUpdate::UpdateManifest::FileName(opt_.version));
        summary_.signature =
            fmt::format("{0}/{1}", kPlatform, Framework::HotUpdate::UpdateManifest::SignatureFileName(opt_.version));
        if (!WriteOut(opt_.out / summary_.manifest, text)) return false;
        Step();
        if (!WriteOut(opt_.out / summary_.signature, signature + "\n")) return false;
        Step();
        return true;
    }

    const PublishOptions& opt_;
    fs::path server_;
    PublishSummary summary_;
    // Filled by PlanBundles, read by RenamedRecord.
    std::map<std::string, std::string> renamed_;  // bundle path -> published path
    // Stays empty unless offsetForm_ is set.
    std::map<std::string, std::pair<size_t, std::string>> reprefixed_;  // bundle path -> (size, md5) as published
    std::unique_ptr<Bundle> config_;
    std::map<std::string, Json> records_;  // record asset path -> record
    bool offsetForm_ = false;
    // Pairs of published path and file content, held from planning until WritePatches.
    std::vector<std::pair<std::string, std::string>> patches_;
    std::vector<Framework::TemporaryFixItemConfig> items_;
    // Fixed before the first write, so the progress callback sees a constant total.
    size_t total_ = 0;
    std::optional<keygen::SigningKey> signingKey_;
    Framework::HotUpdate::UpdateManifest manifest_;
};

}  // namespace

// A path without the "_ab" ending still gets one: "x" becomes "x_1a2b3c4d_ab". A digest shorter
// than 8 characters is used whole.
std::string ContentName(std::string_view bundlePath, std::string_view md5) {
    std::string_view stem = bundlePath;
    if (stem.ends_with("_ab")) stem.remove_suffix(3);
    return fmt::format("{0}_{1}_ab", stem, md5.substr(0, 8));
}

std::optional<PublishSummary> Publish(const PublishOptions& options) { return Publisher(options).Run(); }

}  // namespace velde::publish
