/*
 * Binds C++ callables, data members and constants into the Lua tables of a declared class and
 * keeps matching member records beside them. A Class object works on the ClassInfo it gets from
 * the State: binding a callable stores it in a Lua userdata, wraps that in a closure over
 * Trampoline::Call and writes the closure into a class, getter, setter or static table. When a
 * script calls it, the trampoline checks self, reads the arguments through ArgOf, calls the C++
 * side and pushes the result. Method closures keep the ClassInfo's address, so it must not move
 * while scripts can call them.
 */
#pragma once
// Declaring C++ classes for the scripts:
//
//   lua::Class<ResourceManager>(state, "ResourceManager")
//       .Base<velde::Behaviour>()
//       .Method("LoadAssetFromAB", &ResourceManager::LoadAssetFromAB, {"path", "type"})
//       .Property("isReady", &ResourceManager::isReady)
//       .Static("Combine", &Util::CombinePath, {"a", "b"})
//       .Constant("kAssetBasePath", "assets/");
//
// Methods take self as the first Lua argument (obj:Method(...)); a free function or
// lambda whose first parameter is the class (T& or T*) binds as a method too. Parameter
// and result types are recorded for the annotation stubs. Only binding .cpp files
// include this header.

#include "engine/core/enum_description.h"
#include "lua/convert.h"

#include <array>
#include <initializer_list>
#include <tuple>
#include <utility>

