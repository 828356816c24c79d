/*
 * Gives scene objects and components the same script methods for finding and adding components. A
 * call first goes through ReadLookup, which resolves the type argument with ClassArgument and
 * reduces self to a scene object. The finders then collect candidates from that object, its
 * children or its parents, and PushFirst or PushList keeps those that cast to the wanted class, so
 * asking for a base class also finds derived ones. AddComponent takes the same start but creates
 * through the component registry.
 */
#include "framework/app/component_lookup_lua.h"

#include "engine/content/component_registry.h"
#include "engine/core/component.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "lua/binding.h"
#include "lua/proxy.h"
#include "lua/push.h"
#include "lua/state.h"

#include <string>
#include <vector>

namespace Framework {

namespace {

using velde::lua::ClassInfo;

// The declared class named at idx by its class table or its script name; null when none.
// Scripts look components up every frame, so the classes are kept in a registry table keyed
// by both (made again when classes were declared since).
const ClassInfo* ClassArgument(lua_State* L, int idx) {
    // Numbers are turned away although Lua would convert them to strings: key 0 of the table below
    // holds a count, not a class.
    if (lua_type(L, idx) != LUA_TSTRING && !lua_istable(L, idx)) return nullptr;
    // Only the address matters, as a registry key no other code can hold by chance.
    static const char kClassesKey = 0;
    velde::lua::State& state = velde::lua::State::From(L);
    // The number of classes serves as the cache's version: a table stamped 40 is rebuilt once the
    // state holds 41.
    const auto count = static_cast<lua_Integer>(state.classes().size());
    lua_pushlightuserdata(L, const_cast<char*>(&kClassesKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    bool current = lua_istable(L, -1);
    if (current) {
        lua_rawgeti(L, -1, 0);
        current = lua_tointeger(L, -1) == count;
        lua_pop(L, 1);
    }
    if (!current) {
        // Drops the nil of a first call or the outdated table, so both cases continue with the
        // same stack.
        lua_pop(L, 1);
        // Room for two keys per class, its table and its name: 40 classes ask for 80 slots.
        lua_createtable(L, 0, static_cast<int>(2 * count));
        for (const auto& cls : state.classes()) {
            auto* info = const_cast<ClassInfo*>(cls.get());
            // A class without a table of its own can still be found by name.
            if (cls->classTable != LUA_NOREF) {
                lua_rawgeti(L, LUA_REGISTRYINDEX, cls->classTable);
                lua_pushlightuserdata(L, info);
                lua_rawset(L, -3);
            }
            lua_pushlstring(L, cls->name.data(), cls->name.size());
            // A light userdata does not own the ClassInfo; the pointer stays good only while the
            // state holds the class.
            lua_pushlightuserdata(L, info);
            lua_rawset(L, -3);
        }
        lua_pushinteger(L, count);
        lua_rawseti(L, -2, 0);
        lua_pushlightuserdata(L, const_cast<char*>(&kClassesKey));
        // Storing consumes a value, so a copy is stored and the table stays on the stack for the
        // lookup below.
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    // The cache now lies on top of the stack, so idx must be a positive index; a negative one
    // would point elsewhere.
    lua_pushvalue(L, idx);
    lua_rawget(L, -2);
    // A miss reads nil, for which lua_touserdata returns null.
    const auto* found = static_cast<const ClassInfo*>(lua_touserdata(L, -1));
    lua_pop(L, 2);
    return found;
}

// What one script call asks for. After ReadLookup has returned, type is set, while object may
// still be null and then leads to nil or an empty list.
struct Lookup {
    velde::SceneObject* object = nullptr;  // null when self is a destroyed or foreign value
    const ClassInfo* type = nullptr;       // an engine class deriving from Component
};

// Reads self (a scene object or a component) and the type argument; raises a script error
// for a type that is not a component class, so a misspelt name is not a silent nil.
Lookup ReadLookup(lua_State* L) {
    velde::lua::State& state = velde::lua::State::From(L);
    static const std::type_index kComponent = typeid(velde::Component);
    // Class records belong to one script state, so they are fetched on each call and not kept in
    // statics.
    const ClassInfo* componentClass = state.FindClass(kComponent);
    const ClassInfo* sceneObjectClass = state.FindClass(typeid(velde::SceneObject));

    Lookup lookup;
    lookup.type = ClassArgument(L, 2);
    // fromObject is checked here because Matches calls it without a test of its own.
    if (!lookup.type || !lookup.type->fromObject || !lookup.type->IsA(componentClass)) {
        {
            // The inner block destroys this string before lua_error, which may leave by a long
            // jump that skips destructors. The message survives because Lua has its own copy.
            const std::string described = velde::lua::DescribeValue(L, 2);
            const char* text = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : described.c_str();
            // The type is stack index 2 but argument #1 to the script author, since the colon call
            // passes self first.
            lua_pushfstring(L, "bad argument #1 (a component class or its name expected, got %s)", text);
        }
        lua_error(L);
    }
    velde::lua::Proxy* self = velde::lua::ToProxy(L, 1);
    // A destroyed self is not an error, unlike a bad type: object stays null.
    if (!self || !self->alive() || !self->cls) return lookup;
    if (self->cls->IsA(sceneObjectClass)) {
        // CastTo yields the address of the SceneObject part, which the static_cast from an untyped
        // pointer depends on.
        lookup.object = static_cast<velde::SceneObject*>(velde::lua::CastTo(self->cls, self->ptr, sceneObjectClass));
    } else if (self->cls->IsA(componentClass)) {
        auto* component = static_cast<velde::Component*>(velde::lua::CastTo(self->cls, self->ptr, componentClass));
        lookup.object = component ? component->sceneObject() : nullptr;
    }
    return lookup;
}

// The test is the native cast, not a comparison of names.
bool Matches(const Lookup& lookup, velde::Component* component) {
    return component && lookup.type->fromObject(component) != nullptr;
}

void PushList(lua_State* L, const Lookup& lookup, const std::vector<velde::Component*>& candidates) {
    lua_newtable(L);
    // Counts matches, not candidates, so the list has no holes: hits at positions 2 and 4 become
    // entries 1 and 2.
    int n = 0;
    for (velde::Component* c : candidates) {
        if (!Matches(lookup, c)) continue;
        velde::lua::PushObject(L, c);
        lua_rawseti(L, -2, ++n);
    }
}

// The order of the candidates decides which match wins; without one the script gets nil.
void PushFirst(lua_State* L, const Lookup& lookup, const std::vector<velde::Component*>& candidates) {
    for (velde::Component* c : candidates)
        if (Matches(lookup, c)) return velde::lua::PushObject(L, c);
    lua_pushnil(L);
}

// Fetches all components unfiltered; the wanted type is known only at run time, so it cannot be
// the template argument.
std::vector<velde::Component*> Own(const velde::SceneObject* o) {
    return o ? o->GetComponents<velde::Component>() : std::vector<velde::Component*>{};
}

int GetComponent(lua_State* L) {
    const Lookup lookup = ReadLookup(L);
    PushFirst(L, lookup, Own(lookup.object));
    return 1;
}

int GetComponents(lua_State* L) {
    const Lookup lookup = ReadLookup(L);
    PushList(L, lookup, Own(lookup.object));
    return 1;
}

int GetComponentInChildren(lua_State* L) {
    const Lookup lookup = ReadLookup(L);
    // An omitted argument reads as false, so inactive objects are left out by default.
    const bool includeInactive = lua_toboolean(L, 3) != 0;
    PushFirst(L, lookup, lookup.object ? lookup.object->GetComponentsInChildren<velde::Component>(includeInactive)
                                       : std::vector<velde::Component*>{});
    return 1;
}

int GetComponentsInChildren(lua_State* L) {
    const Lookup lookup = ReadLookup(L);
    const bool includeInactive = lua_toboolean(L, 3) != 0;
    PushList(L, lookup, lookup.object ? lookup.object->GetComponentsInChildren<velde::Component>(includeInactive)
                                      : std::vector<velde::Component*>{});
    return 1;
}

int GetComponentInParent(lua_State* L) {
    const Lookup lookup = ReadLookup(L);
    const bool includeInactive = lua_toboolean(L, 3) != 0;
    PushFirst(L, lookup, lookup.object ? lookup.object->GetComponentsInParent<velde::Component>(includeInactive)
                                       : std::vector<velde::Component*>{});
    return 1;
}

// Adds a component of a type that stored content can name (the registry knows how to make
// it); nil for other classes and for a destroyed object.
int AddComponent(lua_State* L) {
    const Lookup lookup = ReadLookup(L);
    // The registry is searched by native type, so it makes no difference whether the script gave a
    // table or a name.
    const velde::ComponentTypeInfo* info = velde::ComponentRegistry::Find(lookup.type->type);
    if (!lookup.object || !info) {
        lua_pushnil(L);
        return 1;
    }
    velde::lua::PushObject(L, info->add(*lookup.object));
    return 1;
}

// Shared by both classes, so their script methods cannot drift apart. The functions are the same
// too; ReadLookup tells the two kinds of self apart.
template <class T>
void AddLookups(velde::lua::Class<T>& cls) {
    const std::vector<std::pair<std::string, std::string>> one = {{"type", "table|string"}};
    const std::vector<std::pair<std::string, std::string>> inactive = {{"type", "table|string"},
                                                                      {"includeInactive", "boolean|nil"}};
    cls.Raw("GetComponent", GetComponent, true, one, "Component|nil")
        .Raw("GetComponents", GetComponents, true, one, "Component[]")
        .Raw("GetComponentInChildren", GetComponentInChildren, true, inactive, "Component|nil")
        .Raw("GetComponentsInChildren", GetComponentsInChildren, true, inactive, "Component[]")
        .Raw("GetComponentInParent", GetComponentInParent, true, inactive, "Component|nil")
        .Raw("AddComponent", AddComponent, true, one, "Component|nil");
}

}  // namespace

// Classes derived from Component need no lookups of their own as long as they name their base when
// declared.
void BindComponentLookups(velde::lua::State& state) {
    velde::lua::Class<velde::SceneObject> sceneObject(state, "SceneObject");
    AddLookups(sceneObject);
    velde::lua::Class<velde::Component> component(state, "Component");
    AddLookups(component);
}

}  // namespace Framework
