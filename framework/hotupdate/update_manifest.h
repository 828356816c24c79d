#pragma once
// The signed manifest of a published update, and the checks a client makes with it.
//
// Beside the version file on the update server, the publisher writes for a version LABEL:
//
//   update_manifest_<LABEL>.json       the manifest (JSON, below)
//   update_manifest_<LABEL>.json.sig   base64 of the Ed25519 signature of the manifest's bytes
//
//   {"version": "1.0.3",
//    "files": {"version.json":                  {"size": 181, "sha256": "<64 hex digits>"},
//              "assets/cfg_bundle_ab.cfg_1.0.3": {...},
//              "assets/luabundle/lua_1a2b3c4d_ab": {...},
//              "patch/notice.txt":              {...}}}
//
// "files" names every file a client may download for that version by the path it takes below
// the client's local root directory (for the version record, the server configuration and the
// bundles also the path below the content root on the server), with its size in bytes and its
// SHA-256 as 64 lower-case hexadecimal digits.
//
// A client holding the publisher's public key (the setting "hotupdate.publicKey": the 32-byte
// Ed25519 key in base64) accepts an update only when the signature verifies, the manifest's
// version is the label of the version record it fetched and the record's bytes match their
// entry; each downloaded file must then match its entry before it counts as done.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/web/download_handler.h"
#include "framework/hotupdate/ordered_map.h"

namespace Framework::HotUpdate {

struct UpdateManifest {
    std::string version;
    OrderedMap<velde::ExpectedContent> files;

    static std::string FileName(std::string_view version);
    static std::string SignatureFileName(std::string_view version);

    // Throws std::runtime_error naming what is wrong (also for nlohmann's parse errors).
    static UpdateManifest Parse(std::string_view text);
    std::string ToText() const;

    const velde::ExpectedContent* Find(const std::string& path) const { return files.Find(path); }
    // True when bytes are exactly the file the entry for path describes.
    bool Matches(const std::string& path, std::string_view bytes) const;
};

// 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view bytes);
// Streams the file; nullopt when it cannot be read.
std::optional<std::string> Sha256HexOfFile(const std::string& path);


// The publisher's Ed25519 public key.
class UpdatePublicKey {
public:
    // From the setting's text: base64 of the 32 raw key bytes. nullopt, with a reason that never
    // quotes the text, when it is not such a key.
    static std::optional<UpdatePublicKey> FromBase64(std::string_view text, std::string* error = nullptr);

    // signatureText: base64 of the 64-byte signature (white space around it ignored).
    bool Verify(std::string_view message, std::string_view signatureText) const;

private:
    std::shared_ptr<void> key_;  // EVP_PKEY
};

}  // namespace Framework::HotUpdate
