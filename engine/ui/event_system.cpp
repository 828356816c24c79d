#include "engine/ui/event_system.h"

#include "engine/core/engine.h"
#include "engine/core/time.h"
#include "engine/device/device.h"
#include "engine/render/camera.h"
#include "engine/render/render_world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_draw.h"
#include "engine/ui/component_cast.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

namespace velde::ui {

namespace {

constexpr int kMousePointerId = -1;

std::vector<Ref<EventSystem>>& Systems() {
    static std::vector<Ref<EventSystem>> systems;
    return systems;
}

Camera* ModuleCamera(const RaycastResult& r) { return r.module ? r.module->eventCamera() : nullptr; }

SceneObject* ParentObject(SceneObject* o) {
    Transform* p = o ? o->transform()->parent() : nullptr;
    return p ? p->sceneObject() : nullptr;
}

}  // namespace

Camera* PointerEventData::enterEventCamera() const { return ModuleCamera(pointerCurrentRaycast); }
Camera* PointerEventData::pressEventCamera() const { return ModuleCamera(pointerPressRaycast); }

// ----- GraphicRaycaster -----

Canvas* GraphicRaycaster::canvas() const { return GetComponent<Canvas>(); }

Camera* GraphicRaycaster::eventCamera() const {
    Canvas* c = canvas();
    return c ? c->eventCamera() : nullptr;
}

namespace {

// What one raycaster knows for one pointer: whether it takes the point at all, and the line
// through the point.
struct CastModule {
    GraphicRaycaster* raycaster = nullptr;
    bool usable = false;
    Camera* camera = nullptr;
    Ray ray;
    glm::vec3 view{0, 0, 1};
    int hits = 0;
};

CastModule PrepareModule(GraphicRaycaster& r, glm::vec2 position) {
    CastModule m;
    m.raycaster = &r;
    Canvas* own = r.canvas();
    if (!own || !own->isActiveAndEnabled()) return m;
    Camera* cam = r.eventCamera();
    // A camera's canvas takes only points inside the camera's rectangle.
    if (cam) {
        const float x = position.x - cam->pixelX(), y = position.y - cam->pixelY();
        if (x < 0 || y < 0 || x >= cam->pixelWidth() || y >= cam->pixelHeight()) return m;
        m.view = cam->transform()->forward();
    }
    m.camera = cam;
    m.ray = RectTransformUtility::ScreenPointToRay(cam, position);
    m.usable = true;
    return m;
}

// The world matrix and the parent's rectangle size of a graphic. Siblings come one after
// another in the drawing order, so their parent's matrix and size are worked out once for the
// run of them; the composition is Transform::localToWorldMatrix's and the size
// RectTransform::size's, so the results are the same to the bit.
class ParentRun {
public:
    void Enter(const Transform& t) {
        const Transform* parent = t.parent();
        if (parent == parent_ && known_) return;
        known_ = true;
        parent_ = parent;
        if (!parent) return;
        matrix_ = parent->localToWorldMatrix();
        const RectTransform* rect = Find<RectTransform>(*parent->sceneObject());
        size_ = rect ? rect->size() : glm::vec2(0.0f);
    }
    glm::vec2 parentSize() const { return parent_ ? size_ : glm::vec2(0.0f); }
    glm::mat4 WorldMatrix(const Transform& t) const {
        if (!parent_) return t.localToWorldMatrix();
        const glm::quat r = t.localRotation();
        const glm::vec3 p = t.localPosition(), s = t.localScale();
        if (r == glm::quat(1, 0, 0, 0) && s == glm::vec3(1.0f)) {
            // Only moved (most elements): the local matrix is the translation alone, and the
            // product below is the one the full multiplication makes for it, term by term.
            glm::mat4 m = matrix_;
            m[3] = matrix_[0] * p.x + matrix_[1] * p.y + matrix_[2] * p.z + matrix_[3] * 1.0f;
            return m;
        }
        const glm::mat4 local =
            glm::translate(glm::mat4(1.0f), p) * glm::mat4_cast(r) * glm::scale(glm::mat4(1.0f), s);
        return matrix_ * local;
    }

private:
    const Transform* parent_ = nullptr;
    bool known_ = false;
    glm::mat4 matrix_{1.0f};
    glm::vec2 size_{0.0f};
};

// A quick, conservative rejection for the common case of a line straight along z (overlay
// canvases, orthographic cameras looking along z) and a rectangle that is not turned: true
// only when the point is clearly outside, by a margin far above rounding; the exact test
// decides everything else.
bool ClearlyOutside(const Rect& r, const glm::mat4& m, const Ray& ray) {
    if (ray.direction.x != 0.0f || ray.direction.y != 0.0f) return false;
    if (m[0].y != 0.0f || m[0].z != 0.0f || m[1].x != 0.0f || m[1].z != 0.0f) return false;
    auto outside = [](float point, float start, float extent) {
        const float lo = std::min(start, start + extent), hi = std::max(start, start + extent);
        const float margin = 1e-4f * (std::abs(point) + std::abs(start) + std::abs(extent)) + 1e-6f;
        return point < lo - margin || point > hi + margin;
    };
    return outside(ray.origin.x, m[0].x * r.x + m[3].x, m[0].x * r.width) ||
           outside(ray.origin.y, m[1].y * r.y + m[3].y, m[1].y * r.height);
}

// One pass over the drawing order from the top: each graphic is tested by the raycaster it is
// drawn under (only that one when `only` is set). The hits come out topmost first.
void CastThroughOrder(const PointerEventData& e, const std::vector<DrawEntry>& order, GraphicRaycaster* only,
                      std::vector<RaycastResult>& results) {
    // Few raycasters: a short list searched from the last one used.
    std::vector<CastModule> modules;
    CastModule* module = nullptr;
    ParentRun run;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        GraphicRaycaster* raycaster = it->raycaster;
        Graphic* g = it->graphic;
        // Only the graphics a raycaster's canvas holds (a nested canvas with a raycaster of its
        // own holds its graphics).
        if (!raycaster || (only && raycaster != only) || !g->raycastTarget) continue;
        if (!module || module->raycaster != raycaster) {
            module = nullptr;
            for (CastModule& m : modules)
                if (m.raycaster == raycaster) module = &m;
            if (!module) module = &modules.emplace_back(PrepareModule(*raycaster, e.position));
        }
        if (!module->usable) continue;
        RectTransform* rt = it->rect;  // components come and go only with a new order
        if (!rt) continue;
        const Transform& t = *g->transform();
        run.Enter(t);
        const Rect rect = rt->RectForParentSize(run.parentSize());
        const glm::mat4 world = run.WorldMatrix(t);
        if (ClearlyOutside(rect, world, module->ray)) continue;
        if (!RectTransformUtility::RectangleContainsRay(rect, world, module->ray)) continue;
        if (!g->Raycast(e.position, module->camera)) continue;
        if (raycaster->ignoreReversedGraphics) {
            const glm::vec3 fwd = t.rotation() * glm::vec3(0, 0, 1);
            if (glm::dot(fwd, module->view) <= 0.0f) continue;
        }
        RaycastResult r;
        r.gameObject = g->sceneObject();
        r.module = raycaster;
        r.depth = g->depth();
        r.sortingOrder = it->canvas->renderOrder();
        r.screenPosition = e.position;
        r.index = module->hits++;
        glm::vec3 worldPoint{0.0f};
        RectTransformUtility::ScreenPointToWorldPointInRectangle(*rt, e.position, module->camera, worldPoint);
        r.worldPosition = worldPoint;
        r.distance = module->camera ? glm::length(worldPoint - module->camera->transform()->position()) : 0.0f;
        results.push_back(r);
    }
}

}  // namespace

