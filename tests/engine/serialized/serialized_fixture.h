#pragma once
// Shared by the serialized content tests: an engine on a manual clock and a behaviour
// registered with fields of every stored kind.

#include "engine/content/component_registry.h"
#include "engine/core/behaviour.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/time.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velde::test {

class Gadget : public Behaviour {
public:
    int32_t count = 0;
    float speed = 0;
    bool armed = false;
    std::string label;
    glm::vec3 offset{0};
    glm::quat turn{1, 0, 0, 0};
    std::vector<int32_t> steps;
    SceneObject* target = nullptr;
    Transform* anchor = nullptr;
    Gadget* partner = nullptr;
    Object* icon = nullptr;

    // What the fields held when the behaviour woke.
    int32_t countAtAwake = -1;
    int awakeCalls = 0;
    void Awake() override {
        ++awakeCalls;
        countAtAwake = count;
    }
};

inline void RegisterGadget() {
    ComponentRegistry::Register<Gadget>("Gadget")
        .Field("count", &Gadget::count)
        .Field("speed", &Gadget::speed)
        .Field("armed", &Gadget::armed)
        .Field<std::string>("label", [](Gadget& g, std::string v) { g.label = "[" + v + "]"; })
        .Field("offset", &Gadget::offset)
        .Field("turn", &Gadget::turn)
        .Field("steps", &Gadget::steps)
        .Field("target", &Gadget::target)
        .Field("anchor", &Gadget::anchor)
        .Field("partner", &Gadget::partner)
        .Field("icon", &Gadget::icon);
}

class SerializedTest : public ::testing::Test {
protected:
    SerializedTest() : engine_(std::make_unique<ManualClock>()) { RegisterGadget(); }
    Engine engine_;
    LogCapture log_;
};

}  // namespace velde::test
