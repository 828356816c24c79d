/*
 * Reads and writes the list of files that belong to one version, and supplies the SHA-256 and
 * Ed25519 checks made with it. Parse turns text into an UpdateManifest or throws at the first
 * thing wrong. Matches then compares downloaded bytes with an entry through Sha256Hex, while
 * Sha256HexOfFile gives the same form of digest for a file on disk. UpdatePublicKey::Verify works
 * on raw message bytes and knows nothing of their meaning, so verifying and parsing are separate
 * steps for the caller to combine.
 */
#include "framework/hotupdate/update_manifest.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <cctype>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "framework/base/base64.h"

namespace Framework::HotUpdate {

namespace {

using Json = nlohmann::ordered_json;

constexpr size_t kEd25519KeySize = 32;
constexpr size_t kEd25519SignatureSize = 64;

// The high four bits come first: the byte 0xa7 gives index 10, 'a', and then index 7, '7', so 32
// digest bytes become 64 characters.
std::string Hex(const unsigned char* digest, unsigned int length) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(length * 2, '0');
    for (unsigned int i = 0; i < length; ++i) {
        text[2 * i] = kDigits[digest[i] >> 4];
        text[2 * i + 1] = kDigits[digest[i] & 15];
    }
    return text;
}

// Upper-case digits fail because digests are compared as text with the lower-case output of Hex.
bool IsLowerHex(const std::string& text) {
    for (char c : text)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace

std::string UpdateManifest::FileName(std::string_view version) { return fmt::format("update_manifest_{0}.json", version); }

std::string UpdateManifest::SignatureFileName(std::string_view version) { return FileName(version) + ".sig"; }

UpdateManifest UpdateManifest::Parse(std::string_view text) {
    // Read into a sorted map: an ordered one checks every new key against all earlier ones.
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(text);
    } catch (const std::exception& e) {
        throw std::runtime_error(fmt::format("not JSON: {0}", e.what()));
    }
    if (!json.is_object()) throw std::runtime_error("not a JSON object");
    UpdateManifest manifest;
    auto version = json.find("version");
    if (version == json.end() || !version->is_string() || version->get<std::string>().empty())
        throw std::runtime_error("no \"version\" label");
    manifest.version = version->get<std::string>();
    auto files = json.find("files");
    if (files == json.end() || !files->is_object()) throw std::runtime_error("no \"files\" object");
    // The parsed map is sorted, so entries are added in key order and not in the order of the
    // text.
    for (const auto& [path, entry] : files->items()) {
        // For an entry that is not an object both iterators are end(), so the test below stops
        // before it dereferences either.
        auto size = entry.is_object() ? entry.find("size") : entry.end();
        auto sha = entry.is_object() ? entry.find("sha256") : entry.end();
        // Negative and fractional sizes are not unsigned numbers and are refused along with
        // missing ones.
        if (size == entry.end() || !size->is_number_unsigned() || sha == entry.end() || !sha->is_string() ||
            sha->get<std::string>().size() != 64 || !IsLowerHex(sha->get<std::string>()))
            throw std::runtime_error(fmt::format("the entry \"{0}\" needs a \"size\" and a \"sha256\" of 64 hex digits", path));
        if (!manifest.files.TryAdd(path, {size->get<uint64_t>(), sha->get<std::string>()}))
            throw std::runtime_error(fmt::format("the entry \"{0}\" appears twice", path));
    }
    return manifest;
}

// Entries are written in the order they were added. A signature covers exact bytes, so a manifest
// that was parsed and written again may no longer verify against its old signature.
std::string UpdateManifest::ToText() const {
    Json files = Json::object();
    for (const auto& [path, entry] : this->files) files[path] = {{"size", entry.size}, {"sha256", entry.sha256}};
    Json json{{"version", version}, {"files", std::move(files)}};
    return json.dump(1) + "\n";
}

bool UpdateManifest::Matches(const std::string& path, std::string_view bytes) const {
    const auto* entry = Find(path);
    // The cheap size test comes first, so the hash is computed only when the lengths agree. A path
    // without an entry does not match.
    return entry && entry->size == bytes.size() && entry->sha256 == Sha256Hex(bytes);
}

std::string Sha256Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    return Hex(digest, length);
}

std::optional<std::string> Sha256HexOfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last read usually comes up short and sets the fail state, yet its bytes still count:
        // a file of 150000 bytes arrives as 65536, 65536 and 18928.
        if (in.gcount() > 0) EVP_DigestUpdate(context.get(), buffer.data(), static_cast<size_t>(in.gcount()));
    }
    // Reaching the end of the file also stops the loop, so bad() is what tells a read error from a
    // normal finish.
    if (in.bad()) return std::nullopt;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    return Hex(digest, length);
}

std::optional<UpdatePublicKey> UpdatePublicKey::FromBase64(std::string_view text, std::string* error) {
    auto fail = [&](const char* reason) -> std::optional<UpdatePublicKey> {
        if (error) *error = reason;
        return std::nullopt;
    };
    auto raw = Framework::Base64Decode(text);
    if (!raw) return fail("it is not base64");
    if (raw->size() != kEd25519KeySize) return fail("it is not a 32-byte Ed25519 public key");
    EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                reinterpret_cast<const unsigned char*>(raw->data()), raw->size());
    if (!key) return fail("it is not an Ed25519 public key");
    UpdatePublicKey result;
    // Copies of the result share one EVP_PKEY, which this deleter frees with the last of them.
    // Holding it as void keeps OpenSSL types out of the header.
    result.key_ = std::shared_ptr<void>(key, [](void* k) { EVP_PKEY_free(static_cast<EVP_PKEY*>(k)); });
    return result;
}

bool UpdatePublicKey::Verify(std::string_view message, std::string_view signatureText) const {
    auto signature = Framework::Base64Decode(signatureText);
    // A default-constructed UpdatePublicKey has no key_ and so verifies nothing.
    if (!key_ || !signature || signature->size() != kEd25519SignatureSize) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // No digest is named because Ed25519 does its own hashing, which is also why the message is
    // passed whole in a single call.
    if (!context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, static_cast<EVP_PKEY*>(key_.get())) != 1)
        return false;
    // Compared with 1 because a failure may be reported as 0 or as a negative value, and the
    // latter would convert to true.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature->data()), signature->size(),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

}  // namespace Framework::HotUpdate
