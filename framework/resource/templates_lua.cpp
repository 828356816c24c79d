// Copies of object templates, the pool, scene changes and typed variables for the scripts.
#include "framework/resource/resource_lua.h"
#include "framework/base/frame_task_request.h"
#include "framework/resource/asset_wrap.h"
#include "framework/resource/object_create_request.h"
#include "framework/resource/object_manager.h"
#include "framework/resource/reference_collector.h"
#include "framework/resource/scene_load_manager.h"
#include "framework/resource/template_pool_manager.h"
#include "framework/variables/data_converter.h"
#include "framework/variables/variable.h"
#include "framework/variables/variable_array.h"

#include "engine/core/scene_object.h"
#include "lua/binding.h"

#include <cmath>

namespace velde::lua {

// Ties the script keys r, g, b and a to the members of Color. Convert<Value>::Get below probes for
// the key "r" to tell a colour from a vector, so a renamed key has to be changed there too.
template <>
struct ValueTraits<Game::Variables::Color> {
    static constexpr const char* kName = "Color";
    static constexpr std::array<ValueField<Game::Variables::Color>, 4> kFields{
        {{"r", &Game::Variables::Color::r},
         {"g", &Game::Variables::Color::g},
         {"b", &Game::Variables::Color::b},
         {"a", &Game::Variables::Color::a}}};
};

// A variable's value as the Lua value closest to it: nil, an engine object, a boolean, a
// number, a string, or a Color / Vector2 / Vector3 / Vector4 table. Read back the same way
// (a table is told apart by its fields).
template <>
struct Convert<Game::Variables::Value> {
    using Value = Game::Variables::Value;
    // Switches on the exact Lua type and makes no use of Lua's coercions, so the string "5" stays
    // a string and does not turn into a number. Nil and a missing argument both give the empty
    // Value.
    static Value Get(lua_State* L, int idx) {
        switch (lua_type(L, idx)) {
            case LUA_TNONE:
            case LUA_TNIL: return Value{};
            case LUA_TBOOLEAN: return Value(lua_toboolean(L, idx) != 0);
            case LUA_TNUMBER: {
                const double d = lua_tonumber(L, idx);
                // The range test has to pass before the cast, which is undefined for a double that
                // does not fit. 3.0 becomes the integer 3, while 2.5 and 3000000000 go on to the
                // float below. NaN fails the comparison with trunc, and infinity fails the range
                // test.
                if (d == std::trunc(d) && d >= INT32_MIN && d <= INT32_MAX) return Value(static_cast<int32_t>(d));
                // The float keeps fewer digits than the Lua number: 3000000001 is stored as
                // 3000000000, since neighbouring floats of that size lie 256 apart.
                return Value(static_cast<float>(d));
            }
            case LUA_TSTRING: return Value(Convert<std::string>::Get(L, idx));
            case LUA_TTABLE: {
                // Pops the field it looked up, so the stack is level again and idx, even a
                // negative one, still points at the table for the next probe. Only nil counts as
                // absent; a field holding false is present.
                auto has = [&](const char* key) {
                    lua_getfield(L, idx, key);
                    const bool present = !lua_isnil(L, -1);
                    lua_pop(L, 1);
                    return present;
                };
                // The order of the probes matters. A Vector4 has z as well as w, so w must be
                // asked for before z, or it would lose its last component. {x=1, y=2, z=3} fails
                // on r and w and becomes a Vector3; a table with none of the three keys is read as
                // a Vector2.
                if (has("r")) return Value(Convert<Game::Variables::Color>::Get(L, idx));
                if (has("w")) return Value(Convert<glm::vec4>::Get(L, idx));
                if (has("z")) return Value(Convert<glm::vec3>::Get(L, idx));
                return Value(Convert<glm::vec2>::Get(L, idx));
            }
            // Lua types without a case of their own, such as userdata, end up here and are read as
            // engine objects. The cast settles which pointer type the Value is built from.
            default: return Value(static_cast<velde::Object*>(Convert<velde::Object*>::Get(L, idx)));
        }
    }
    static void Push(lua_State* L, const Value& value) {
        std::visit(
            [L](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                // The empty alternative becomes nil here. The test is made at compile time, so no
                // Convert<std::monostate> is needed; each other alternative of the variant must
                // have a Convert with a Push.
                if constexpr (std::is_same_v<V, std::monostate>)
                    lua_pushnil(L);
                else
                    Convert<V>::Push(L, v);
            },
            value);
    }
    static std::string Name(const State&) { return "any"; }
};

}  // namespace velde::lua