namespace velde::lua {

namespace detail {

// ---------------------------------------------------------------- parameters

template <class P, class = void>
struct ArgOf {  // a value conversion
    using Store = std::remove_cvref_t<P>;
    static constexpr int kSlots = 1;
    static Store Get(lua_State* L, int idx) { return Convert<Store>::Get(L, idx); }
    // Hands out the stored value as an lvalue: a const reference parameter refers into the
    // argument tuple, which outlives both the call and the pushing of its result, while a by-value
    // parameter gets its own copy.
    static Store& Pass(Store& s) { return s; }
    static std::string Name(const State& state) { return Convert<Store>::Name(state); }
};

// Chosen for an lvalue reference to a class that is not Convertible; a pointer to such a class
// still goes through the general template above.
template <class P>
    requires(std::is_lvalue_reference_v<P> && std::is_class_v<std::remove_cvref_t<P>> &&
             !Convertible<std::remove_cvref_t<P>>)
struct ArgOf<P> {  // a declared class by reference: never nil
    using U = std::remove_cvref_t<P>;
    using Store = U*;
    static constexpr int kSlots = 1;
    // Pass dereferences this pointer without a test, so a missing object has to be refused here;
    // the final false asks for that.
    static Store Get(lua_State* L, int idx) { return static_cast<U*>(CheckObject(L, idx, ClassOf<U>(L), false)); }
    static U& Pass(Store s) { return *s; }
    static std::string Name(const State& state) { return DeclaredName<U>(state); }
};

template <>
struct ArgOf<lua_State*> {  // the running state itself; takes no argument slot
    using Store = lua_State*;
    // Zero keeps the parameter out of the Lua index count and out of the recorded parameter list.
    static constexpr int kSlots = 0;
    static Store Get(lua_State* L, int) { return L; }
    static Store Pass(Store s) { return s; }
    static std::string Name(const State&) { return {}; }
};

// Running sum of the slots before each parameter, relative to the first argument. For (int,
// lua_State*, float) the slots are 1, 0, 1 and the offsets 0, 1, 1, 2, so the float is read right
// after the int.
template <class... P>
constexpr std::array<int, sizeof...(P) + 1> SlotOffsets() {
    std::array<int, sizeof...(P) + 1> offsets{};
    // The extra 0 keeps the array from having size zero when there are no parameters.
    int slots[] = {ArgOf<P>::kSlots..., 0};
    for (size_t i = 0; i < sizeof...(P); ++i) offsets[i + 1] = offsets[i] + slots[i];
    return offsets;
}

template <class R>
int PushResult(lua_State* L, R&& value) {
    using D = std::remove_cvref_t<R>;
    // A returned reference to a class without a conversion is pushed by address, so the script
    // reaches the same object and not a copy; other results go through Convert.
    if constexpr (std::is_lvalue_reference_v<R> && std::is_class_v<D> && !Convertible<D>)
        PushPointer(L, &value);
    else
        Convert<D>::Push(L, value);
    return 1;
}

// Tests the same condition as PushResult; if the two drifted apart, the recorded type would no
// longer match what is pushed.
template <class R>
std::string ResultName(const State& state) {
    using D = std::remove_cvref_t<R>;
    if constexpr (std::is_lvalue_reference_v<R> && std::is_class_v<D> && !Convertible<D>)
        return DeclaredName<D>(state);
    else
        return Convert<D>::Name(state);
}

// ---------------------------------------------------------------- signatures

template <class... A>
struct List {};

// Lambdas and other functors take their signature from operator(), so it must be neither
// overloaded nor a template. Function pointers match the specialisations below.
template <class F>
struct Sig : Sig<decltype(&F::operator())> {};
template <class R, class... A>
struct Sig<R (*)(A...)> {
    using Result = R;
    using Args = List<A...>;
};
template <class R, class... A>
struct Sig<R (*)(A...) noexcept> : Sig<R (*)(A...)> {};
// The class is dropped here because for a functor it is just the functor's own type. MemberSig
// below keeps it, since a bound member function needs it to convert self.
template <class R, class C, class... A>
struct Sig<R (C::*)(A...)> : Sig<R (*)(A...)> {};
template <class R, class C, class... A>
struct Sig<R (C::*)(A...) const> : Sig<R (*)(A...)> {};
template <class R, class C, class... A>
struct Sig<R (C::*)(A...) noexcept> : Sig<R (*)(A...)> {};
template <class R, class C, class... A>
struct Sig<R (C::*)(A...) const noexcept> : Sig<R (*)(A...)> {};

template <class M>
struct MemberSig;
template <class R, class C, class... A>
struct MemberSig<R (C::*)(A...)> {
    using Class = C;
    using Result = R;
    using Args = List<A...>;
};
template <class R, class C, class... A>
struct MemberSig<R (C::*)(A...) const> : MemberSig<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct MemberSig<R (C::*)(A...) noexcept> : MemberSig<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct MemberSig<R (C::*)(A...) const noexcept> : MemberSig<R (C::*)(A...)> {};

// A member function as a callable taking the object first.
template <class M, class C, class R, class... A>
struct MemberCall {
    M member;
    // By-value arguments arrive as copies and are moved on; reference arguments stay references.
    // Taking self as a plain C& serves const and non-const members alike.
    R operator()(C& self, A... args) const { return (self.*member)(std::forward<A>(args)...); }
};

// ---------------------------------------------------------------- trampolines

enum class SelfKind { None, Ref, Ptr };

// Upvalues: 1 the callable, 2 the declared class (methods only).
template <class T, SelfKind K, class Self, class F, class R, class... P>
struct Trampoline {
    // The upvalue order must match what PushMember, PushFreeMethod and PushFree push: the userdata
    // holding the callable first, then the ClassInfo address. The closure holds the userdata, so f
    // stays alive as long as the function does.
    static int Call(lua_State* L) {
        F& f = *static_cast<F*>(lua_touserdata(L, lua_upvalueindex(1)));
        if constexpr (K == SelfKind::None) {
            return Invoke(L, f, nullptr, std::index_sequence_for<P...>{});
        } else {
            auto* cls = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(2)));
            // CheckObject yields an untyped pointer to a T, so it is cast to T* first. Only then
            // can the cast to Self*, possibly a base of T, apply the base's offset.
            T* self = static_cast<T*>(CheckObject(L, 1, cls, false));
            return Invoke(L, f, static_cast<Self*>(self), std::index_sequence_for<P...>{});
        }
    }

