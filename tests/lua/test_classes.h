#pragma once
// Small native classes the binding tests declare for their scripts.

#include "engine/core/object.h"
#include "lua/state.h"

#include <glm/vec3.hpp>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace velde::lua::test {

class Creature : public velde::Object {
public:
    explicit Creature(std::string name) : Object(std::move(name)) {}
    int health = 10;
    int Hit(int damage) { return health -= damage; }
    std::string Describe() const { return "creature " + name(); }
    void Fail(const std::string& why) { throw std::runtime_error("failed: " + why); }
    // Destroys the object in place, as the engine's DestroyImmediate would.
    void Kill() { MarkDestroyed(); }
};

class Dragon : public Creature {
public:
    explicit Dragon(std::string name) : Creature(std::move(name)) {}
    int fire = 3;
    int Breathe(int times) const { return fire * times; }
};

// Never declared: pushes as its nearest declared base.
class Wyrm : public Dragon {
public:
    using Dragon::Dragon;
};

class Handle {
public:
    explicit Handle(std::string path) : path(std::move(path)) {}
    std::string path;
    int uses = 0;
};

// Declares the classes above in the state.
void DeclareTestClasses(State& state);

}  // namespace velde::lua::test
