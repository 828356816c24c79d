// Reads arbitrary text as a signed update's manifest and its signature: a text that is not a
// manifest is refused with its documented error and nothing worse, a manifest read back from
// its own writing is the same manifest, and checking a signature of any text against the key
// says yes or no without crashing. Bytes come first as the manifest, then (after a line holding
// only "--") as the signature text.

#include "fuzz/record_round_trip.h"
#include "framework/base/base64.h"
#include "framework/hotupdate/update_manifest.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    velde::fuzz::SilenceLog();
    using Framework::HotUpdate::UpdateManifest;
    using Framework::HotUpdate::UpdatePublicKey;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t cut = input.find("\n--\n");
    const std::string text = input.substr(0, cut);
    const std::string signature = cut == std::string::npos ? std::string() : input.substr(cut + 4);

    static const auto key = UpdatePublicKey::FromBase64("11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=");
    if (!key) __builtin_trap();
    (void)key->Verify(text, signature);
    (void)UpdatePublicKey::FromBase64(signature);
    (void)Framework::Base64Decode(signature);

    auto read = [](const std::string& t) { return UpdateManifest::Parse(t); };
    auto write = [](const UpdateManifest& m) { return m.ToText(); };
    const auto parsed = velde::fuzz::ReadOrRefuse(text, read);
    if (!parsed) return 0;
    velde::fuzz::CheckRoundTrip(*parsed, read, write);
    // Every entry the client will check against is a size and a full digest.
    for (const auto& [path, entry] : parsed->files)
        if (entry.sha256.size() != 64 || !parsed->Find(path)) __builtin_trap();
    return 0;
}