namespace Framework {

namespace {

using velde::lua::Class;
using namespace Game::Variables;

// A Lua number reads as an integer when it is whole and fits, else as a float: a whole
// number given for a Float variable is widened back. A number with a fraction (or out of
// the 32-bit range) for an Integer variable stays a float and is refused by SetValue
// rather than cut.
Value ForVariable(const Variable& variable, Value value) {
    // Only an integer meant for a Float variable is changed: 3 becomes 3.0f. Above 16777216 a
    // float no longer holds each integer, so 16777217 is stored as 16777216.
    if (variable.GetVariableType() == VariableType::Float) {
        if (auto* i = std::get_if<int32_t>(&value)) return Value(static_cast<float>(*i));
    }
    // Other pairings pass through untouched, which leaves the decision on a mismatched type to
    // SetValue.
    return value;
}

// Builds the result by hand: it reads the text at stack index 1 and leaves one table with x, y,
// width and height.
int PushRect(lua_State* L) {
    const velde::Rect r = DataConverter::ToRect(velde::lua::Convert<std::string>::Get(L, 1));
    lua_createtable(L, 0, 4);
    const std::pair<const char*, float> fields[] = {{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}};
    for (const auto& [name, v] : fields) {
        // Pushing the number moves the table down to -2; lua_setfield then pops the number, so the
        // table is on top again for the next round.
        lua_pushnumber(L, v);
        lua_setfield(L, -2, name);
    }
    // The metatable is kept in the Lua registry under this reference. With LUA_NOREF the table is
    // returned plain, with its four fields but no metatable.
    int meta = velde::lua::State::From(L).valueTypeRef("Rect");
    if (meta != LUA_NOREF) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, meta);
        lua_setmetatable(L, -2);
    }
    return 1;
}

