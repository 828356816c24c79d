#pragma once
// One Lua state (LuaJIT) per application root.
//
// The state opens the standard libraries, installs the call wrapper that turns C++
// exceptions into Lua errors, routes `require` through the loader callback, and runs
// the prelude (value types and the beat events). Classes declared with lua::Class are
// recorded here; the stub writer reads them back.

#include "lua/class_info.h"

#include <lua.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace velde::lua {

class ScriptEventCache;

// Reads a script by module name ("Main.lua", "game/util"); nullopt when there is none.
using Loader = std::function<std::optional<std::string>(const std::string& module)>;
// The name errors and tracebacks show for a script the loader has just read (the file it
// came from, "Assets/Lua/Game/Util.lua"); empty for the module path ("game/util.lua").
using SourceNamer = std::function<std::string(const std::string& module)>;

// Shared with every reference into the state; cleared when the state closes, so a
// reference outliving the state knows not to touch it.
struct StateToken {
    lua_State* L = nullptr;
};

class State {
public:
    explicit State(Loader loader = {});
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    lua_State* L() const { return L_; }
    // The State that owns L (any thread of it). L must belong to a lua::State.
    static State& From(lua_State* L);

    void SetLoader(Loader loader) { loader_ = std::move(loader); }
    const Loader& loader() const { return loader_; }
    void SetSourceNamer(SourceNamer namer) { namer_ = std::move(namer); }
    // The chunk name of a script just read through the loader ("@Assets/Lua/Main.lua").
    std::string ChunkNameOf(const std::string& module) const;

    // Runs a chunk; a syntax or runtime error is thrown as lua::Error with its traceback.
    void DoString(std::string_view code, const std::string& chunkName);
    // Reads a script through the loader and runs it (the main script); throws lua::Error
    // when the loader has no such script or the script fails.
    void DoModule(const std::string& name);

    // A full collection, or an incremental step of about `kilobytes` of work.
    void CollectGarbage();
    void StepGarbage(int kilobytes);

    const std::shared_ptr<StateToken>& token() const { return token_; }

    // Script-event functions looked up so far (script_events.h).
    ScriptEventCache& scriptEvents() { return *scriptEvents_; }

    // Declared classes.
    ClassInfo* FindClass(std::type_index type) const;
    ClassInfo* FindClass(std::string_view scriptName) const;
    ClassInfo& DeclareClass(std::type_index type, const std::string& scriptName);
    const std::vector<std::unique_ptr<ClassInfo>>& classes() const { return classes_; }

    // Most-derived declared class per dynamic type, filled by lookups (see proxy.h).
    std::unordered_map<std::type_index, const ClassInfo*>& dynamicClassCache() { return dynamicCache_; }

    // Global functions the scripts may define and the native side calls ("OnLevelWasLoaded"),
    // recorded for the stubs; declaring one again replaces the record.
    // params: {name, type text}.
    void DeclareGlobalEvent(const std::string& name, std::vector<std::pair<std::string, std::string>> params,
                            std::string doc = {});
    const std::vector<MemberInfo>& globalEvents() const { return globalEvents_; }

    // The message handler of guarded calls (call.h's TracebackHandler), kept in the registry.
    void PushTracebackHandler() const { lua_rawgeti(L_, LUA_REGISTRYINDEX, traceback_); }

    // Registry references kept for the binding layer itself.
    int identityTable() const { return identity_; }
    int noPeerTable() const { return noPeer_; }
    // The prelude's metatable of a value type ("Vector3"); LUA_NOREF when unknown.
    int valueTypeRef(std::string_view name) const;

private:
    void InstallRequire();
    void RunPrelude();

    lua_State* L_ = nullptr;
    Loader loader_;
    SourceNamer namer_;
    std::shared_ptr<StateToken> token_;
    std::vector<std::unique_ptr<ClassInfo>> classes_;
    std::unordered_map<std::type_index, ClassInfo*> byType_;
    std::unordered_map<std::type_index, const ClassInfo*> dynamicCache_;
    int identity_ = LUA_NOREF;
    int noPeer_ = LUA_NOREF;
    int traceback_ = LUA_NOREF;
    std::vector<std::pair<std::string, int>> valueTypes_;
    std::vector<MemberInfo> globalEvents_;
    std::unique_ptr<ScriptEventCache> scriptEvents_;
};

}  // namespace velde::lua
