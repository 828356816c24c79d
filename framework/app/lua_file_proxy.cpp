#include "framework/app/lua_file_proxy.h"

#include "framework/app/app.h"
#include "framework/base/io.h"
#include "framework/resource/resource_manager.h"

#include "engine/content/asset.h"

namespace Framework {

LuaFileProxy::LuaFileProxy() { beZip = false; }

std::optional<std::string> LuaFileProxy::ReadFile(const std::string& fileName) {
    std::string name = fileName;
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".lua") != 0) name += ".lua";
    std::string path = IO::CombinePath(kLuaBundleDir, name + ".bytes");
    App* app = App::Instance();
    ResourceManager* resources = app ? app->resourceManager() : nullptr;
    if (!resources) return std::nullopt;
    std::shared_ptr<Resource::AssetWrap> handle = resources->LoadAssetFromAB(path, velde::TextAsset::kTypeName);
    if (!handle) return std::nullopt;
    return handle->ToBytes();
}

}  // namespace Framework