void GraphicRaycaster::Raycast(const PointerEventData& e, std::vector<RaycastResult>& results) {
    const auto order = DrawOrder::Current();
    Raycast(e, results, *order);
}

void GraphicRaycaster::Raycast(const PointerEventData& e, std::vector<RaycastResult>& results,
                               const std::vector<DrawEntry>& order) {
    CastThroughOrder(e, order, this, results);
}

std::vector<GraphicRaycaster*> GraphicRaycaster::allRaycasters() {
    std::vector<GraphicRaycaster*> out;
    ForEachLoadedRoot([&](SceneObject& root) {
        ForEachInTree<GraphicRaycaster>(root, [&](GraphicRaycaster* r) {
            if (r->isActiveAndEnabled()) out.push_back(r);
        });
    });
    return out;
}

// ----- EventSystem -----

EventSystem* EventSystem::current() {
    auto& list = Systems();
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (EventSystem* s = it->get(); s && s->isActiveAndEnabled()) return s;
    return nullptr;
}

void EventSystem::OnEnable() {
    auto& list = Systems();
    list.erase(std::remove_if(list.begin(), list.end(), [this](const Ref<EventSystem>& r) { return !r || r.get() == this; }),
               list.end());
    list.emplace_back(this);
    engine_ = Engine::Current();
    if (engine_ && hook_ == 0)
        hook_ = engine_->AddFrameHook(Engine::FramePhase::BeforeUpdate, [this] {
            if (current() == this) Process();
        });
}

