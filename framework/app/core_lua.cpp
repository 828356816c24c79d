// The application core for the scripts: App and its managers, AppInfo, FrameworkConfig,
// Util and the script bridge's own operations.
#include "framework/app/bindings.h"

#include "framework/app/app.h"
#include "framework/base/app_info.h"
#include "framework/base/const.h"
#include "framework/base/core.h"
#include "framework/base/framework_config.h"
#include "framework/app/lua_agent.h"
#include "framework/audio/audio_manager.h"
#include "framework/scene/animator_manager.h"
#include "framework/base/util.h"
#include "framework/http/http_request_manager.h"
#include "framework/network/network_manager.h"
#include "framework/platform/crash_report_manager.h"
#include "framework/resource/object_manager.h"
#include "framework/resource/resource_manager.h"
#include "framework/resource/scene_load_manager.h"
#include "framework/resource/template_pool_manager.h"
#include "framework/ui/ui_root.h"

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "lua/binding.h"

namespace Framework {

namespace {

using velde::lua::Class;

// Util.CombinePath(a, b, ...): any number of parts.
int CombinePath(lua_State* L) {
    // Called with a dot, so there is no self and index 1 is already the first part. A call without
    // arguments passes an empty list on to Util.
    std::vector<std::string> parts;
    int n = lua_gettop(L);
    // The parts are converted from left to right, and their order in the path is the order of the
    // arguments.
    for (int i = 1; i <= n; ++i) parts.emplace_back(velde::lua::Convert<std::string>::Get(L, i));
    std::string joined = Util::CombinePath(std::move(parts));
    // Lua copies the bytes, so the local string may go when the function returns. Passing the
    // length avoids relying on a terminating zero.
    lua_pushlstring(L, joined.data(), joined.size());
    return 1;
}

// Binds App together with the types its properties hand out that belong to the application core.
// The managers' own classes are not declared here, so their methods reach the scripts through
// their subsystems' registrations.
void BindApp(velde::lua::State& state) {
    // App holds this object by shared pointer and its setter takes one, so an AppInfo assigned by
    // a script can outlive the script's own use of it.
    Class<AppInfo>(state, "AppInfo")
        .Property("app_version", &AppInfo::app_version)
        .Property("channel_name", &AppInfo::channel_name)
        .Property("sub_channel_id", &AppInfo::sub_channel_id)
        .Property("tag_name", &AppInfo::tag_name)
        .Property("game_config_url", &AppInfo::game_config_url)
        .Property("extra_data_str", &AppInfo::extra_data_str);

    // The base has to be named: the component lookups accept a class only if it counts as a
    // Component, which LuaAgent does through Behaviour.
    Class<LuaAgent>(state, "LuaAgent")
        .Base<velde::Behaviour>()
        .Method("GCCollect", &LuaAgent::GCCollect)
        .Method("Pause", &LuaAgent::Pause)
        .Method("Resume", &LuaAgent::Resume);

    // Instance is a getter, not a stored value, so scripts see the current App after the
    // application was rebuilt. Only appInfo and uiRoot are given a setter; the managers and the
    // script bridge are bound with a getter alone, so a script cannot swap them through these
    // properties, even though App has a native SetLuaAgent.
    Class<App>(state, "App")
        .Base<velde::Behaviour>()
        .StaticProperty("Instance", [] { return App::Instance(); })
        .Property("appInfo", &App::appInfo, [](App& app, std::shared_ptr<AppInfo> info) { app.SetAppInfo(std::move(info)); })
        .Property("luaAgent", &App::luaAgent)
        .Property("resourceManager", &App::resourceManager)
        .Property("objectManager", &App::objectManager)
        .Property("templatePoolManager", &App::templatePoolManager)
        .Property("networkManager", &App::networkManager)
        .Property("sceneLoadManager", &App::sceneLoadManager)
        .Property("httpRequestManager", &App::httpRequestManager)
        .Property("audioManager", &App::audioManager)
        .Property("crashReportManager", &App::crashReportManager)
        .Property("animatorManager", &App::animatorManager)
        .Property("uiRoot", &App::uiRoot, [](App& app, UI::UIRoot* root) { app.SetUIRoot(root); })
        .Method("ReInitGame", &App::ReInitGame, {"needCheckPreHotUpdate"})
        .Method("GetNeedCheckPreHotUpdate", &App::GetNeedCheckPreHotUpdate)
        .Method("SetNeedCheckPreHotUpdate", &App::SetNeedCheckPreHotUpdate, {"value"})
        .Method("AddDontDestroyOnLoad", &App::AddDontDestroyOnLoad, {"obj"})
        .Method("RemoveDontDestroyGoFromList", &App::RemoveDontDestroyGoFromList, {"obj"})
        .Method("DeleteDontDestroyGoList", &App::DeleteDontDestroyGoList)
        .Method("ClearResourceManager", &App::ClearResourceManager);

    // Both entries are static, so scripts write Core.DestroySceneObject(obj) with a dot and pass
    // the object as the argument.
    Class<Core>(state, "Core")
        .Static("DestroySceneObject", &Core::DestroySceneObject, {"obj"})
        .Static("InitSceneObject", &Core::InitSceneObject, {"obj"});
}

// Two kinds of entry are mixed here. Constant is handed the value itself at registration, while
// LuaBundleDir goes through functions because it can change while the program runs.
void BindConstants(velde::lua::State& state) {
    // The LuaBundleDir setter writes the native static, so a script's assignment also changes what
    // native code reads from then on. A member that becomes changeable at run time needs the same
    // getter form, or scripts may go on seeing the value from registration.
    Class<Const>(state, "Const")
        .Constant("UseAssetBundleInEditor", Const::UseAssetBundleInEditor)
        .Constant("DirNameOfLuaBundle", Const::DirNameOfLuaBundle)
        .StaticProperty("LuaBundleDir", [] { return Const::LuaBundleDir; },
                        [](const std::string& dir) { Const::LuaBundleDir = dir; })
        .Constant("ResBundleDir", Const::ResBundleDir)
        .Constant("ShaderBundleDir", Const::ShaderBundleDir)
        .Constant("kABListFileName", Const::kABListFileName)
        .Constant("kABListFileVersionName", Const::kABListFileVersionName)
        .Constant("kAssetBasePath", Const::kAssetBasePath)
        .Constant("cfgBundleName", Const::cfgBundleName)
        .Constant("kAssetBundlePostfix", Const::kAssetBundlePostfix)
        .Constant("kAssetBundleConfigFilePostfix", Const::kAssetBundleConfigFilePostfix)
        .Constant("kLocalRootName", Const::kLocalRootName);
    // A class of its own, so scripts read PlatformHelper.PlatformName and not a member of Const.
    Class<PlatformHelper>(state, "PlatformHelper").Constant("PlatformName", PlatformHelper::PlatformName);
}

// An empty tag that gives the script class a type to be declared under. It holds no settings: the
// accessors below go straight to FrameworkConfig.
struct FrameworkConfigTable {};

// These settings are static and not part of the script state, so a value set by a script is
// visible to native code and remains after that state is closed.
void BindConfig(velde::lua::State& state) {
    // The getters return copies. Changing x on a LandScapeResolution that was read leaves the
    // setting as it was; a script has to assign a whole vector. The setters store what they are
    // given, so a sensible range is up to the caller.
    Class<FrameworkConfigTable>(state, "FrameworkConfig")
        .StaticProperty("EmptySceneOpen", [] { return FrameworkConfig::EmptySceneOpen; },
                        [](bool v) { FrameworkConfig::EmptySceneOpen = v; })
        .StaticProperty("EmptyScenePath", [] { return FrameworkConfig::EmptyScenePath; },
                        [](const std::string& v) { FrameworkConfig::EmptyScenePath = v; })
        .StaticProperty("LandScapeResolution", [] { return FrameworkConfig::LandScapeResolution; },
                        [](glm::vec2 v) { FrameworkConfig::LandScapeResolution = v; })
        .StaticProperty("TimeOutDownloadTask", [] { return FrameworkConfig::TimeOutDownloadTask; },
                        [](int32_t v) { FrameworkConfig::TimeOutDownloadTask = v; })
        .StaticProperty("TryErrorDownloadTask", [] { return FrameworkConfig::TryErrorDownloadTask; },
                        [](int32_t v) { FrameworkConfig::TryErrorDownloadTask = v; });
}

// Exposes Util as static functions, called with a dot. Where a lambda stands in for the function's
// address, it fixes the argument types scripts see, such as an optional default.
void BindUtil(velde::lua::State& state) {
    // The strings are the names scripts call, so they must stay exactly as spelled: changing one
    // still compiles but breaks each script that uses it. CombinePath is bound raw because it
    // takes a varying number of arguments, which a fixed C++ signature cannot express.
    Class<Util>(state, "Util")
        .Raw("CombinePath", CombinePath, false, {{"...", "string"}}, "string")
        .Static("GetRealAssetsPathByFile", [](const std::string& f) { return Util::GetRealAssetsPathByFile(f); },
                {"fileName"})
        .Static("GetPackagedAssetsPathByFile",
                [](const std::string& f) { return Util::GetPackagedAssetsPathByFile(f); }, {"fileName"})
        .Static("GetPersidentAssetsRootPath", &Util::GetPersidentAssetsRootPath)
        .Static("GetPersidentAssetsPathByFile",
                [](const std::string& f) { return Util::GetPersidentAssetsPathByFile(f); }, {"fileName"})
        .Static("GetRelativePathOfAssetsPath",
                [](const std::string& p) { return Util::GetRelativePathOfAssetsPath(p); }, {"fullPath"})
        .Static("CheckPersidentPathFileExist", &Util::CheckPersidentPathFileExist, {"filePath"})
        .Static("ReadPersidentPathRawText", &Util::ReadPersidentPathRawText, {"filePath"})
        .Static("SavePersidentPathFile",
                [](const std::string& path, std::string_view content) { return Util::SavePersidentPathFile(path, content); },
                {"targetFilePath", "content"})
        .Static("RemovePersidentPathFile", &Util::RemovePersidentPathFile, {"filePath"})
        .Static("RenamePersidentPathFile", &Util::RenamePersidentPathFile, {"sourceFilePath", "targetFilePath"})
        .Static("CreatePersidentPathDir", &Util::CreatePersidentPathDir, {"targetDir"})
        .Static("WalkPersidentPathFiles", &Util::WalkPersidentPathFiles, {"targetDir"})
        .Static("GetLuaBundleDir", &Util::GetLuaBundleDir)
        .Static("GetResBundleDir", &Util::GetResBundleDir)
        .Static("GetShaderBundleDir", &Util::GetShaderBundleDir)
        .Static("GetAssetBasePath", &Util::GetAssetBasePath)
        .Static("GetCfgBundleName", &Util::GetCfgBundleName)
        .Static("GetAssetBundleConfigFilePostfixe", &Util::GetAssetBundleConfigFilePostfixe)
        .Static("GetLocalRootName", &Util::GetLocalRootName)
        .Static("IsOpenHotUpdate", &Util::IsOpenHotUpdate)
        .Static("IsOpenDebug", &Util::IsOpenDebug)
        .Static("IsUseInternal", &Util::IsUseInternal)
        .Static("GetAssetLuaTxtFilePath", [](const std::string& p) { return Util::GetAssetLuaTxtFilePath(p); },
                {"assetTxtPath"})
        .Static("AppReInitGame", &Util::AppReInitGame, {"needCheckPreHotUpdate"})
        .Static("GetNeedCheckPreHotUpdate", &Util::GetNeedCheckPreHotUpdate)
        .Static("GetMd5", [](std::string_view source) { return Util::GetMd5(source); }, {"source"})
        .Static("MD5SumFile", &Util::MD5SumFile, {"filePath"})
        .Static("PrefsSetInt", &Util::PrefsSetInt, {"key", "value"})
        .Static("PrefsGetInt", [](const std::string& key, std::optional<int> def) {
            // The default is optional for scripts but not for Util: PrefsGetInt("level") passes 0
            // on, and PrefsGetInt("level", 5) passes 5.
            return Util::PrefsGetInt(key, def.value_or(0));
        }, {"key", "defaultValue"})
        .Static("PrefsSetString", &Util::PrefsSetString, {"key", "value"})
        .Static("PrefsGetString", [](const std::string& key, std::optional<std::string> def) {
            // An omitted default and an explicit empty string look the same to Util. A script that
            // must know whether the key exists asks PrefsHasKey.
            return Util::PrefsGetString(key, def.value_or(""));
        }, {"key", "defaultValue"})
        .Static("PrefsSetFloat", &Util::PrefsSetFloat, {"key", "value"})
        .Static("PrefsGetFloat", [](const std::string& key, std::optional<float> def) {
            // The default passes through a 32-bit float, so 0.1 becomes about 0.100000001. Scripts
            // should compare such values with a tolerance, not for equality.
            return Util::PrefsGetFloat(key, def.value_or(0.0f));
        }, {"key", "defaultValue"})
        .Static("PrefsDeleteAll", &Util::PrefsDeleteAll)
        .Static("PrefsDeleteKey", &Util::PrefsDeleteKey, {"key"})
        .Static("PrefsHasKey", &Util::PrefsHasKey, {"key"})
        .Static("PrefsSave", &Util::PrefsSave)
        .Static("SetLayer", &Util::SetLayer, {"obj", "layerName", "recursively"})
        .Static("FindChild", &Util::FindChild, {"parent", "childName", "recursively"})
        .Static("TrimChineseSpace", [](const std::string& s) { return Util::TrimChineseSpace(s); }, {"str"})
        .Static("QuaternionEuler", &Util::QuaternionEuler, {"x", "y", "z"})
        .Static("QuaternionAngleAxis", &Util::QuaternionAngleAxis, {"angle", "x", "y", "z"})
        .Static("ApplicationQuit", &Util::ApplicationQuit);
}

}  // namespace

// Has to run once for each new script state, after the engine classes, since App and LuaAgent name
// Behaviour as their base.
void RegisterCoreBindings(velde::lua::State& state) {
    BindApp(state);
    BindConfig(state);
    BindConstants(state);
    BindUtil(state);
    // Declares only the event's name, its argument and a description. Nothing is raised here; the
    // declaration tells the state that scripts may define a global function of this name.
    state.DeclareGlobalEvent("OnLevelWasLoaded", {{"buildIndex", "integer"}}, "a scene finished loading");
}

}  // namespace Framework
