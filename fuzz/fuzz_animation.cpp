// Reads arbitrary bytes as a clip and a controller (the two JSON texts split at the first NUL
// byte), as bundles hand them to the decoders, and plays what decodes: an animator on an
// object with a child takes steps of several sizes, cross-fades and jumps to each state.
// Text that is not a clip or a controller is refused with a reason and nothing worse.

#include "engine/animation/animation_clip.h"
#include "engine/animation/animator.h"
#include "engine/animation/animator_controller.h"
#include "engine/content/serialized_value.h"
#include "engine/core/destroy.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace {

const bool kQuiet = [] {
    velde::Log::SetSink([](velde::LogLevel, std::string_view) {});
    return true;
}();

class OneClip final : public velde::FieldContext {
public:
    velde::AnimationClip* clip = nullptr;
    velde::SceneObject* ResolveObject(std::string_view) override { return nullptr; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)kQuiet;
    static velde::Engine engine(std::make_unique<velde::ManualClock>());
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const size_t split = bytes.find('\0');
    const std::string clipText(bytes.substr(0, split));
    const std::string controllerText(split == std::string_view::npos ? std::string_view() : bytes.substr(split + 1));

    std::string error;
    auto clip = velde::AnimationClip::FromJson("a", "a.anim", clipText, &error);
    if (!clip && error.empty()) __builtin_trap();  // a refusal always says why
    OneClip ctx;
    ctx.clip = clip.get();
    velde::SetSerializedAssetResolver([&](std::string_view path, std::string_view) -> velde::Object* {
        return path == "a.anim" ? ctx.clip : nullptr;
    });
    error.clear();
    auto controller = velde::AnimatorController::FromJson("c", "c.controller", controllerText, ctx, &error);
    velde::SetSerializedAssetResolver({});
    if (!controller) {
        if (error.empty()) __builtin_trap();
        return 0;
    }

    velde::SceneObject* root = velde::SceneObject::Create("Root");
    velde::SceneObject::Create("B", root->transform());
    auto* animator = root->AddComponent<velde::Animator>();
    animator->SetController(controller.get());
    for (float dt : {0.0f, 0.016f, 0.25f, 1.0f, 7.5f}) animator->Advance(dt);
    for (size_t l = 0; l < controller->layers.size(); ++l)
        for (const auto& state : controller->layers[l].states) {
            animator->CrossFade(state.name, 0.3f, static_cast<int>(l));
            animator->Advance(0.1f);
            animator->Play(state.name, static_cast<int>(l), 0.5f);
            animator->Advance(0.1f);
            (void)animator->GetCurrentAnimatorClipInfo(static_cast<int>(l));
            (void)animator->GetNextAnimatorClipInfo(static_cast<int>(l));
        }
    velde::DestroyImmediate(root);
    return 0;
}