void EventSystem::OnDisable() {
    if (engine_ && hook_ != 0 && Engine::Current() == engine_) engine_->RemoveFrameHook(hook_);
    hook_ = 0;
    engine_ = nullptr;
    // Pointers over or pressing something are let go: exit and end drag, no click.
    for (auto& [id, e] : pointers_) {
        if (e.pointerDrag && e.dragging) ExecuteEvents::Execute<IEndDragHandler>(e.pointerDrag.get(), e, &IEndDragHandler::OnEndDrag);
        HandlePointerExitAndEnter(e, nullptr);
    }
    pointers_.clear();
    auto& list = Systems();
    list.erase(std::remove_if(list.begin(), list.end(), [this](const Ref<EventSystem>& r) { return !r || r.get() == this; }),
               list.end());
}

void EventSystem::RaycastAll(const PointerEventData& e, std::vector<RaycastResult>& results) {
    results.clear();
    Canvas::UpdateAllLayouts();
    // Drawing depth is one order across every canvas (later drawn is nearer the viewer), so one
    // pass from the top of the order through every raycaster gives the hits sorted.
    // The order is kept between casts until something it is made of changes; this pass holds
    // its own reference, so a filter or anything else that asks for a newer one meanwhile does
    // not pull it away.
    const auto order = DrawOrder::Current();
    CastThroughOrder(e, *order, nullptr, results);
}

bool EventSystem::IsPointerOverGameObject(int pointerId) const {
    auto it = pointers_.find(pointerId);
    return it != pointers_.end() && bool(it->second.pointerEnter);
}

const PointerEventData* EventSystem::GetPointerData(int pointerId) const {
    auto it = pointers_.find(pointerId);
    return it == pointers_.end() ? nullptr : &it->second;
}

PointerEventData& EventSystem::PointerData(int id, bool& created) {
    auto it = pointers_.find(id);
    created = it == pointers_.end();
    if (created) {
        it = pointers_.emplace(id, PointerEventData{}).first;
        it->second.pointerId = id;
    }
    return it->second;
}

void EventSystem::Cast(PointerEventData& e) {
    RaycastAll(e, hits_);
    e.pointerCurrentRaycast = hits_.empty() ? RaycastResult{} : hits_.front();
}

