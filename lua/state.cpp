#include "lua/state.h"

#include "lua/script_events.h"

#include "engine/core/log.h"
#include "lua/call.h"
#include "lua/error.h"
#include "lua/prelude.h"
#include "lua/proxy.h"

#include <luajit.h>

#include <stdexcept>

namespace velde::lua {

namespace {

char kStateKey;

// The scripts' collectgarbage: the script-event cache drops the proxy it keeps for an object
// destroyed since, then the library function runs (upvalue 1).
int CollectGarbageFirstDropping(lua_State* L) {
    State::From(L).scriptEvents().DropDestroyedTarget();
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// Cache of the last lookup: Lua runs on one thread, and most lookups repeat the state.
thread_local lua_State* cached_main = nullptr;
thread_local State* cached_state = nullptr;

// Pushes "file:line: " of the script line that led to the running C function: the
// nearest Lua frame above it. A getter or setter runs below the instance's __index /
// __newindex (C functions too), so the caller at level 1 is not always a script line.
void PushScriptWhere(lua_State* L) {
    lua_Debug ar;
    for (int level = 1; lua_getstack(L, level, &ar); ++level) {
        lua_getinfo(L, "Sl", &ar);
        if (ar.currentline > 0) {
            lua_pushfstring(L, "%s:%d: ", ar.short_src, ar.currentline);
            return;
        }
        if (*ar.what != 'C') break;  // a Lua frame without line information
    }
    lua_pushliteral(L, "");
}

// Every C function Lua calls runs through here (LuaJIT's C-function wrapper mode), so
// a C++ exception becomes a Lua error at one place. The message is copied onto the Lua
// stack and the C++ string destroyed before lua_error runs, outside the catch block.
// LuaJIT's own errors are not std::exceptions and pass through untouched.
int WrapCall(lua_State* L, lua_CFunction function) {
    {
        std::string message;
        bool withWhere = false;
        try {
            return function(L);
        } catch (const Error& e) {
            message = e.what();  // a nested Lua error already carries its position
        } catch (const std::exception& e) {
            message = e.what();
            withWhere = true;
        }
        if (withWhere) PushScriptWhere(L);
        lua_pushlstring(L, message.data(), message.size());
        if (withWhere) lua_concat(L, 2);
    }
    return lua_error(L);
}

int Print(lua_State* L) {
    int n = lua_gettop(L);
    lua_getglobal(L, "tostring");
    luaL_Buffer buffer;
    luaL_buffinit(L, &buffer);
    for (int i = 1; i <= n; ++i) {
        lua_pushvalue(L, -1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        if (i > 1) luaL_addchar(&buffer, '\t');
        luaL_addvalue(&buffer);
    }
    luaL_pushresult(&buffer);
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    Log::Info(std::string_view(text, length));
    return 0;
}

std::string ChunkName(const std::string& name) {
    std::string chunk = "@" + name;
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".lua") != 0) chunk += ".lua";
    return chunk;
}

// The module path the loader receives: "a.b" and "a/b" both read "a/b"; a trailing
// ".lua" is dropped.
std::string ModulePath(std::string name) {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".lua") == 0) name.resize(name.size() - 4);
    for (char& c : name)
        if (c == '.') c = '/';
    return name;
}