// Declares the typed variables, their list and the text conversions. A value set by a script
// passes through Convert<Value>::Get first and ForVariable second, so the declared type of the
// variable has the last word on integer or float.
void BindVariables(velde::lua::State& state) {
    struct VariableTypeTable {};
    Class<VariableTypeTable>(state, "VariableType").EnumConstants<Game::Variables::VariableType>();

    // Variables reach the scripts as copies: changing one does not change its holder.
    Class<Variable>(state, "Variable")
        .Static("New", [](const std::string& name, int32_t type) {
            return std::make_shared<Variable>(name, static_cast<VariableType>(type));
        }, {"name", "variableType"})
        .Property("Name", [](const Variable& v) { return v.Name(); },
                  [](Variable& v, const std::string& name) { v.SetName(name); })
        .Property("VariableType", [](const Variable& v) { return static_cast<int32_t>(v.GetVariableType()); })
        .Method("GetValue", [](const Variable& v) { return v.GetValue(); })
        .Method("SetValue", [](Variable& v, Value value) { v.SetValue(ForVariable(v, std::move(value))); }, {"value"})
        .Method("Dispose", &Variable::Dispose);

    Class<VariableArray>(state, "VariableArray")
        .Static("New", [] { return std::make_shared<VariableArray>(); })
        .Method("Add", [](VariableArray& a, const std::shared_ptr<Variable>& v) {
            // Stores a copy, so later changes to the script's variable do not reach the array. A
            // nil variable is skipped, and a name that is already in the list is not looked for
            // here.
            if (v) a.list().push_back(*v);
        }, {"variable"})
        .Method("Get", [](const VariableArray& a, const std::string& name) { return a.Get(name); }, {"name"})
        .Method("FindIndex", [](const VariableArray& a, const std::string& name) { return a.FindIndex(name); },
                {"name"})
        // Zero-based, as FindIndex counts; nil outside the list.
        .Method("GetVariable", [](const VariableArray& a, int32_t index) -> std::shared_ptr<Variable> {
            // The sign is tested first, so only an index of zero or more is cast to size_t. With
            // three variables, 0 to 2 give a copy, while -1 and 3 give nil.
            if (index < 0 || static_cast<size_t>(index) >= a.size()) return nullptr;
            return std::make_shared<Variable>(a[static_cast<size_t>(index)]);
        }, {"index"})
        .Property("Count", [](const VariableArray& a) { return static_cast<int32_t>(a.size()); });

    // An empty type that serves only as the type argument of Class. The C++ overloads of GetString
    // are told apart by their argument type; the scripts get a separate name for each, so the
    // caller picks the conversion.
    struct DataConverterTable {};
    Class<DataConverterTable>(state, "DataConverter")
        .Static("GetStringBoolean", [](bool v) { return DataConverter::GetString(v); }, {"value"})
        .Static("GetStringInt32", [](int32_t v) { return DataConverter::GetString(v); }, {"value"})
        .Static("GetStringSingle", [](float v) { return DataConverter::GetString(v); }, {"value"})
        .Static("GetStringString", [](std::optional<std::string> v) {
            // Nil and the empty string take different ways: nil selects the nullptr overload,
            // while "" is a present value and goes in as a string_view.
            return v ? DataConverter::GetString(std::string_view(*v)) : DataConverter::GetString(nullptr);
        }, {"value"})
        .Static("GetStringColor", [](const Color& v) { return DataConverter::GetString(v); }, {"value"})
        .Static("GetStringVector2", [](const glm::vec2& v) { return DataConverter::GetString(v); }, {"value"})
        .Static("GetStringVector3", [](const glm::vec3& v) { return DataConverter::GetString(v); }, {"value"})
        .Static("GetStringVector4", [](const glm::vec4& v) { return DataConverter::GetString(v); }, {"value"})
        .Static("ToBoolean", [](const std::string& t) { return DataConverter::ToBoolean(t); }, {"text"})
        .Static("ToInt32", [](const std::string& t) { return DataConverter::ToInt32(t); }, {"text"})
        .Static("ToSingle", [](const std::string& t) { return DataConverter::ToSingle(t); }, {"text"})
        .Static("ToString", [](const std::string& t) { return DataConverter::ToString(t); }, {"text"})
        .Static("ToColor", [](const std::string& t) { return DataConverter::ToColor(t); }, {"text"})
        .Static("ToVector2", [](const std::string& t) { return DataConverter::ToVector2(t); }, {"text"})
        .Static("ToVector3", [](const std::string& t) { return DataConverter::ToVector3(t); }, {"text"})
        .Static("ToVector4", [](const std::string& t) { return DataConverter::ToVector4(t); }, {"text"})
        .Raw("ToRect", PushRect, false, {{"text", "string"}}, "Rect");
}