void EventSystem::HandlePointerExitAndEnter(PointerEventData& e, SceneObject* newEnter) {
    if (!newEnter || !e.pointerEnter) {
        const auto hovered = e.hovered;
        for (const auto& h : hovered)
            if (h) ExecuteEvents::Execute<IPointerExitHandler>(h.get(), e, &IPointerExitHandler::OnPointerExit);
        e.hovered.clear();
        if (!newEnter) {
            e.pointerEnter = nullptr;
            return;
        }
    }
    if (e.pointerEnter.get() == newEnter) return;
    // The nearest object both chains share gets neither exit nor enter.
    SceneObject* common = nullptr;
    for (SceneObject* a = e.pointerEnter.get(); a && !common; a = ParentObject(a))
        for (SceneObject* b = newEnter; b; b = ParentObject(b))
            if (a == b) {
                common = a;
                break;
            }
    if (SceneObject* old = e.pointerEnter.get()) {
        for (SceneObject* o = old; o && o != common; o = ParentObject(o)) {
            ExecuteEvents::Execute<IPointerExitHandler>(o, e, &IPointerExitHandler::OnPointerExit);
            e.hovered.erase(std::remove_if(e.hovered.begin(), e.hovered.end(),
                                           [o](const Ref<SceneObject>& h) { return !h || h.get() == o; }),
                            e.hovered.end());
        }
    }
    e.pointerEnter = newEnter;
    std::vector<SceneObject*> chain;
    for (SceneObject* o = newEnter; o && o != common; o = ParentObject(o)) chain.push_back(o);
    for (SceneObject* o : chain) {
        ExecuteEvents::Execute<IPointerEnterHandler>(o, e, &IPointerEnterHandler::OnPointerEnter);
        e.hovered.emplace_back(o);
    }
}

void EventSystem::ProcessPress(PointerEventData& e, bool pressed, bool released, bool isTouch) {
    SceneObject* over = e.pointerCurrentRaycast.gameObject.get();
    if (pressed) {
        e.eligibleForClick = true;
        e.delta = glm::vec2(0.0f);
        e.dragging = false;
        e.useDragThreshold = true;
        e.pressPosition = e.position;
        e.pointerPressRaycast = e.pointerCurrentRaycast;
        if (isTouch) {
            if (e.pointerEnter.get() != over) {
                HandlePointerExitAndEnter(e, over);
                e.pointerEnter = over;
            }
        }
        SceneObject* press = ExecuteEvents::ExecuteHierarchy<IPointerDownHandler>(over, e, &IPointerDownHandler::OnPointerDown);
        if (!press) press = ExecuteEvents::GetEventHandler<IPointerClickHandler>(over);
        const float now = Time::unscaledTime();
        if (press && press == e.lastPress.get() && now - e.clickTime < 0.3f) ++e.clickCount;
        else e.clickCount = 1;
        e.clickTime = now;
        e.pointerPress = press;
        e.rawPointerPress = over;
        e.pointerDrag = ExecuteEvents::GetEventHandler<IDragHandler>(over);
        if (e.pointerDrag)
            ExecuteEvents::Execute<IInitializePotentialDragHandler>(e.pointerDrag.get(), e,
                                                                    &IInitializePotentialDragHandler::OnInitializePotentialDrag);
    }
    if (released) {
        if (e.pointerPress) ExecuteEvents::Execute<IPointerUpHandler>(e.pointerPress.get(), e, &IPointerUpHandler::OnPointerUp);
        SceneObject* upHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(over);
        if (e.pointerPress && e.pointerPress.get() == upHandler && e.eligibleForClick)
            ExecuteEvents::Execute<IPointerClickHandler>(e.pointerPress.get(), e, &IPointerClickHandler::OnPointerClick);
        else if (e.pointerDrag && e.dragging)
            ExecuteEvents::ExecuteHierarchy<IDropHandler>(over, e, &IDropHandler::OnDrop);
        e.eligibleForClick = false;
        if (e.pointerPress) e.lastPress = e.pointerPress;
        e.pointerPress = nullptr;
        e.rawPointerPress = nullptr;
        if (e.pointerDrag && e.dragging)
            ExecuteEvents::Execute<IEndDragHandler>(e.pointerDrag.get(), e, &IEndDragHandler::OnEndDrag);
        e.dragging = false;
        e.pointerDrag = nullptr;
        if (isTouch) HandlePointerExitAndEnter(e, nullptr);
    }
}

