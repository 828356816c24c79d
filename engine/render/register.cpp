/*
 * Tells the asset registry how to decode textures, sprites, materials and meshes, and tells the
 * component registry which field names set which members. RegisterRenderTypes is the way in and
 * runs both halves, assets first. A decoder receives the source bytes and path and hands back a
 * new object, or logs the path with the reason and returns null. Component fields bind straight to
 * a member where the types agree, and go through a small setter where a method must run or a value
 * must be converted.
 */
#include "engine/render/register.h"

#include "engine/content/asset_types.h"
#include "engine/content/component_registry.h"
#include "engine/core/log.h"
#include "engine/render/field_codecs.h"
#include "engine/render/material.h"
#include "engine/render/particle_system.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"

namespace velde {

namespace {

// Starts from a 1x1 texture that LoadImage fills from the bytes. On failure that starting texture
// is dropped with the unique_ptr, so callers see either a loaded image or null. The Texture2D and
// Sprite decoders both go through here, which keeps their error message the same.
std::unique_ptr<Texture2D> DecodeTexture(AssetSource& src) {
    auto texture = std::make_unique<Texture2D>(1, 1, AssetNameFromPath(src.assetPath), std::string(src.assetPath));
    std::string error;
    if (!texture->LoadImage(src.bytes, &error)) {
        Log::Error("{0}: {1}", src.assetPath, error);
        return nullptr;
    }
    return texture;
}

// Builds the registry record from its parts. The name is copied into a string, so the view passed
// in need not outlive the call. Leaving out the last two arguments means the type decodes from no
// other type and declares no references.
AssetTypeInfo TypeInfo(std::string_view name, AssetDecoder decoder, std::vector<std::string> extensions,
                       std::vector<std::string> from = {}, AssetReferences references = AssetReferences::None) {
    AssetTypeInfo info;
    info.extensions = std::move(extensions);
    info.references = references;
    info.fullName = std::string(name);
    info.baseName = std::string(kAnyAssetType);
    info.decoder = std::move(decoder);
    info.decodesFrom = std::move(from);
    return info;
}

void RegisterAssets() {
    AssetTypeRegistry::Register(TypeInfo(Texture2D::kTypeName, [](AssetSource& src) -> std::unique_ptr<Object> {
        return DecodeTexture(src);
    }, {".png", ".jpg", ".jpeg"}));
    // A sprite claims no extension of its own; it names Texture2D as the type it decodes from, so
    // it is made out of the same image bytes. Each decode builds a private texture that the sprite
    // then shares ownership of, not one shared with a Texture2D decoded separately.
    AssetTypeRegistry::Register(TypeInfo(
        Sprite::kTypeName,
        [](AssetSource& src) -> std::unique_ptr<Object> {
            // The unique_ptr converts to a shared_ptr here, and a null stays null, so the check
            // below still catches a failed decode.
            std::shared_ptr<Texture2D> texture = DecodeTexture(src);
            if (!texture) return nullptr;
            // The sprite covers the whole image: a 64 by 32 texture gives (0, 0, 64, 32). The size
            // must be read before the texture is moved into the sprite.
            const glm::vec4 rect(0, 0, texture->width(), texture->height());
            return std::make_unique<Sprite>(AssetNameFromPath(src.assetPath), std::string(src.assetPath),
                                            std::move(texture), rect, glm::vec2(0.5f), 100.0f);
        },
        {}, {std::string(Texture2D::kTypeName)}));
    AssetTypeRegistry::Register(TypeInfo(Material::kTypeName, [](AssetSource& src) -> std::unique_ptr<Object> {
        std::string error;
        auto m = Material::FromJson(src.bytes, AssetNameFromPath(src.assetPath), std::string(src.assetPath), &error);
        // A null material is logged here and then returned as it is, so failure needs no separate
        // return.
        if (!m) Log::Error("{0}: {1}", src.assetPath, error);
        return m;
    }, {".mat"}, {}, AssetReferences::IfJson));
    AssetTypeRegistry::Register(TypeInfo(Mesh::kTypeName, [](AssetSource& src) -> std::unique_ptr<Object> {
        auto mesh = std::make_unique<Mesh>(AssetNameFromPath(src.assetPath), std::string(src.assetPath));
        std::string error;
        // ParseObj writes into the mesh made above; when it fails, whatever it had filled in is
        // destroyed with the mesh.
        if (!ParseObj(src.bytes, *mesh, &error)) {
            Log::Error("{0}: {1}", src.assetPath, error);
            return nullptr;
        }
        return mesh;
    }, {".obj"}));
}

// Adds the fields shared by renderers, then returns the registration so that the caller can chain
// fields of its own. R has to derive from Renderer, because the setters reach its members through
// R&.
template <typename R>
ComponentRegistration<R> RendererFields(ComponentRegistration<R> reg) {
    // The registration's type depends on R, so the compiler needs the word template before Field
    // with explicit arguments.
    reg.template Field<std::vector<Ref<Material>>>("materials",
                                                   [](R& r, std::vector<Ref<Material>> m) { r.sharedMaterials = std::move(m); })
        .template Field<bool>("enabled", [](R& r, bool v) { r.SetEnabled(v); })
        .template Field<int32_t>("sortingOrder", [](R& r, int32_t v) { r.sortingOrder = v; })
        .template Field<int32_t>("sortingLayerID", [](R& r, int32_t v) { r.sortingLayerID = v; });
    return reg;
}

// The strings are the names that templates and scenes use, so changing one here cuts off data that
// already uses it, even if the C++ member keeps its name.
void RegisterComponents() {
    ComponentRegistry::Register<Camera>("Camera")
        .Field("fieldOfView", &Camera::fieldOfView)
        .Field("orthographic", &Camera::orthographic)
        .Field("orthographicSize", &Camera::orthographicSize)
        .Field("nearClipPlane", &Camera::nearClipPlane)
        .Field("farClipPlane", &Camera::farClipPlane)
        .Field("depth", &Camera::depth)
        .Field("cullingMask", &Camera::cullingMask)
        .Field("clearFlags", &Camera::clearFlags)
        .Field("backgroundColor", &Camera::backgroundColor)
        .Field("rect", &Camera::rect);
    ComponentRegistry::Register<Light>("Light")
        .Field("type", &Light::type)
        .Field("color", &Light::color)
        .Field("intensity", &Light::intensity)
        .Field("shadowStrength", &Light::shadowStrength)
        .Field("shadows", &Light::shadows)
        .Field("range", &Light::range)
        .Field("spotAngle", &Light::spotAngle)
        .Field("cullingMask", &Light::cullingMask);
    // The value arrives as a MeshSource, and only the mesh it carries is stored in the filter.
    ComponentRegistry::Register<MeshFilter>("MeshFilter")
        .Field<MeshSource>("mesh", [](MeshFilter& f, MeshSource m) { f.sharedMesh = m.mesh; });
    RendererFields(ComponentRegistry::Register<MeshRenderer>("MeshRenderer"));
    RendererFields(ComponentRegistry::Register<SkinnedMeshRenderer>("SkinnedMeshRenderer"))
        .template Field<MeshSource>("mesh", [](SkinnedMeshRenderer& r, MeshSource m) { r.sharedMesh = m.mesh; });
    // Both positions and positionCount act on the same vector, so the order in which they are
    // applied matters: three points followed by a count of 5 leaves five, the last two being
    // copies, while the count followed by three points leaves three.
    RendererFields(ComponentRegistry::Register<LineRenderer>("LineRenderer"))
        .Field("positions", &LineRenderer::positions)
        .template Field<int32_t>("positionCount", [](LineRenderer& l, int32_t n) { l.SetPositionCount(n); })
        .Field("startWidth", &LineRenderer::startWidth)
        .Field("endWidth", &LineRenderer::endWidth)
        .Field("widthMultiplier", &LineRenderer::widthMultiplier)
        .Field("startColor", &LineRenderer::startColor)
        .Field("endColor", &LineRenderer::endColor)
        .Field("useWorldSpace", &LineRenderer::useWorldSpace)
        .Field("loop", &LineRenderer::loop);
    RendererFields(ComponentRegistry::Register<ParticleSystemRenderer>("ParticleSystemRenderer"));
    // The seed is read as a signed number and cast to unsigned, so -1 is stored as 4294967295. The
    // emission rate goes through its setter instead of a member.
    ComponentRegistry::Register<ParticleSystem>("ParticleSystem")
        .Field("duration", &ParticleSystem::duration)
        .Field("looping", &ParticleSystem::looping)
        .Field("prewarm", &ParticleSystem::prewarm)
        .Field("playOnAwake", &ParticleSystem::playOnAwake)
        .Field("startLifetime", &ParticleSystem::startLifetime)
        .Field("startSpeed", &ParticleSystem::startSpeed)
        .Field("startSize", &ParticleSystem::startSize)
        .Field("startColor", &ParticleSystem::startColor)
        .Field("gravityModifier", &ParticleSystem::gravityModifier)
        .Field("maxParticles", &ParticleSystem::maxParticles)
        .template Field<float>("rateOverTime", [](ParticleSystem& p, float r) { p.SetEmissionRateOverTime(r); })
        .Field("shapeAngle", &ParticleSystem::shapeAngle)
        .Field("shapeRadius", &ParticleSystem::shapeRadius)
        .template Field<int32_t>("randomSeed", [](ParticleSystem& p, int32_t s) { p.randomSeed = uint32_t(s); });
    // A sorting group is a Behaviour and not a Renderer, so RendererFields cannot be used and the
    // two sorting fields are bound directly.
    ComponentRegistry::Register<SortingGroup>("SortingGroup")
        .Field("sortingOrder", &SortingGroup::sortingOrder)
        .Field("sortingLayerID", &SortingGroup::sortingLayerID);
}

}  // namespace

// There is no run-once flag: a second call registers the same names again.
void RegisterRenderTypes() {
    RegisterAssets();
    RegisterComponents();
}

}  // namespace velde
