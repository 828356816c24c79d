/*
 * Makes animation clips and controllers loadable as assets and the animator usable as a component.
 * RegisterAnimationTypes hands the registries a decoder for each of the two asset types, along
 * with its file extension, and setters for the animator's fields. The decoders turn the source's
 * bytes into an object, or log the reason and return null.
 */
#include "engine/animation/animation_clip.h"
#include "engine/animation/animator.h"
#include "engine/animation/animator_controller.h"
#include "engine/content/asset_types.h"
#include "engine/content/component_registry.h"
#include "engine/content/serialized_value.h"
#include "engine/core/log.h"

namespace velde {

namespace {

class AssetFieldContext final : public FieldContext {
public:
    SceneObject* ResolveObject(std::string_view path) override {
        Warn(fmt::format("a controller cannot refer to objects ({0})", path));
        return nullptr;
    }
};

// Moves the bytes out of src, so they cannot be decoded a second time from the same source.
std::unique_ptr<Object> DecodeClip(AssetSource& src) {
    std::string error;
    auto clip = AnimationClip::FromJson(AssetNameFromPath(src.assetPath), std::string(src.assetPath),
                                        std::move(src.bytes), &error);
    if (!clip) Log::Error("Animation clip {0} cannot be read: {1}", src.assetPath, error);
    return clip;
}

std::unique_ptr<Object> DecodeController(AssetSource& src) {
    std::string error;
    // Collects nothing from a scene: an asset is decoded without an object tree, so object paths
    // in a controller resolve to null with a warning.
    AssetFieldContext ctx;
    ctx.source = std::string(src.assetPath);
    auto controller = AnimatorController::FromJson(AssetNameFromPath(src.assetPath), std::string(src.assetPath),
                                                   std::move(src.bytes), ctx, &error);
    if (!controller) Log::Error("Animator controller {0} cannot be read: {1}", src.assetPath, error);
    return controller;
}

}  // namespace

void RegisterAnimationTypes() {
    AssetTypeInfo clip;
    clip.fullName = std::string(AnimationClip::kTypeName);
    clip.baseName = std::string(kAnyAssetType);
    clip.decoder = DecodeClip;
    clip.extensions = {".anim"};
    clip.references = AssetReferences::None;
    AssetTypeRegistry::Register(std::move(clip));

    AssetTypeInfo controller;
    controller.fullName = std::string(AnimatorController::kTypeName);
    controller.baseName = std::string(kAnyAssetType);
    controller.decoder = DecodeController;
    controller.extensions = {".controller"};
    controller.references = AssetReferences::Required;
    AssetTypeRegistry::Register(std::move(controller));

    // Both fields go through the setters, so a controller assigned here also discards the playback
    // state of the one before.
    ComponentRegistry::Register<Animator>("Animator")
        .Field<AnimatorController*>("controller", [](Animator& a, AnimatorController* c) { a.SetController(c); })
        .Field<float>("speed", [](Animator& a, float speed) { a.SetSpeed(speed); });
}

}  // namespace velde
