/*
 * Tests step time by hand: Frames moves the clock and runs the engine, so a clip's position after
 * n frames is exact. Clip parses a clip and files it by path, and Controller resolves its clip
 * references through that same map, so a clip must be made before the controller that names it.
 * Animated then puts an animator with that controller on a new object. The fixture owns clips and
 * controllers; the map and the returned pointers only refer to them.
 */
#pragma once
// An engine on the manual clock, clips and controllers written as their JSON files are, and
// a behaviour that records the clip events it receives.

#include "engine/animation/animation_clip.h"
#include "engine/animation/animator.h"
#include "engine/animation/animator_controller.h"
#include "engine/content/serialized_value.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/message.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velde::test {

// Clips by path, for the controllers' {"$asset": ...} references.
class ClipContext final : public FieldContext {
public:
    std::map<std::string, AnimationClip*> clips;
    SceneObject* ResolveObject(std::string_view) override { return nullptr; }
};

// Values that a handler's signature does not carry stay empty or zero, so only OnWhole records the
// event's own time.
struct EventRecord {
    std::string handler;
    std::string text;
    int32_t number = 0;
    float real = 0;
    float time = 0;
    int frame = 0;
};

class EventRecorder : public Behaviour {
public:
    std::vector<EventRecord> received;

    void OnWhole(const AnimationEvent& e) {
        received.push_back({"OnWhole", e.stringParameter, e.intParameter, e.floatParameter, e.time, Time::frameCount()});
    }
    void OnText(const std::string& s) { received.push_back({"OnText", s, 0, 0, 0, Time::frameCount()}); }
    void OnNumber(int32_t n) { received.push_back({"OnNumber", {}, n, 0, 0, Time::frameCount()}); }
    void OnReal(float f) { received.push_back({"OnReal", {}, 0, f, 0, Time::frameCount()}); }
    void OnBare() { received.push_back({"OnBare", {}, 0, 0, 0, Time::frameCount()}); }

    const MessageHandlers* messageHandlers() const override {
        // Built once and shared by all recorders, since the entries are member pointers and not
        // bound to an instance.
        static const MessageHandlers handlers({
            {"OnWhole", &EventRecorder::OnWhole},
            {"OnText", &EventRecorder::OnText},
            {"OnNumber", &EventRecorder::OnNumber},
            {"OnReal", &EventRecorder::OnReal},
            {"OnBare", &EventRecorder::OnBare},
        });
        return &handlers;
    }

    size_t Count(const std::string& handler) const {
        size_t n = 0;
        for (const auto& r : received) n += r.handler == handler;
        return n;
    }
};

class AnimationTest : public ::testing::Test {
protected:
    // The engine owns the clock; clock_ is kept only to advance it. It must stay declared before
    // engine_, whose initialiser reads it.
    AnimationTest() : clock_(new ManualClock), engine_(std::unique_ptr<Clock>(clock_)) {}

    // Frames of dt seconds each.
    void Frames(int count, double dt) {
        for (int i = 0; i < count; ++i) {
            clock_->Advance(dt);
            engine_.RunFrame();
        }
    }

    AnimationClip* Clip(const std::string& path, const std::string& json) {
        std::string error;
        auto clip = AnimationClip::FromJson(path, path, json, &error);
        EXPECT_TRUE(clip) << path << ": " << error;
        // EXPECT_TRUE does not stop the test, so a failed parse has to leave here before the null
        // clip is stored.
        if (!clip) return nullptr;
        clips_.push_back(std::move(clip));
        // The pointer stays good when clips_ grows, because only the unique_ptr moves and not the
        // clip.
        ctx_.clips[path] = clips_.back().get();
        return clips_.back().get();
    }

    AnimatorController* Controller(const std::string& json) {
        std::string error;
        // The resolver is global and captures this fixture, so it is installed for the parse alone
        // and cleared before any return. An unknown path resolves to null.
        SetSerializedAssetResolver([this](std::string_view path, std::string_view) -> Object* {
            auto it = ctx_.clips.find(std::string(path));
            return it == ctx_.clips.end() ? nullptr : it->second;
        });
        ctx_.source = "test.controller";
        auto c = AnimatorController::FromJson("test", "test.controller", json, ctx_, &error);
        SetSerializedAssetResolver({});
        EXPECT_TRUE(c) << error;
        if (!c) return nullptr;
        controllers_.push_back(std::move(c));
        return controllers_.back().get();
    }

    Animator* Animated(AnimatorController* controller, const std::string& name = "Actor") {
        SceneObject* obj = SceneObject::Create(name);
        auto* animator = obj->AddComponent<Animator>();
        animator->SetController(controller);
        return animator;
    }

    ManualClock* clock_;
    Engine engine_;
    ClipContext ctx_;
    std::vector<std::unique_ptr<AnimationClip>> clips_;
    std::vector<std::unique_ptr<AnimatorController>> controllers_;
};

// A clip of `length` seconds moving position.x linearly from `from` to `to`.
inline std::string MoveX(float from, float to, float length = 1, bool loop = false) {
    // The inner tangents of both keys equal the slope, which makes the curve a straight line: from
    // -1 to 3 over 2 seconds gives 2. The length must not be zero, as it divides.
    return "{\"length\": " + std::to_string(length) + ", \"loop\": " + (loop ? "true" : "false") +
           ", \"curves\": [{\"property\": \"position.x\", \"curve\": {\"keys\": [[0, " + std::to_string(from) +
           ", 0, " + std::to_string((to - from) / length) + "], [" + std::to_string(length) + ", " +
           std::to_string(to) + ", " + std::to_string((to - from) / length) + ", 0]]}}]}";
}

}  // namespace velde::test