void EventSystem::ProcessMove(PointerEventData& e) { HandlePointerExitAndEnter(e, e.pointerCurrentRaycast.gameObject.get()); }

void EventSystem::ProcessDrag(PointerEventData& e) {
    if (!e.IsPointerMoving() || !e.pointerDrag) return;
    if (!e.dragging) {
        const glm::vec2 d = e.pressPosition - e.position;
        const float threshold = float(pixelDragThreshold);
        if (!e.useDragThreshold || glm::dot(d, d) >= threshold * threshold) {
            ExecuteEvents::Execute<IBeginDragHandler>(e.pointerDrag.get(), e, &IBeginDragHandler::OnBeginDrag);
            e.dragging = true;
        }
    }
    if (e.dragging && e.pointerDrag) {
        // Dragging lets go of the press: no click will follow.
        if (e.pointerPress && e.pointerPress.get() != e.pointerDrag.get()) {
            ExecuteEvents::Execute<IPointerUpHandler>(e.pointerPress.get(), e, &IPointerUpHandler::OnPointerUp);
            e.eligibleForClick = false;
            e.pointerPress = nullptr;
            e.rawPointerPress = nullptr;
        }
        ExecuteEvents::Execute<IDragHandler>(e.pointerDrag.get(), e, &IDragHandler::OnDrag);
    }
}

void EventSystem::ClearPointer(PointerEventData& e) { pointers_.erase(e.pointerId); }

void EventSystem::Process() {
    Canvas::UpdateAllLayouts();
    const glm::vec2 mouse = Device::mousePosition();
    if (!first_mouse_read_) {
        first_mouse_read_ = true;
        first_mouse_ = mouse;
    }
    if (!mouse_seen_ && (mouse != first_mouse_ || Device::GetMouseButton(0) || Device::GetMouseButtonUp(0))) mouse_seen_ = true;
    const std::vector<Touch> touches = Device::touches();
    for (const Touch& t : touches) {
        bool created = false;
        PointerEventData& e = PointerData(t.fingerId, created);
        const bool pressed = t.phase == TouchPhase::Began;
        const bool released = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
        if (created && !pressed && released) {
            ClearPointer(e);
            continue;
        }
        e.delta = created ? glm::vec2(0.0f) : t.position - e.position;
        e.position = t.position;
        e.button = InputButton::Left;
        Cast(e);
        // A finger first seen moving is pressed there.
        ProcessPress(e, pressed || created, released, true);
        if (!released) {
            ProcessMove(e);
            ProcessDrag(e);
        } else {
            ClearPointer(e);
        }
    }
    // Fingers that vanished without ending are let go where they were.
    for (auto it = pointers_.begin(); it != pointers_.end();) {
        const int id = it->first;
        const bool present = id == kMousePointerId ||
                             std::any_of(touches.begin(), touches.end(), [id](const Touch& t) { return t.fingerId == id; });
        if (present) {
            ++it;
            continue;
        }
        PointerEventData& e = it->second;
        Cast(e);
        ProcessPress(e, false, true, true);
        it = pointers_.erase(it);
    }
    if (!touches.empty()) return;

    // The mouse, once it has been used.
    if (!mouse_seen_) return;
    bool created = false;
    PointerEventData& e = PointerData(kMousePointerId, created);
    e.delta = created ? glm::vec2(0.0f) : mouse - e.position;
    e.position = mouse;
    e.button = InputButton::Left;
    Cast(e);
    ProcessPress(e, Device::GetMouseButtonDown(0), Device::GetMouseButtonUp(0), false);
    ProcessMove(e);
    if (Device::GetMouseButton(0)) ProcessDrag(e);
}

}  // namespace velde::ui
