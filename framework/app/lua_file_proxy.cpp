/*
 * Turns a script name into an asset path in the script bundles, loads that asset synchronously and
 * returns its bytes. A successful load also remembers the requested name and the project file
 * behind it, and a source query is answered from that single memory. The query therefore has to
 * come after the read it belongs to and before the next script is read.
 */
#include "framework/app/lua_file_proxy.h"

#include "framework/app/app.h"
#include "framework/base/io.h"
#include "framework/resource/resource_manager.h"

#include "engine/content/asset.h"

namespace Framework {

LuaFileProxy::LuaFileProxy() { beZip = false; }

std::optional<std::string> LuaFileProxy::ReadFile(const std::string& fileName) {
    std::string name = fileName;
    // The length test comes first because size() - 4 would wrap around for a shorter name. The
    // suffix match is case-sensitive, so "Foo.LUA" becomes "Foo.LUA.lua".
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".lua") != 0) name += ".lua";
    std::string path = IO::CombinePath(kLuaBundleDir, name + ".bytes");
    App* app = App::Instance();
    ResourceManager* resources = app ? app->resourceManager() : nullptr;
    if (!resources) return std::nullopt;
    std::shared_ptr<Resource::AssetWrap> handle = resources->LoadAssetFromAB(path, velde::TextAsset::kTypeName);
    if (!handle) return std::nullopt;
    _lastRead = fileName;
    // Cleared first so that an asset with an unexpected path yields an empty source name, not the
    // previous script's.
    _lastSource.clear();
    // Packed as "Assets/LuaBundle/<path>.lua.bytes" from "Assets/Lua/<path>.lua".
    if (auto* asset = dynamic_cast<const velde::Asset*>(handle->asset())) {
        constexpr std::string_view kPacked = "Assets/LuaBundle/", kBytes = ".bytes";
        const std::string& packed = asset->assetPath();
        // The strict length test leaves at least one character between prefix and suffix.
        // "Assets/LuaBundle/Game/Foo.lua.bytes" becomes "Assets/Lua/Game/Foo.lua".
        if (packed.size() > kPacked.size() + kBytes.size() && packed.compare(0, kPacked.size(), kPacked) == 0 &&
            packed.ends_with(kBytes))
            _lastSource = "Assets/Lua/" + packed.substr(kPacked.size(), packed.size() - kPacked.size() - kBytes.size());
    }
    return handle->ToBytes();
}

std::string LuaFileProxy::SourceName(const std::string& fileName) { return fileName == _lastRead ? _lastSource : ""; }

}  // namespace Framework