    template <size_t... I>
    static int Invoke(lua_State* L, F& f, Self* self, std::index_sequence<I...>) {
        // Lua index of the first real argument: self occupies index 1 for methods, so theirs start
        // at 2. With offsets 0, 1, 1 a method reads indices 2, 3 and 3.
        [[maybe_unused]] constexpr int first = K == SelfKind::None ? 1 : 2;
        [[maybe_unused]] constexpr auto offsets = SlotOffsets<P...>();
        // Braced initialisation converts the arguments left to right.
        std::tuple<typename ArgOf<P>::Store...> args{ArgOf<P>::Get(L, first + offsets[I])...};
        (void)args;
        (void)self;
        // decltype(auto) keeps a returned reference a reference, which PushResult<R> needs to push
        // the object itself.
        auto call = [&]() -> decltype(auto) {
            if constexpr (K == SelfKind::None)
                return f(ArgOf<P>::Pass(std::get<I>(args))...);
            else if constexpr (K == SelfKind::Ref)
                return f(*self, ArgOf<P>::Pass(std::get<I>(args))...);
            else
                return f(self, ArgOf<P>::Pass(std::get<I>(args))...);
        };
        // The return value is the number of results Lua takes from the stack: none for void, one
        // otherwise.
        if constexpr (std::is_void_v<R>) {
            call();
            return 0;
        } else {
            return PushResult<R>(L, call());
        }
    }
};

// Moves or copies the callable into memory owned by Lua and leaves that userdata on the stack,
// where the caller turns it into the closure's first upvalue.
template <class F>
void PushCallable(lua_State* L, F&& f) {
    using D = std::decay_t<F>;
    void* memory = lua_newuserdata(L, sizeof(D));
    new (memory) D(std::forward<F>(f));
    // Lua frees the block without running destructors, so a callable with something to destroy,
    // such as a lambda capturing a string, gets a __gc that does it. The metatable is attached
    // after construction, so __gc never sees raw memory.
    if constexpr (!std::is_trivially_destructible_v<D>) {
        lua_newtable(L);
        lua_pushcfunction(L, [](lua_State* L) -> int {
            static_cast<D*>(lua_touserdata(L, 1))->~D();
            return 0;
        });
        lua_setfield(L, -2, "__gc");
        lua_setmetatable(L, -2);
    }
}

// Copies the names into strings, since the initializer list does not own them and its array ends
// with the declaring call. Missing names are numbered by position: (lua_State*, int, float) with
// the single name "a" gives "a" and "arg2".
template <class... P>
std::vector<ParamInfo> Params(std::initializer_list<const char*> names) {
    std::vector<ParamInfo> out;
    auto name = names.begin();
    int index = 0;
    auto add = [&](TypeNameFn type, int slots) {
        // Returning before the index and the name advance keeps later names lined up with the
        // arguments a script really passes.
        if (slots == 0) return;
        ++index;
        std::string n = name != names.end() ? *name++ : "arg" + std::to_string(index);
        out.push_back({std::move(n), type, {}});
    };
    (add(&ArgOf<P>::Name, ArgOf<P>::kSlots), ...);
    (void)add;
    return out;
}

// A null function stands for a void result, which has no type to name.
template <class R>
TypeNameFn ResultFn() {
    if constexpr (std::is_void_v<R>)
        return nullptr;
    else
        return &ResultName<R>;
}

}  // namespace detail

using ParamNames = std::initializer_list<const char*>;

template <class T>
class Class {
public:
    Class(State& state, const std::string& scriptName) : state_(state), info_(state.DeclareClass(typeid(T), scriptName)) {
        // A cast from void* adjusts nothing, so the address given must be that of a T itself.
        info_.fromComplete = [](void* complete) -> void* { return static_cast<T*>(complete); };
        if constexpr (std::is_base_of_v<velde::Object, T>) {
            info_.holding = Holding::Engine;
            // The dynamic cast finds the T part wherever it lies in the object and gives null when
            // the object is not a T.
            info_.fromObject = [](velde::Object* object) -> void* { return dynamic_cast<T*>(object); };
        }
    }

