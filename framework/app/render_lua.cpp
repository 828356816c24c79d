// What the scripts reach of the render module: cameras and their conversions, lights,
// renderers, lines, particle systems and textures; Util.WorldToScreenPoint on a camera.
//
//   local p = Camera.main:WorldToScreenPoint(target.transform.position)
//   local rain = obj:GetComponent(ParticleSystem); rain.emissionRateOverTime = 0
#include "framework/app/bindings.h"

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "engine/render/image.h"
#include "engine/render/scene_renderer.h"
#include "engine/render/light.h"
#include "engine/render/particle_system.h"
#include "engine/render/renderer.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"
#include "framework/base/util.h"
#include "lua/binding.h"

#include <filesystem>

namespace Framework {

// Adds the render classes to the given Lua state, one chain per class. A property registered with
// a getter and a setter can be read and written, while one with a getter alone, such as pixelWidth
// or particleCount, gets no setter. Base classes from this function are registered ahead of the
// classes that derive from them.
void RegisterRenderBindings(velde::lua::State& state) {
    using velde::lua::Class;
    using velde::Camera;
    // "main" is a static property, read as Camera.main, while "allCamerasCount" is a static
    // function and needs the call: Camera.allCamerasCount(). The setters of the plain fields store
    // the number as it comes, so the order of the near and far planes and the range of the field
    // of view are up to the script.
    Class<Camera>(state, "Camera")
        .Base<velde::Behaviour>()
        .StaticProperty("main", [] { return Camera::main(); })
        .Static("allCamerasCount", [] { return static_cast<int32_t>(Camera::allCameras().size()); })
        .Property("fieldOfView", [](const Camera& c) { return c.fieldOfView; }, [](Camera& c, float v) { c.fieldOfView = v; })
        .Property("orthographic", [](const Camera& c) { return c.orthographic; }, [](Camera& c, bool v) { c.orthographic = v; })
        .Property("orthographicSize", [](const Camera& c) { return c.orthographicSize; },
                  [](Camera& c, float v) { c.orthographicSize = v; })
        .Property("nearClipPlane", [](const Camera& c) { return c.nearClipPlane; }, [](Camera& c, float v) { c.nearClipPlane = v; })
        .Property("farClipPlane", [](const Camera& c) { return c.farClipPlane; }, [](Camera& c, float v) { c.farClipPlane = v; })
        .Property("depth", [](const Camera& c) { return c.depth; }, [](Camera& c, float v) { c.depth = v; })
        .Property("cullingMask", [](const Camera& c) { return c.cullingMask; }, [](Camera& c, int32_t v) { c.cullingMask = v; })
        .Property("pixelWidth", &Camera::pixelWidth)
        .Property("pixelHeight", &Camera::pixelHeight)
        .Property("aspect", &Camera::aspect)
        .Method("WorldToScreenPoint", &Camera::WorldToScreenPoint, {"position"})
        .Method("WorldToViewportPoint", &Camera::WorldToViewportPoint, {"position"})
        .Method("ScreenToWorldPoint", &Camera::ScreenToWorldPoint, {"position"})
        .Method("ViewportToWorldPoint", &Camera::ViewportToWorldPoint, {"position"})
        .Method("ScreenToViewportPoint", &Camera::ScreenToViewportPoint, {"position"})
        .Method("ViewportToScreenPoint", &Camera::ViewportToScreenPoint, {"position"})
        .Enum<velde::CameraClearFlags>("ClearFlags");

    using velde::Light;
    // The light type crosses as a plain integer and is cast back without a range check, so scripts
    // should assign the constants registered under "Type".
    Class<Light>(state, "Light")
        .Base<velde::Behaviour>()
        .Property("type", [](const Light& l) { return static_cast<int32_t>(l.type); },
                  [](Light& l, int32_t v) { l.type = static_cast<velde::LightType>(v); })
        .Property("intensity", [](const Light& l) { return l.intensity; }, [](Light& l, float v) { l.intensity = v; })
        .Property("shadowStrength", [](const Light& l) { return l.shadowStrength; },
                  [](Light& l, float v) { l.shadowStrength = v; })
        .Enum<velde::LightType>("Type");

    using velde::Renderer;
    // Renderer derives from Component, not Behaviour, and so registers an "enabled" of its own.
    // That one goes through SetEnabled, while sortingOrder is written straight to the field.
    Class<Renderer>(state, "Renderer")
        .Base<velde::Component>()
        .Property("enabled", &Renderer::enabled, &Renderer::SetEnabled)
        .Property("sortingOrder", [](const Renderer& r) { return r.sortingOrder; }, [](Renderer& r, int32_t v) { r.sortingOrder = v; });
    // The mesh renderers add no members of their own. They are registered so that scripts can name
    // these types and reach the Renderer members through the base.
    Class<velde::MeshRenderer>(state, "MeshRenderer").Base<Renderer>();
    Class<velde::SkinnedMeshRenderer>(state, "SkinnedMeshRenderer").Base<Renderer>();
    using velde::LineRenderer;
    // The index of SetPosition and GetPosition reaches the engine unchanged, with no adjustment
    // here for Lua's counting from one. positionCount goes through its setter, while the widths
    // and useWorldSpace are written directly.
    Class<LineRenderer>(state, "LineRenderer")
        .Base<Renderer>()
        .Property("positionCount", &LineRenderer::positionCount, &LineRenderer::SetPositionCount)
        .Method("SetPosition", &LineRenderer::SetPosition, {"index", "position"})
        .Method("GetPosition", &LineRenderer::GetPosition, {"index"})
        .Property("startWidth", [](const LineRenderer& l) { return l.startWidth; }, [](LineRenderer& l, float v) { l.startWidth = v; })
        .Property("endWidth", [](const LineRenderer& l) { return l.endWidth; }, [](LineRenderer& l, float v) { l.endWidth = v; })
        .Property("useWorldSpace", [](const LineRenderer& l) { return l.useWorldSpace; },
                  [](LineRenderer& l, bool v) { l.useWorldSpace = v; });

    using velde::ParticleSystem;
    // Stop is wrapped in a lambda so that scripts call it without arguments, as a member pointer
    // would not carry C++ default arguments along. The playing state and the particle count are
    // read-only, and scripts change them through the methods.
    Class<ParticleSystem>(state, "ParticleSystem")
        .Base<velde::Behaviour>()
        .Property("emissionRateOverTime", &ParticleSystem::emissionRateOverTime, &ParticleSystem::SetEmissionRateOverTime)
        .Property("particleCount", &ParticleSystem::particleCount)
        .Property("isPlaying", &ParticleSystem::isPlaying)
        .Property("isStopped", &ParticleSystem::isStopped)
        .Method("Play", &ParticleSystem::Play)
        .Method("Stop", [](ParticleSystem& p) { p.Stop(); })
        .Method("Pause", &ParticleSystem::Pause)
        .Method("Clear", &ParticleSystem::Clear)
        .Method("Emit", &ParticleSystem::Emit, {"count"});

    // Scripts can read the size of a texture but not set it. Texture2D gets both properties
    // through its base.
    Class<velde::Texture>(state, "Texture")
        .Base<velde::Asset>()
        .Property("width", &velde::Texture::width)
        .Property("height", &velde::Texture::height);
    Class<velde::Texture2D>(state, "Texture2D").Base<velde::Texture>();
    // SetGlobalFloat and GetGlobalFloat take the property name as a string, not the number that
    // PropertyToID returns.
    Class<velde::Shader>(state, "Shader")
        .Static("PropertyToID", [](const std::string& name) { return velde::Shader::PropertyToID(name); }, {"name"})
        .Static("SetGlobalFloat", [](const std::string& name, float v) { velde::Shader::SetGlobalFloat(name, v); },
                {"name", "value"})
        .Static("GetGlobalFloat", [](const std::string& name) { return velde::Shader::GetGlobalFloat(name); }, {"name"});

    // A picture of the screen now (what the cameras show, the screen overlays on top), as a PNG.
    // A relative name is under the persistent data directory; false with a log line when it
    // cannot be written.
    struct ScreenCaptureTable {};
    // ScreenCaptureTable is empty and only gives Class a distinct C++ type to register the static
    // function under. The capture is synchronous: by the time the script gets its result, the file
    // has been written or the failure logged.
    Class<ScreenCaptureTable>(state, "ScreenCapture")
        .Static("CaptureScreenshot",
                [](const std::string& filename) {
                    std::filesystem::path path(filename);
                    // "shots/a.png" becomes "shots/a.png" below the persistent data directory,
                    // while an absolute path is used as given.
                    if (path.is_relative()) path = std::filesystem::path(velde::Application::persistentDataPath()) / path;
                    std::error_code ec;
                    // The error_code overload keeps a filesystem exception from passing through
                    // the Lua call. The code itself is not examined: if the directory could not be
                    // made, the write below fails and reports it. A directory that already exists
                    // is no error.
                    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
                    velde::Image picture;
                    // The picture is drawn afresh into a local image for each call and encoded
                    // from memory, so nothing is kept between captures.
                    velde::SceneRenderer::DrawScreen(picture);
                    std::string error;
                    if (!velde::WritePngFile(picture, path.string(), &error)) {
                        velde::Log::Error("ScreenCapture.CaptureScreenshot: {0}", error);
                        return false;
                    }
                    return true;
                },
                {"filename"});

    // Util.WorldToScreenPoint, beside the camera it needs.
    Class<Util>(state, "Util")
        .Static("WorldToScreenPoint",
                [](Camera* cam, const glm::vec3& world) { return cam ? cam->WorldToScreenPoint(world) : glm::vec3(0.0f); },
                {"cam", "worldPoint"});
}

}  // namespace Framework
