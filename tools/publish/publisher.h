#pragma once
// Update publishing: two packed content trees in (the one shipped in the app package and the new
// one), an update server directory out, laid out for the default "updatUrl" shape
// ("<base>/{0}/{1}" with {0} = "Android", {1} = a path below the content root):
//
//   OUT/Android/version.json                       the version record with the new label
//   OUT/Android/assets/cfg_bundle_ab.cfg_<label>   the server bundle configuration
//   OUT/Android/assets/<dir>/<bundle>              every bundle that differs from OLD
//   OUT/Android/<patch>                            patch files, listed with their MD5
//   OUT/Android/asset_bundle_list.json             the new bundle list (and _<label>.json)
//
// Signed with a publisher key (PublishOptions::signKey), also
//
//   OUT/Android/update_manifest_<label>.json       every file above a client may download, with
//                                                  its size and SHA-256 (update_manifest.h)
//   OUT/Android/update_manifest_<label>.json.sig   the manifest's Ed25519 signature, base64
//
// both written before the version record, so a client that sees the new record finds them.
//
// The client fetches a bundle only when no file of that name exists locally or in its package,
// so a bundle whose bytes differ from OLD is published under a content-derived name
// ("ui_ab" -> "ui_1a2b3c4d_ab") and the server configuration names it so. A client never
// mistakes a file of another version for it, and bundles equal to OLD's come from the package.
// OLD must therefore be the tree shipped in the app, not the previous update.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/base/const.h"
#include "framework/hotupdate/ab_list.h"

namespace velde::publish {

inline constexpr std::string_view kPlatform = Framework::PlatformHelper::kPlatformName;
inline constexpr std::string_view kBundleListFileName = "asset_bundle_list.json";

struct PublishOptions {
    std::filesystem::path oldTree;
    std::filesystem::path newTree;
    std::filesystem::path out;
    std::string version;
    // Base URL of OUT on the update server ("http://host:port/testGame"); the record's
    // "updatUrl" is base + "/{0}/{1}". Empty keeps the record's default.
    std::string baseUrl;
    std::optional<std::string> content;
    bool force = false;
    // Patch items: "NAME=FILE" publishes FILE as NAME (the path below the client's local root);
    // a bare "NAME" takes the file of the new tree at that path.
    std::vector<std::string> patches;
    // The publisher's Ed25519 private key (PEM, tools/keygen); empty: an unsigned update.
    std::filesystem::path signKey;
    // After each file written: (done, total).
    std::function<void(size_t done, size_t total)> progress;
};

struct PublishedBundle {
    std::string path;           // in the packed trees
    std::string publishedPath;  // on the server and in the server configuration
    Framework::HotUpdate::CompareType change;
};

struct PublishSummary {
    Framework::HotUpdate::OrderedMap<Framework::HotUpdate::CompareType> changes;
    std::vector<PublishedBundle> bundles;
    std::string serverBundleConfig;  // path below OUT
    std::string manifest;            // path below OUT; "" when not signed
    std::string signature;           // path below OUT; "" when not signed
    size_t filesWritten = 0;
};

// Errors are logged; nullopt when publishing failed. Every file is written beside its target and
// renamed over it, the version record last, so a client never sees a half-published update.
std::optional<PublishSummary> Publish(const PublishOptions& options);

// "ui_ab" + digest -> "ui_<first 8 digits>_ab"; the directory part is kept.
std::string ContentName(std::string_view bundlePath, std::string_view md5);

}  // namespace velde::publish