    // The base must be declared first; lookups not found on this class go to it.
    template <class B>
    Class& Base() {
        static_assert(std::is_base_of_v<B, T>);
        // An undeclared base throws before the base fields are set or the tables linked.
        const ClassInfo* base = state_.FindClass(typeid(B));
        if (!base) throw std::logic_error("base class of " + info_.name + " is not declared yet");
        info_.base = base;
        // The pointer passes through T* so that the compiler can add the offset of B inside T;
        // with several bases that offset need not be zero.
        info_.toBase = [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); };
        LinkClassBase(state_, info_, *base);
        return *this;
    }

    template <class F>
    Class& Method(const std::string& name, F f, ParamNames params = {}) {
        // The parameter names cover the arguments after self, which has no entry in the record.
        AddBound<true>(info_.classTable, name, std::move(f), params, MemberKind::Method);
        return *this;
    }

    template <class F>
    Class& Static(const std::string& name, F f, ParamNames params = {}) {
        AddBound<false>(info_.classTable, name, std::move(f), params, MemberKind::Static);
        return *this;
    }

    // A read-only property: a const member function, a data member, or a callable taking the object.
    template <class G>
    Class& Property(const std::string& name, G getter) {
        MemberInfo member = AddProperty(name, getter);
        Record(std::move(member));
        return *this;
    }

    template <class G, class S>
    Class& Property(const std::string& name, G getter, S setter) {
        MemberInfo member = AddProperty(name, getter);
        // Getter and setter share one record: the setter is bound with no member kind, so AddBound
        // writes the closure but records nothing for it.
        member.writable = true;
        if constexpr (std::is_member_object_pointer_v<S>)
            AddBound<true>(info_.setters, name, DataSetter(setter), {}, std::nullopt);
        else
            AddBound<true>(info_.setters, name, std::move(setter), {}, std::nullopt);
        Record(std::move(member));
        return *this;
    }

    // A property of the class table itself (App.Instance): a function of no arguments.
    template <class G>
    Class& StaticProperty(const std::string& name, G getter) {
        // Bound without self, so the getter reads no Lua argument; a setter in the overload below
        // finds its value at index 1.
        AddBound<false>(info_.staticGetters, name, std::move(getter), {}, std::nullopt);
        MemberInfo member = NewMember(MemberKind::StaticProperty, name);
        member.result = detail::ResultFn<typename detail::Sig<G>::Result>();
        Record(std::move(member));
        return *this;
    }

    template <class G, class S>
    Class& StaticProperty(const std::string& name, G getter, S setter) {
        StaticProperty(name, std::move(getter));
        AddBound<false>(info_.staticSetters, name, std::move(setter), {}, std::nullopt);
        // The getter overload has already recorded the member, and Record leaves one entry per
        // kind and name, so this marks exactly that entry.
        for (MemberInfo& m : info_.members)
            if (m.kind == MemberKind::StaticProperty && m.name == name) m.writable = true;
        return *this;
    }

    template <class V>
    Class& Constant(const std::string& name, const V& value) {
        lua_State* L = state_.L();
        PushClassTable(L, info_);
        lua::Push(L, value);
        RawSetField(L, name);
        lua_pop(L, 1);
        MemberInfo member = NewMember(MemberKind::Constant, name);
        // A string literal deduces V as a char array, for instance char[8] for "assets/", so its
        // type is named as const char* instead.
        if constexpr (std::is_array_v<V>)
            member.result = &TypeName<const char*>;
        else
            member.result = &TypeName<V>;
        Record(std::move(member));
        return *this;
    }

    // A described enumeration (engine/core/enum_description.h) as a table of named integers
    // under the class table (Class.Name.Member).
    template <class E>
    Class& Enum(const std::string& name) {
        std::vector<std::pair<const char*, int>> values;
        for (const auto& entry : velde::EnumDescription<E>::entries)
            values.emplace_back(entry.name, static_cast<int>(entry.value));
        return EnumValues(name, values);
    }
    // Each value of a described enumeration as a constant of the class itself, for classes
    // that stand for the enumeration (SocketState.Connected).
    template <class E>
    Class& EnumConstants() {
        // Goes through Constant, so each entry becomes a member record of its own rather than part
        // of one Enum record.
        for (const auto& entry : velde::EnumDescription<E>::entries)
            Constant(entry.name, static_cast<int32_t>(entry.value));
        return *this;
    }

    // A table of named integers under the class table (Class.Name.Member).
    Class& Enum(const std::string& name, std::initializer_list<std::pair<const char*, int>> values) {
        return EnumValues(name, std::vector<std::pair<const char*, int>>(values));
    }
    // Both Enum overloads end here. The new table is filled while it lies above the class table,
    // then stored under name. If a key occurs twice, the later value wins in Lua while the record
    // lists both.
    Class& EnumValues(const std::string& name, const std::vector<std::pair<const char*, int>>& values) {
        lua_State* L = state_.L();
        PushClassTable(L, info_);
        lua_createtable(L, 0, static_cast<int>(values.size()));
        MemberInfo member = NewMember(MemberKind::Enum, name);
        for (auto& [key, value] : values) {
            lua_pushinteger(L, value);
            lua_setfield(L, -2, key);
            member.values.emplace_back(key, value);
        }
        RawSetField(L, name);
        lua_pop(L, 1);
        Record(std::move(member));
        return *this;
    }

    // A lua_CFunction that reads the stack itself (variadic functions); the stub shows
    // the parameter and result texts given.
    Class& Raw(const std::string& name, lua_CFunction function, bool isMethod,
               std::vector<std::pair<std::string, std::string>> params = {}, std::string result = {}) {
        // The function is stored without a trampoline or upvalues, so it must check self and its
        // arguments itself. isMethod changes only the kind recorded, not how the function is
        // called.
        lua_State* L = state_.L();
        PushClassTable(L, info_);
        lua_pushcfunction(L, function);
        RawSetField(L, name);
        lua_pop(L, 1);
        MemberInfo member = NewMember(isMethod ? MemberKind::Method : MemberKind::Static, name);
        for (auto& [n, t] : params) member.params.push_back({n, nullptr, t});
        member.resultText = std::move(result);
        // An empty params list is recorded as variadic, so a function with a fixed argument list
        // has to name it.
        member.variadic = params.empty();
        Record(std::move(member));
        return *this;
    }

    // A script event: a function scripts may define on this class table, called with the
    // object first and then params ({name, type text}). Only the stubs show it.
    Class& ScriptEvent(const std::string& name, std::vector<std::pair<std::string, std::string>> params,
                       std::string doc = {}) {
        MemberInfo member = NewMember(MemberKind::Event, name);
        // The type function is null and the type is given as text; no Lua table is touched.
        for (auto& [n, t] : params) member.params.push_back({n, nullptr, t});
        member.doc = std::move(doc);
        Record(std::move(member));
        return *this;
    }

    const ClassInfo& info() const { return info_; }