// Declares the creation of objects, the template pool and the reference collector. The assetPath
// of a request is given a getter and no setter, unlike sceneObject, which is bound as the member
// itself.
void BindObjects(velde::lua::State& state) {
    using Request = ObjectManager::ObjectCreateRequest;
    Class<Request>(state, "ObjectCreateRequest")
        .Base<FrameTaskRequest>()
        .Property("sceneObject", &Request::sceneObject)
        .Property("assetPath", [](const Request& r) { return r.assetPath(); });

    Class<ObjectManager>(state, "ObjectManager")
        .Base<velde::Behaviour>()
        .Method("CreateObjectByPath", [](ObjectManager& m, const std::string& path, std::optional<bool> isCache) {
            // An isCache that is left out or nil counts as false, here and in the asynchronous
            // form, so a script has to ask for caching explicitly.
            return m.CreateObjectByPath(path, isCache.value_or(false));
        }, {"assetPath", "isCache"})
        .Method("CreateObjectByPathAsync", [](ObjectManager& m, const std::string& path, std::optional<bool> isCache) {
            return m.CreateObjectByPathAsync(path, isCache.value_or(false));
        }, {"assetPath", "isCache"})
        .Method("DestroyObject", &ObjectManager::DestroyObject, {"obj"});

    using Pool = TemplatePoolManager;
    // The defaults are exposed beside the setters, so a script can go back to one, for instance by
    // passing DEFAULT_MAX_CACHE_TIME to SetMaxCacheTime. Both counts are cast to int32_t to reach
    // Lua as integers.
    Class<Pool>(state, "TemplatePoolManager")
        .Base<velde::Behaviour>()
        .Constant("DEFAULT_CHECK_INTERVAL", Pool::DEFAULT_CHECK_INTERVAL)
        .Constant("DEFAULT_HALF_CACHE_TIME", Pool::DEFAULT_HALF_CACHE_TIME)
        .Constant("DEFAULT_MAX_CACHE_TIME", Pool::DEFAULT_MAX_CACHE_TIME)
        .Constant("DEFAULT_MAX_OBJECT_CACHE_COUNT", Pool::DEFAULT_MAX_OBJECT_CACHE_COUNT)
        .Method("Spawn", &Pool::Spawn, {"asset"})
        .Method("Despawn", &Pool::Despawn, {"obj"})
        .Method("DespawnSceneObject", &Pool::DespawnSceneObject, {"obj"})
        .Method("CheckUnusedGo", &Pool::CheckUnusedGo)
        .Method("ClearCache", &Pool::ClearCache)
        .Method("Reset", &Pool::Reset)
        .Method("SetCheckInterval", &Pool::SetCheckInterval, {"seconds"})
        .Method("SetMaxCacheTime", &Pool::SetMaxCacheTime, {"seconds"})
        .Method("SetHalfCacheTime", &Pool::SetHalfCacheTime, {"seconds"})
        .Method("SetMaxObjectCacheCount", &Pool::SetMaxObjectCacheCount, {"count"})
        .Property("templateCount", [](const Pool& p) { return static_cast<int32_t>(p.templateCount()); })
        .Property("handedOutCount", [](const Pool& p) { return static_cast<int32_t>(p.handedOutCount()); });

    // Each read of Variables copies the whole array, so a script that looks up several values does
    // better to keep the result. Changes made to that copy do not reach the collector.
    Class<ReferenceCollector>(state, "ReferenceCollector")
        .Base<velde::Behaviour>()
        // The collector of a scene object, or nil.
        .Static("Of", [](velde::SceneObject* obj) { return obj ? obj->GetComponent<ReferenceCollector>() : nullptr; },
                {"sceneObject"})
        .Method("Get", [](ReferenceCollector& c, const std::string& name) { return c.Get(name); }, {"name"})
        .Method("Dispose", &ReferenceCollector::Dispose)
        // A copy of the configured variables.
        .Property("Variables", [](ReferenceCollector& c) { return std::make_shared<VariableArray>(c.Variables()); });
}

void BindScenes(velde::lua::State& state) {
    Class<SceneLoadManager>(state, "SceneLoadManager")
        .Base<velde::Behaviour>()
        .Method("LoadSceneAsync", [](SceneLoadManager& m, const std::string& path, std::optional<std::string> param) {
            // Returns nothing to the script; the end of the load is told by OnSceneLoaded. A param
            // that is left out stays an empty optional, distinct from an empty string.
            m.LoadSceneAsync(path, std::move(param));
        }, {"sceneAssetPath", "param"})
        .Property("progress", &SceneLoadManager::progress)
        // Script events, for the stubs.
        .ScriptEvent("OnProgress", {{"progress", "number"}}, "while a scene loads, 0 to 1")
        .ScriptEvent("OnSceneLoaded", {{"param", "string?"}}, "the scene is loaded; param as given to LoadSceneAsync");
}

}  // namespace

// The three groups belong on the same state: ReferenceCollector.Variables, bound in BindObjects,
// hands out the VariableArray that BindVariables declares.
void RegisterTemplateBindings(velde::lua::State& state) {
    BindVariables(state);
    BindObjects(state);
    BindScenes(state);
}

}  // namespace Framework