// The key of a module in package.loaded: module paths are case-insensitive, so
// "Game.Steps", "game/steps" and "game.steps.lua" are one module.
std::string CanonicalModuleKey(const std::string& path) {
    std::string key = path;
    for (char& c : key) {
        if (c == '\\') c = '/';
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

// Canonical keys of the modules running now (or that failed), kept apart from
// package.loaded: a module requiring itself under another spelling then fails like any
// require loop instead of recursing, and package.loaded never holds a mark.
char kLoadingKey;

void PushLoadingTable(lua_State* L) {
    lua_pushlightuserdata(L, &kLoadingKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushlightuserdata(L, &kLoadingKey);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// The loader the searcher returns: runs the chunk (upvalue 1) with require's argument and
// stores the module under its canonical key (upvalue 2), so every spelling that reaches
// the searcher later returns this same value. require stores it under the spelling used.
int RunModuleChunk(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    int loaded = lua_gettop(L);
    PushLoadingTable(L);
    int loading = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_pushboolean(L, 1);
    lua_rawset(L, loading);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    // Not protected, so a failing module keeps its own frames in the traceback; the mark
    // stays then, as require's own does ("loop or previous error loading module").
    lua_call(L, 1, 1);
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_pushnil(L);
    lua_rawset(L, loading);
    // As require does: a nil result leaves what the module stored itself, else true.
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_pushvalue(L, 1);
        lua_rawget(L, loaded);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            lua_pushboolean(L, 1);
        }
    }
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_pushvalue(L, -2);
    lua_rawset(L, loaded);
    return 1;
}

// Hands back the module already loaded under its canonical key.
int ReturnLoaded(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    return 1;
}

// package.loaders entry: reads the module through the state's loader.
int LoaderSearcher(lua_State* L) {
    std::string path = ModulePath(luaL_checkstring(L, 1));
    std::string key = CanonicalModuleKey(path);
    PushLoadingTable(L);
    lua_getfield(L, -1, key.c_str());
    if (lua_toboolean(L, -1))
        return luaL_error(L, "loop or previous error loading module '%s'", lua_tostring(L, 1));
    lua_pop(L, 2);
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    lua_getfield(L, -1, key.c_str());
    if (!lua_isnil(L, -1)) {
        lua_pushcclosure(L, ReturnLoaded, 1);
        return 1;
    }
    lua_pop(L, 2);
    int status = 0;
    {
        const Loader& loader = State::From(L).loader();
        std::optional<std::string> code = loader ? loader(path) : std::nullopt;
        if (!code) {
            lua_pushfstring(L, "\n\tno script '%s' in the script loader", path.c_str());
            return 1;
        }
        status = luaL_loadbuffer(L, code->data(), code->size(), State::From(L).ChunkNameOf(path).c_str());
    }
    if (status != 0) return lua_error(L);
    lua_pushlstring(L, key.data(), key.size());
    lua_pushcclosure(L, RunModuleChunk, 2);
    return 1;
}

}  // namespace

State::State(Loader loader) : loader_(std::move(loader)), token_(std::make_shared<StateToken>()) {
    L_ = luaL_newstate();
    if (!L_) throw std::runtime_error("cannot create a Lua state");
    token_->L = L_;
    luaL_openlibs(L_);

    lua_pushlightuserdata(L_, reinterpret_cast<void*>(&WrapCall));
    luaJIT_setmode(L_, -1, LUAJIT_MODE_WRAPCFUNC | LUAJIT_MODE_ON);
    lua_pop(L_, 1);

    lua_pushlightuserdata(L_, &kStateKey);
    lua_pushlightuserdata(L_, this);
    lua_rawset(L_, LUA_REGISTRYINDEX);

    // One proxy per live native object: weak values, so a proxy Lua dropped is collected.
    lua_newtable(L_);
    lua_newtable(L_);
    lua_pushliteral(L_, "v");
    lua_setfield(L_, -2, "__mode");
    lua_setmetatable(L_, -2);
    identity_ = luaL_ref(L_, LUA_REGISTRYINDEX);
    lua_newtable(L_);
    noPeer_ = luaL_ref(L_, LUA_REGISTRYINDEX);

    scriptEvents_ = std::make_unique<ScriptEventCache>(L_);
    lua_pushcfunction(L_, TracebackHandler);
    traceback_ = luaL_ref(L_, LUA_REGISTRYINDEX);

    lua_pushcfunction(L_, Print);
    lua_setglobal(L_, "print");
    // collectgarbage first lets go of what the native side keeps only for speed.
    lua_getglobal(L_, "collectgarbage");
    lua_pushcclosure(L_, CollectGarbageFirstDropping, 1);
    lua_setglobal(L_, "collectgarbage");
    InstallRequire();
    RunPrelude();
}

State::~State() {
    scriptEvents_.reset();
    token_->L = nullptr;
    if (cached_state == this) {
        cached_main = nullptr;
        cached_state = nullptr;
    }
    lua_close(L_);
}

State& State::From(lua_State* L) {
    if (L == cached_main) return *cached_state;
    lua_pushlightuserdata(L, &kStateKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* state = static_cast<State*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    if (state && state->L_ == L) {
        cached_main = L;
        cached_state = state;
    }
    return *state;
}

void State::InstallRequire() {
    // Only preloaded modules and the loader: scripts never read the file system directly.
    lua_getglobal(L_, "package");
    lua_getfield(L_, -1, "loaders");
    lua_rawgeti(L_, -1, 1);
    lua_newtable(L_);
    lua_pushvalue(L_, -2);
    lua_rawseti(L_, -2, 1);
    lua_pushcfunction(L_, LoaderSearcher);
    lua_rawseti(L_, -2, 2);
    lua_setfield(L_, -4, "loaders");
    lua_pop(L_, 3);
}

void State::RunPrelude() {
    if (luaL_loadbuffer(L_, kPrelude.data(), kPrelude.size(), "@velde/prelude.lua") != 0)
        throw std::logic_error(lua_tostring(L_, -1));
    PushPreludeNatives(L_);
    Call(L_, 1, 1);
    lua_pushnil(L_);
    while (lua_next(L_, -2)) {
        std::string name = lua_tostring(L_, -2);
        valueTypes_.emplace_back(std::move(name), luaL_ref(L_, LUA_REGISTRYINDEX));
    }
    lua_pop(L_, 1);
}

void State::DeclareGlobalEvent(const std::string& name, std::vector<std::pair<std::string, std::string>> params,
                               std::string doc) {
    MemberInfo event;
    event.kind = MemberKind::Event;
    event.name = name;
    for (auto& [n, t] : params) event.params.push_back({n, nullptr, t});
    event.doc = std::move(doc);
    std::erase_if(globalEvents_, [&](const MemberInfo& m) { return m.name == event.name; });
    globalEvents_.push_back(std::move(event));
}

int State::valueTypeRef(std::string_view name) const {
    for (auto& [typeName, ref] : valueTypes_)
        if (typeName == name) return ref;
    return LUA_NOREF;
}

void State::DoString(std::string_view code, const std::string& chunkName) {
    std::string chunk = chunkName.empty() || chunkName[0] == '=' || chunkName[0] == '@' ? chunkName
                                                                                      : "@" + chunkName;
    if (luaL_loadbuffer(L_, code.data(), code.size(), chunk.c_str()) != 0) {
        std::string message = lua_tostring(L_, -1);
        lua_pop(L_, 1);
        throw Error(message, {});
    }
    Call(L_, 0, 0);
}

void State::DoModule(const std::string& name) {
    std::optional<std::string> code = loader_ ? loader_(name) : std::nullopt;
    if (!code) throw Error("cannot open script '" + name + "'", {});
    if (luaL_loadbuffer(L_, code->data(), code->size(), ChunkNameOf(name).c_str()) != 0) {
        std::string message = lua_tostring(L_, -1);
        lua_pop(L_, 1);
        throw Error(message, {});
    }
    Call(L_, 0, 0);
}

std::string State::ChunkNameOf(const std::string& module) const {
    if (namer_)
        if (std::string name = namer_(module); !name.empty()) return "@" + name;
    return ChunkName(module);
}

void State::CollectGarbage() {
    scriptEvents_->DropDestroyedTarget();
    lua_gc(L_, LUA_GCCOLLECT, 0);
}

void State::StepGarbage(int kilobytes) {
    scriptEvents_->DropDestroyedTarget();
    lua_gc(L_, LUA_GCSTEP, kilobytes);
}

ClassInfo* State::FindClass(std::type_index type) const {
    auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
}

ClassInfo* State::FindClass(std::string_view scriptName) const {
    for (auto& c : classes_)
        if (c->name == scriptName) return c.get();
    return nullptr;
}

ClassInfo& State::DeclareClass(std::type_index type, const std::string& scriptName) {
    if (ClassInfo* existing = FindClass(type)) {
        if (existing->name != scriptName)
            throw std::logic_error("class declared twice under different names: " + existing->name + ", " +
                                   scriptName);
        return *existing;
    }
    if (FindClass(std::string_view(scriptName)))
        throw std::logic_error("two classes declared with the script name " + scriptName);
    auto info = std::make_unique<ClassInfo>(type);
    info->name = scriptName;
    ClassInfo& ref = *info;
    classes_.push_back(std::move(info));
    byType_[type] = &ref;
    dynamicCache_.clear();
    CreateClassTables(*this, ref);
    return ref;
}

}  // namespace velde::lua