private:
    // A member declared again (a later subsystem adding to a class) replaces the record of
    // the earlier one, as its function replaced the earlier one in the Lua tables.
    void Record(MemberInfo member) {
        // Kind and name must both match, so a method and a property of the same name keep separate
        // records. A replaced member moves to the end of the list.
        std::erase_if(info_.members, [&](const MemberInfo& m) { return m.kind == member.kind && m.name == member.name; });
        info_.members.push_back(std::move(member));
    }

    static MemberInfo NewMember(MemberKind kind, const std::string& name) {
        MemberInfo member;
        member.kind = kind;
        member.name = name;
        return member;
    }

    template <class M>
    static auto DataSetter(M member) {
        using V = std::remove_reference_t<decltype(std::declval<T&>().*member)>;
        // Takes the value by const reference and assigns it, so a field of a declared class type
        // is copied from the script's object and does not alias it.
        return [member](T& self, const V& value) { self.*member = value; };
    }

    template <class G>
    MemberInfo AddProperty(const std::string& name, G getter) {
        MemberInfo member = NewMember(MemberKind::Property, name);
        if constexpr (std::is_member_object_pointer_v<G>) {
            using V = std::remove_cvref_t<decltype(std::declval<T&>().*getter)>;
            // Returns the field by value with const removed, so the script gets the conversion of
            // a copy, in line with the ResultName<V> recorded below.
            auto get = [getter](T& self) -> V { return self.*getter; };
            AddBound<true>(info_.getters, name, get, {}, std::nullopt);
            member.result = &detail::ResultName<V>;
        } else if constexpr (std::is_member_function_pointer_v<G>) {
            AddBound<true>(info_.getters, name, getter, {}, std::nullopt);
            member.result = detail::ResultFn<typename detail::MemberSig<G>::Result>();
        } else {
            AddBound<true>(info_.getters, name, getter, {}, std::nullopt);
            member.result = detail::ResultFn<typename detail::Sig<G>::Result>();
        }
        return member;
    }

    // Pushes the trampoline for f into the table `tableRef` under name and records it.
    template <bool IsMethod, class F>
    void AddBound(int tableRef, const std::string& name, F f, ParamNames params, std::optional<MemberKind> kind) {
        // tableRef is a registry reference. The stack stays balanced: this pushes the table, the
        // branch below adds one closure, RawSetField consumes the closure and the final pop
        // removes the table.
        lua_State* L = state_.L();
        lua_rawgeti(L, LUA_REGISTRYINDEX, tableRef);
        MemberInfo member;
        if constexpr (IsMethod && std::is_member_function_pointer_v<F>) {
            PushMember(L, f, params, member, typename detail::MemberSig<F>::Args{});
        } else {
            PushFree<IsMethod>(L, std::move(f), params, member, typename detail::Sig<F>::Args{});
        }
        RawSetField(L, name);
        lua_pop(L, 1);
        // Getters and setters pass no kind; their callers build the record themselves.
        if (kind) {
            member.kind = *kind;
            member.name = name;
            Record(std::move(member));
        }
    }

    // t[name] = top for the table below it, without its metamethods: declared members go
    // into the tables themselves, never into the class's script fields.
    static void RawSetField(lua_State* L, const std::string& name) {
        // The value starts on top of the table. Pushing the name and moving it below the value
        // gives table, name, value, the order lua_rawset expects; it then pops the last two.
        lua_pushlstring(L, name.data(), name.size());
        lua_insert(L, -2);
        lua_rawset(L, -3);
    }

    template <class F, class... A>
    void PushMember(lua_State* L, F f, ParamNames params, MemberInfo& member, detail::List<A...>) {
        using S = detail::MemberSig<F>;
        using C = typename S::Class;
        using R = typename S::Result;
        // C may be a base of T: a member pointer to an inherited function names the base, and the
        // trampoline converts self to it.
        static_assert(std::is_base_of_v<C, T> || std::is_same_v<C, T>, "method of another class");
        using Call = detail::MemberCall<F, C, R, A...>;
        detail::PushCallable(L, Call{f});
        lua_pushlightuserdata(L, &info_);
        lua_pushcclosure(L, &detail::Trampoline<T, detail::SelfKind::Ref, C, Call, R, A...>::Call, 2);
        member.params = detail::Params<A...>(params);
        member.result = detail::ResultFn<R>();
    }

    template <bool IsMethod, class F, class First, class... A>
    void PushFreeMethod(lua_State* L, F f, ParamNames params, MemberInfo& member, detail::List<First, A...>) {
        using R = typename detail::Sig<F>::Result;
        using Self = std::remove_cv_t<std::remove_pointer_t<std::remove_reference_t<First>>>;
        // Self is the first parameter without reference, pointer or const, so const T& and T* both
        // give T. The trampoline then passes *self or the pointer, depending on kind.
        static_assert(std::is_base_of_v<Self, T> || std::is_same_v<Self, T>,
                      "a method's first parameter must be the class");
        constexpr auto kind = std::is_pointer_v<First> ? detail::SelfKind::Ptr : detail::SelfKind::Ref;
        detail::PushCallable(L, std::move(f));
        lua_pushlightuserdata(L, &info_);
        lua_pushcclosure(L, &detail::Trampoline<T, kind, Self, F, R, A...>::Call, 2);
        member.params = detail::Params<A...>(params);
        member.result = detail::ResultFn<R>();
    }

    template <bool IsMethod, class F, class... A>
    void PushFree(lua_State* L, F f, ParamNames params, MemberInfo& member, detail::List<A...> list) {
        // Methods split the first parameter off as self; otherwise the whole parameter list comes
        // from Lua and the closure needs just one upvalue, the callable.
        if constexpr (IsMethod) {
            PushFreeMethod<IsMethod>(L, std::move(f), params, member, list);
        } else {
            using R = typename detail::Sig<F>::Result;
            detail::PushCallable(L, std::move(f));
            lua_pushcclosure(L, &detail::Trampoline<T, detail::SelfKind::None, void, F, R, A...>::Call, 1);
            member.params = detail::Params<A...>(params);
            member.result = detail::ResultFn<R>();
        }
    }

    // Both are references, so the State and its ClassInfo must outlive this object.
    State& state_;
    ClassInfo& info_;
};

}  // namespace velde::lua
