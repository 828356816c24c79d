/*
 * Registers the native test classes with a state through the chained Class builder, so that
 * scripts can use their members by name. Creature is declared before Dragon, which names it as its
 * base.
 */
#include "tests/lua/test_classes.h"

#include "lua/binding.h"

namespace velde::lua::test {

void DeclareTestClasses(State& state) {
    Class<Creature>(state, "Creature")
        .Method("Hit", &Creature::Hit, {"damage"})
        .Method("Describe", &Creature::Describe)
        .Method("Fail", &Creature::Fail, {"why"})
        .Method("Kill", &Creature::Kill)
        .Method("GetName", [](const Creature& c) { return c.name(); })
        .Property("health", &Creature::health, &Creature::health)
        .Property("id", &Creature::GetInstanceID)
        .Constant("kMaxHealth", 100)
        .Enum("Mood", {{"Calm", 0}, {"Angry", 2}});
    Class<Dragon>(state, "Dragon").Base<Creature>().Method("Breathe", &Dragon::Breathe, {"times"}).Property(
        "fire", &Dragon::fire);
    // Open hands out a shared_ptr, so a script may be the only owner of the handle.
    Class<Handle>(state, "Game.Handle")
        .Property("path", &Handle::path)
        .Property("uses", &Handle::uses, &Handle::uses)
        .Static("Open", [](const std::string& path) { return std::make_shared<Handle>(path); }, {"path"});
}

}  // namespace velde::lua::test
