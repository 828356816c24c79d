/*
 * Plays the states of an animator controller and writes the blended result to an object tree.
 * Enabled animators are listed in AnimatorSystem, whose frame hook calls Advance after the
 * engine's update phase. Advance takes up requests, moves the state times, runs fades, transitions
 * and behaviours layer by layer, then has WritePose blend the clips and at last sends the events
 * passed. Playback state lives in a Runtime, built on demand for one controller; setters called
 * between updates change that Runtime and show in the pose at the next one. Behaviours and event
 * receivers may change the animator while it advances, so replacing the Runtime and rebinding are
 * guarded by advancing_.
 */
#include "engine/animation/animator.h"

#include "engine/animation/property_sink.h"
#include "engine/animation/state_behaviour.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/message.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <exception>

namespace velde {

namespace {

// Reading a controller's state behaviours has no tree of objects to refer to.
class NoTreeContext final : public FieldContext {
public:
    SceneObject* ResolveObject(std::string_view path) override {
        Warn(fmt::format("state behaviours cannot refer to objects ({0})", path));
        return nullptr;
    }
};

const char* TypeName(AnimatorParameterType t) {
    switch (t) {
        case AnimatorParameterType::Float: return "float";
        case AnimatorParameterType::Int: return "int";
        case AnimatorParameterType::Bool: return "bool";
        case AnimatorParameterType::Trigger: return "trigger";
    }
    return "?";
}


}  // namespace

// ---- runtime state ---------------------------------------------------------------------

struct Animator::Runtime {
    // The parameter's type decides which member counts; a trigger shares b with a bool.
    struct ParamValue {
        float f = 0;
        int32_t i = 0;
        bool b = false;
    };
    // A time of 1 is one length of the state's clip, so 2.25 is a quarter into the third pass. The
    // span from prev to time is what the last step covered; events and exit times are tested
    // against it.
    struct Playing {
        int index = -1;
        double time = 0;  // normalised, not wrapped
        double prev = 0;
    };
    // A layer holds one request, so a second one made before the next update replaces the first.
    // play jumps instead of fading, and offset is the normalised time to start at.
    struct Request {
        bool active = false;
        bool play = false;
        int state = -1;
        float duration = 0;
        bool fixed = false;
        float offset = 0;
    };
    // During a fade, current is the state being left and next the one being entered. elapsed and
    // duration share a unit: seconds when fixed, otherwise lengths of the state being left.
    struct Layer {
        float weight = 1;
        bool started = false;
        Playing current, next;
        bool inTransition = false;
        float duration = 0;
        bool fixed = false;
        double elapsed = 0;
        Request request;
        std::vector<std::vector<std::unique_ptr<StateMachineBehaviour>>> behaviours;  // per state
    };
    // Objects and clips are held as a pointer beside their liveness record: the record
    // outlives them, and reading it needs no lock on the hot path.
    struct Target {
        std::string path;
        SceneObject* object = nullptr;
        std::shared_ptr<Liveness> life;
        // The raw pointer may dangle once the object is gone, so it is handed out after the record
        // has been asked.
        SceneObject* get() const { return life && life->alive ? object : nullptr; }
        glm::vec3 value[3]{glm::vec3(0), glm::vec3(0), glm::vec3(1)};  // position, rotation, scale
        // One bit per axis: 1 for x, 2 for y, 4 for z, so 7 means the whole vector is animated.
        // Entries of value whose bit is unset hold nothing to be written.
        uint8_t mask[3]{0, 0, 0};                                       // animated axes of each
    };
    // One animated value; kept small, as every update walks them all.
    struct Slot {
        // target and sink are indices, not pointers, because the vectors they point into grow
        // while clips are bound.
        int target = -1;
        int sink = -1;  // into sinks, for material properties
        AnimatedChannel channel = AnimatedChannel::Position;
        uint8_t axis = 0;
        bool touched = false;
        // rest is the value found at binding, and value the result of the layers handled so far.
        // accum and weight add up the clips of the layer at hand and are zero between layers.
        float rest = 0;
        float value = 0;
        float accum = 0;
        float weight = 0;
    };
    // sink is the same component as owner, seen through its property interface; owner is tested
    // before sink is called.
    struct Sink {
        std::string property;
        Ref<Component> owner;
        AnimatedPropertySink* sink = nullptr;
    };
    struct ClipBinding {
        const AnimationClip* clip = nullptr;
        std::shared_ptr<Liveness> life;
        const AnimationClip* get() const { return life && life->alive ? clip : nullptr; }
        // Runs parallel to the clip's curves, so entry i belongs to curve i.
        std::vector<int> slots;  // per curve; -1 when nothing takes it
    };

    AnimatorController* controller = nullptr;
    // Has the order of the controller's parameters, as layers has that of its layers. These
    // vectors are sized once, so the controller must keep its parameters, layers and states in
    // number and order while a Runtime uses it.
    std::vector<ParamValue> params;
    std::vector<Layer> layers;
    bool bound = false;
    std::vector<Target> targets;
    std::vector<Slot> slots;
    std::vector<Sink> sinks;
    std::vector<ClipBinding> bindings;
    std::vector<std::vector<int>> stateBindings;  // per layer and state: into bindings, or -1
    // The slots written by the layer being blended, each listed once, so that a layer need not
    // walk all the slots.
    std::vector<int> touched;
    std::vector<AnimationEvent> events;  // passed during this update, sent after the pose
};

Animator::Animator() = default;
// A copy takes the controller and the speed but not the Runtime: it starts in the default states
// with the default parameter values.
Animator::Animator(const Animator& other) : Behaviour(other), controller_(other.controller_), speed_(other.speed_) {}
Animator::~Animator() = default;

// ---- the per-frame service -------------------------------------------------------------

struct AnimatorSystem {
    static inline std::vector<Animator*> list;
    static inline size_t holes = 0;
    static inline bool running = false;
    static inline Engine* engine = nullptr;
    static inline int hook = 0;

    static void Add(Animator* a) {
        if (a->systemIndex_ >= 0) return;
        a->systemIndex_ = static_cast<int32_t>(list.size());
        list.push_back(a);
        // The first animator installs the hook. Without a current engine, hook stays 0 and the
        // next Add tries again.
        if (!hook) {
            engine = Engine::Current();
            if (engine) hook = engine->AddFrameHook(Engine::FramePhase::AfterUpdate, [] { Run(); });
        }
    }

    static void Remove(Animator* a) {
        if (a->systemIndex_ < 0) return;
        const size_t i = static_cast<size_t>(a->systemIndex_);
        a->systemIndex_ = -1;
        // Run walks the list by index. Moving another animator into this slot could put it behind
        // the walk and cost it an update, so the slot is emptied and Run closes the gap
        // afterwards.
        if (running) {
            list[i] = nullptr;
            ++holes;
            return;
        }
        list[i] = list.back();
        if (list[i]) list[i]->systemIndex_ = static_cast<int32_t>(i);
        list.pop_back();
        if (list.empty()) Unhook();
    }

    static void Unhook() {
        // The engine remembered in Add is used, as the hook number belongs to it and not to
        // whichever engine is current now.
        if (hook && engine) engine->RemoveFrameHook(hook);
        hook = 0;
        engine = nullptr;
    }

    static void Run() {
        const float dt = static_cast<float>(Time::deltaTime());
        running = true;
        // Animators enabled by a callback are appended past count and first advance in the next
        // frame. Access by index also survives the reallocation that such an append can cause.
        const size_t count = list.size();
        for (size_t i = 0; i < count; ++i) {
            Animator* a = list[i];
            if (!a) continue;
            // A failure is logged here so that the remaining animators still advance and running
            // is reset.
            try {
                a->Advance(dt);
            } catch (const std::exception& e) {
                Log::Error("Animator of '{0}' failed: {1}", a->sceneObject() ? a->sceneObject()->name() : "?", e.what());
            }
        }
        running = false;
        // Closes the gaps in place: out cannot overtake the reading position, so nothing unread is
        // overwritten. [A, null, C] becomes [A, C], and C's index changes from 2 to 1.
        if (holes) {
            size_t out = 0;
            for (Animator* a : list) {
                if (!a) continue;
                a->systemIndex_ = static_cast<int32_t>(out);
                list[out++] = a;
            }
            list.resize(out);
            holes = 0;
        }
        if (list.empty()) Unhook();
    }
};

void Animator::OnEnable() { AnimatorSystem::Add(this); }
void Animator::OnDisable() { AnimatorSystem::Remove(this); }
// Slots emptied during a running update are still in the list and must not be counted.
int Animator::enabledCount() { return static_cast<int>(AnimatorSystem::list.size() - AnimatorSystem::holes); }

// ---- controller and parameters ---------------------------------------------------------

void Animator::SetController(AnimatorController* controller) {
    controller_ = controller;
    RetireRuntime();
}

void Animator::RetireRuntime() const {
    // An update under way keeps using the state it started with until it notices.
    if (advancing_ && !retired_) {
        // Advance holds a reference to this Runtime and may be inside one of its behaviours, so it
        // is parked in retired_. Further replacements in the same update are not in Advance's use
        // and are dropped at once.
        retired_ = std::move(runtime_);
    } else {
        runtime_.reset();
    }
}

Animator::Runtime& Animator::EnsureRuntime() const { return EnsureRuntime(controller_.get()); }

// Called by getters too, so parameters can be set and states queried before the first update. A
// Runtime made for another controller is retired, along with its parameter values; a null
// controller gets an empty one.
Animator::Runtime& Animator::EnsureRuntime(AnimatorController* c) const {
    if (runtime_ && runtime_->controller == c) return *runtime_;
    RetireRuntime();
    runtime_ = std::make_unique<Runtime>();
    auto& rt = *runtime_;
    rt.controller = c;
    if (!c) return rt;
    for (const auto& p : c->parameters) rt.params.push_back({p.defaultFloat, p.defaultInt, p.defaultBool});
    rt.layers.resize(c->layers.size());
    NoTreeContext ctx;
    ctx.source = c->assetPath().empty() ? c->name() : c->assetPath();
    for (size_t li = 0; li < c->layers.size(); ++li) {
        const auto& layer = c->layers[li];
        auto& lr = rt.layers[li];
        // The first layer is the base for the others and counts fully, whatever default weight the
        // controller gives it.
        lr.weight = li == 0 ? 1.0f : layer.defaultWeight;
        lr.behaviours.resize(layer.states.size());
        for (size_t si = 0; si < layer.states.size(); ++si) {
            for (const auto& entry : layer.states[si].behaviours) {
                ctx.objectPath = layer.states[si].name;
                // Behaviours are created per Runtime, so animators sharing a controller do not
                // share behaviour instances. An unknown type is skipped with a warning and the
                // rest of the state still works.
                auto b = StateBehaviourRegistry::Create(entry.type, entry.fields, ctx);
                if (!b) {
                    ctx.Warn(fmt::format("unknown state behaviour {0}", entry.type));
                    continue;
                }
                lr.behaviours[si].push_back(std::move(b));
            }
        }
    }
    return rt;
}

// Finds a parameter and checks its type for the accessors below; op is the accessor's name for the
// warning. The pointer returned points into the controller's parameter vector, which
// VELDE_PARAM_INDEX relies on.
const AnimatorParameter* Animator::Param(std::string_view name, AnimatorParameterType type, const char* op) const {
    const AnimatorController* c = controller_.get();
    const std::string& owner = sceneObject() ? sceneObject()->name() : this->name();
    if (!c) {
        Log::Warning("Animator.{0} on '{1}': no controller", op, owner);
        return nullptr;
    }
    const int index = c->FindParameter(name);
    if (index < 0) {
        Log::Warning("Animator.{0} on '{1}': parameter '{2}' does not exist", op, owner, name);
        return nullptr;
    }
    const auto& p = c->parameters[static_cast<size_t>(index)];
    // SetBool and GetBool may be used on a trigger, but not SetTrigger on a bool.
    if (p.type != type && !(type == AnimatorParameterType::Bool && p.type == AnimatorParameterType::Trigger)) {
        Log::Warning("Animator.{0} on '{1}': parameter '{2}' is a {3}", op, owner, name, TypeName(p.type));
        return nullptr;
    }
    return &p;
}

// The distance from the start of the vector is the parameter's index, which is also its index in
// Runtime::params.
#define VELDE_PARAM_INDEX(p) static_cast<size_t>((p) - controller_->parameters.data())

bool Animator::HasParameter(std::string_view name) const {
    return controller_ && controller_->FindParameter(name) >= 0;
}
void Animator::SetFloat(std::string_view name, float value) {
    if (auto* p = Param(name, AnimatorParameterType::Float, "SetFloat")) EnsureRuntime().params[VELDE_PARAM_INDEX(p)].f = value;
}
void Animator::SetInteger(std::string_view name, int32_t value) {
    if (auto* p = Param(name, AnimatorParameterType::Int, "SetInteger")) EnsureRuntime().params[VELDE_PARAM_INDEX(p)].i = value;
}
void Animator::SetBool(std::string_view name, bool value) {
    if (auto* p = Param(name, AnimatorParameterType::Bool, "SetBool")) EnsureRuntime().params[VELDE_PARAM_INDEX(p)].b = value;
}
void Animator::SetTrigger(std::string_view name) {
    // The trigger stays set until a transition that has it as a condition is taken, or until it is
    // reset by hand.
    if (auto* p = Param(name, AnimatorParameterType::Trigger, "SetTrigger")) EnsureRuntime().params[VELDE_PARAM_INDEX(p)].b = true;
}
void Animator::ResetTrigger(std::string_view name) {
    if (auto* p = Param(name, AnimatorParameterType::Trigger, "ResetTrigger")) EnsureRuntime().params[VELDE_PARAM_INDEX(p)].b = false;
}
float Animator::GetFloat(std::string_view name) const {
    auto* p = Param(name, AnimatorParameterType::Float, "GetFloat");
    // A missing or mistyped parameter gives 0 after the warning from Param.
    return p ? EnsureRuntime().params[VELDE_PARAM_INDEX(p)].f : 0.0f;
}
int32_t Animator::GetInteger(std::string_view name) const {
    auto* p = Param(name, AnimatorParameterType::Int, "GetInteger");
    return p ? EnsureRuntime().params[VELDE_PARAM_INDEX(p)].i : 0;
}
bool Animator::GetBool(std::string_view name) const {
    auto* p = Param(name, AnimatorParameterType::Bool, "GetBool");
    return p ? EnsureRuntime().params[VELDE_PARAM_INDEX(p)].b : false;
}

#undef VELDE_PARAM_INDEX

// ---- layers and states -----------------------------------------------------------------

int Animator::layerCount() const { return controller_ ? static_cast<int>(controller_->layers.size()) : 0; }

std::string Animator::GetLayerName(int layer) const {
    return layer >= 0 && layer < layerCount() ? controller_->layers[static_cast<size_t>(layer)].name : std::string();
}

float Animator::GetLayerWeight(int layer) const {
    if (layer < 0 || layer >= layerCount()) return 0;
    return EnsureRuntime().layers[static_cast<size_t>(layer)].weight;
}

void Animator::SetLayerWeight(int layer, float weight) {
    // The first layer always counts fully.
    if (layer <= 0 || layer >= layerCount()) return;
    EnsureRuntime().layers[static_cast<size_t>(layer)].weight = std::clamp(weight, 0.0f, 1.0f);
}

// With the same state name on several layers the lowest layer wins.
int Animator::FindLayerWithState(std::string_view stateName) const {
    for (int l = 0; l < layerCount(); ++l)
        if (controller_->layers[static_cast<size_t>(l)].FindState(stateName) >= 0) return l;
    return -1;
}

bool Animator::HasState(int layer, std::string_view stateName) const {
    return layer >= 0 && layer < layerCount() && controller_->layers[static_cast<size_t>(layer)].FindState(stateName) >= 0;
}

// A negative layer asks for a search, and the layer found is written back: -1 becomes 1 if the
// state is on layer 1. If nothing is found layer stays negative, HasState refuses it, and the
// caller gets the warning instead of a bad index.
bool Animator::ResolveLayerForRequest(std::string_view stateName, int& layer, int& state, const char* op) const {
    const std::string& owner = sceneObject() ? sceneObject()->name() : this->name();
    if (!controller_) {
        Log::Warning("Animator.{0} on '{1}': no controller", op, owner);
        return false;
    }
    if (layer < 0) layer = FindLayerWithState(stateName);
    state = HasState(layer, stateName) ? controller_->layers[static_cast<size_t>(layer)].FindState(stateName) : -1;
    if (state < 0) {
        Log::Warning("Animator.{0} on '{1}': state '{2}' could not be found", op, owner, stateName);
        return false;
    }
    return true;
}

void Animator::CrossFade(std::string_view stateName, float normalizedTransitionDuration, int layer,
                         float normalizedTimeOffset) {
    int state = -1;
    if (!ResolveLayerForRequest(stateName, layer, state, "CrossFade")) return;
    // The duration is a share of the state being left: 0.25 out of a 2 second clip at speed 1
    // takes half a second. The fade starts in the next update.
    EnsureRuntime().layers[static_cast<size_t>(layer)].request = {
        true, false, state, std::max(0.0f, normalizedTransitionDuration), false, normalizedTimeOffset};
}

void Animator::CrossFadeInFixedTime(std::string_view stateName, float seconds, int layer, float normalizedTimeOffset) {
    int state = -1;
    if (!ResolveLayerForRequest(stateName, layer, state, "CrossFadeInFixedTime")) return;
    // The duration is in seconds of the animator's time, so the animator's speed stretches the
    // fade but the speed of the states does not.
    EnsureRuntime().layers[static_cast<size_t>(layer)].request = {true, false, state, std::max(0.0f, seconds), true,
                                                                  normalizedTimeOffset};
}

void Animator::Play(std::string_view stateName, int layer, float normalizedTime) {
    int state = -1;
    if (!ResolveLayerForRequest(stateName, layer, state, "Play")) return;
    EnsureRuntime().layers[static_cast<size_t>(layer)].request = {true, true, state, 0, false, normalizedTime};
}

namespace {

// A state without a clip, or with an empty one, counts as 1 second long. Its normalised time then
// still advances, exit times work, and the division by the length is defined.
float StateLength(const AnimatorState& s) {
    const AnimationClip* clip = s.clip.get();
    return clip && clip->length() > 0 ? clip->length() : 1.0f;
}

}  // namespace

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
    AnimatorStateInfo info;
    if (layer < 0 || layer >= layerCount()) return info;
    const auto& lr = EnsureRuntime().layers[static_cast<size_t>(layer)];
    const auto& cl = controller_->layers[static_cast<size_t>(layer)];
    // Before the first update no state has been entered yet, so the default state is reported at
    // time 0.
    const int index = lr.started ? lr.current.index : cl.defaultState;
    if (index < 0) return info;
    const AnimatorState& s = cl.states[static_cast<size_t>(index)];
    info.state = &s;
    info.normalizedTime = lr.started ? static_cast<float>(lr.current.time) : 0.0f;
    info.length = StateLength(s);
    info.speed = s.speed * (s.speedParameter >= 0 ? runtime_->params[static_cast<size_t>(s.speedParameter)].f : 1.0f);
    info.loop = s.clip && s.clip->loop();
    return info;
}

AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int layer) const {
    AnimatorStateInfo info;
    // IsInTransition checks the layer's range and builds the Runtime, which is why runtime_ can be
    // used directly below.
    if (!IsInTransition(layer)) return info;
    const auto& lr = runtime_->layers[static_cast<size_t>(layer)];
    const AnimatorState& s = controller_->layers[static_cast<size_t>(layer)].states[static_cast<size_t>(lr.next.index)];
    info.state = &s;
    info.normalizedTime = static_cast<float>(lr.next.time);
    info.length = StateLength(s);
    info.speed = s.speed * (s.speedParameter >= 0 ? runtime_->params[static_cast<size_t>(s.speedParameter)].f : 1.0f);
    info.loop = s.clip && s.clip->loop();
    return info;
}

bool Animator::IsInTransition(int layer) const {
    if (layer < 0 || layer >= layerCount()) return false;
    return EnsureRuntime().layers[static_cast<size_t>(layer)].inTransition;
}

namespace {
// A duration of 0 counts as a finished fade, which also avoids the division: 0.1 of 0.4 gives
// 0.25, anything of 0 gives 1.
float FadeWeight(double elapsed, float duration) {
    return duration > 0 ? static_cast<float>(std::clamp(elapsed / duration, 0.0, 1.0)) : 1.0f;
}
}  // namespace

AnimatorTransitionInfo Animator::GetAnimatorTransitionInfo(int layer) const {
    AnimatorTransitionInfo info;
    if (!IsInTransition(layer)) return info;
    const auto& lr = runtime_->layers[static_cast<size_t>(layer)];
    info.normalizedTime = FadeWeight(lr.elapsed, lr.duration);
    info.duration = lr.duration;
    info.fixedDuration = lr.fixed;
    return info;
}

std::vector<AnimatorClipInfo> Animator::GetCurrentAnimatorClipInfo(int layer) const {
    AnimatorStateInfo s = GetCurrentAnimatorStateInfo(layer);
    if (!s.state || !s.state->clip) return {};
    const auto& lr = runtime_->layers[static_cast<size_t>(layer)];
    // The two clips of a fade share a weight of 1; this is the part left to the state being faded
    // out.
    const float w = lr.inTransition ? 1.0f - FadeWeight(lr.elapsed, lr.duration) : 1.0f;
    return {{s.state->clip.get(), w}};
}

std::vector<AnimatorClipInfo> Animator::GetNextAnimatorClipInfo(int layer) const {
    AnimatorStateInfo s = GetNextAnimatorStateInfo(layer);
    if (!s.state || !s.state->clip) return {};
    const auto& lr = runtime_->layers[static_cast<size_t>(layer)];
    return {{s.state->clip.get(), FadeWeight(lr.elapsed, lr.duration)}};
}

// Drops the bindings but keeps states, times and parameters. The next update looks up the paths
// again and takes whatever values the objects hold then as the new rest values.
void Animator::Rebind() {
    if (!runtime_) return;
    if (advancing_) {
        // The running update is indexing these vectors, so they cannot be cleared under it; the
        // next Advance does it first thing.
        rebindRequested_ = true;  // after the update that is running
        return;
    }
    runtime_->bound = false;
    runtime_->targets.clear();
    runtime_->slots.clear();
    runtime_->sinks.clear();
    runtime_->bindings.clear();
    runtime_->stateBindings.clear();
}

// ---- the update ------------------------------------------------------------------------

void Animator::Advance(float deltaTime) {
    if (advancing_) return;  // from a callback of this animator's own update
    if (rebindRequested_) {
        rebindRequested_ = false;
        Rebind();
    }
    AnimatorController* c = controller_.get();
    if (!c) {
        runtime_.reset();
        return;
    }
    Runtime& rt = EnsureRuntime(c);
    if (rt.layers.empty()) return;
    // Comes before the time step because the clip lengths used there are read through
    // stateBindings.
    EnsureBound(rt, *c);
    SceneObject* self = sceneObject();
    if (!self) return;
    // Callbacks may destroy the animator (its liveness record outlives it) or give it another
    // controller (the state this update started with stays until it returns, unused).
    struct Alive {
        std::shared_ptr<Liveness> life;
        const Animator* self;
        const Runtime* rt;
        // The record is asked first, as runtime_ must not be read from an animator that is gone. A
        // replaced Runtime counts as not alive too, and then the update stops.
        explicit operator bool() const { return life->alive && self->runtime_.get() == rt; }
    } const alive{liveness(), this, &rt};
    // Clears the flag on every way out, including an exception, and frees a Runtime that was
    // parked during the update. It touches nothing of an animator that was destroyed.
    struct Advancing {
        const Animator* self;
        const Liveness& life;  // held by alive, which outlives this
        ~Advancing() {
            if (!life.alive) return;
            self->advancing_ = false;
            self->retired_.reset();
        }
    } const advancing{this, *alive.life};
    advancing_ = true;
    // A negative speed makes this negative, and the states play backwards.
    const double scaled = static_cast<double>(deltaTime) * speed_;

    auto stateOf = [&](size_t layer, int index) -> const AnimatorState& {
        return c->layers[layer].states[static_cast<size_t>(index)];
    };
    // The parameter is read at each use, so a change to it applies from the next step on.
    auto stateSpeed = [&](const AnimatorState& s) {
        return s.speed * (s.speedParameter >= 0 ? rt.params[static_cast<size_t>(s.speedParameter)].f : 1.0f);
    };
    // The same rule as StateLength, but through the binding, which spares resolving the clip
    // reference in each update.
    auto lengthOf = [&](size_t layer, int index) {
        const AnimationClip* clip = PlayedClip(rt, layer, index);
        return clip && clip->length() > 0 ? clip->length() : 1.0f;
    };
    auto info = [&](size_t layer, const Runtime::Playing& p) {
        AnimatorStateInfo i;
        const AnimatorState& s = stateOf(layer, p.index);
        const AnimationClip* clip = PlayedClip(rt, layer, p.index);
        i.state = &s;
        i.normalizedTime = static_cast<float>(p.time);
        i.length = lengthOf(layer, p.index);
        i.speed = stateSpeed(s);
        i.loop = clip && clip->loop();
        return i;
    };
    // Behaviour callbacks may change the animator; each call checks it is still there.
    using Hook = void (StateMachineBehaviour::*)(Animator&, const AnimatorStateInfo&, int);
    // The state info is taken once before the calls, so the behaviours of a state get the same
    // numbers even if one of them changes something. An exception is logged for the one that threw
    // and the next still runs.
    auto callBehaviours = [&](size_t layer, const Runtime::Playing& p, Hook hook, const char* what) {
        auto& list = rt.layers[layer].behaviours[static_cast<size_t>(p.index)];
        if (list.empty()) return;
        const AnimatorStateInfo i = info(layer, p);
        for (size_t k = 0; k < list.size() && alive; ++k) {
            try {
                (list[k].get()->*hook)(*this, i, static_cast<int>(layer));
            } catch (const std::exception& e) {
                Log::Error("{0} of a state behaviour in state '{1}' failed: {2}", what, i.name(), e.what());
            }
        }
    };
    auto enter = [&](size_t l, const Runtime::Playing& p) {
        callBehaviours(l, p, &StateMachineBehaviour::OnStateEnter, "OnStateEnter");
    };
    auto exit = [&](size_t l, const Runtime::Playing& p) {
        callBehaviours(l, p, &StateMachineBehaviour::OnStateExit, "OnStateExit");
    };
    // The layer is switched before OnStateExit is called, so a behaviour that asks for the current
    // state then already gets the new one. The state left is passed on as a copy, since its place
    // has been overwritten.
    auto completeFade = [&](size_t l) {
        auto& lr = rt.layers[l];
        const Runtime::Playing old = lr.current;
        lr.current = lr.next;
        lr.next = {};
        lr.inTransition = false;
        exit(l, old);
    };
    // The new state is entered when the fade begins and the old one is left when it ends. With a
    // duration of 0 both happen here, OnStateEnter before OnStateExit.
    auto startFade = [&](size_t l, int state, float duration, bool fixed, float offset) {
        auto& lr = rt.layers[l];
        lr.next = {state, offset, offset};
        lr.inTransition = true;
        lr.duration = duration;
        lr.fixed = fixed;
        lr.elapsed = 0;
        enter(l, lr.next);
        if (alive && duration <= 0 && lr.inTransition) completeFade(l);
    };
    // Collects the events between the last two times; they are sent after the pose has been
    // written.
    auto passEvents = [&](size_t l, const Runtime::Playing& p) {
        const AnimationClip* clip = PlayedClip(rt, l, p.index);
        if (!clip || clip->events().empty() || p.time == p.prev) return;
        const double len = clip->length() > 0 ? clip->length() : 1.0;
        const double a0 = std::min(p.prev, p.time) * len;
        const double a1 = std::max(p.prev, p.time) * len;
        const bool forward = p.time > p.prev;
        // One end of the span is open, so an event on the border of two steps is passed once: with
        // an event at 0.5, the step from 0.4 to 0.5 leaves it to the step from 0.5 to 0.6.
        // Backwards the open end is swapped.
        auto passed = [&](double at) { return forward ? (a0 <= at && at < a1) : (a0 < at && at <= a1); };
        if (!clip->loop()) {
            for (const auto& e : clip->events())
                if (passed(e.time)) rt.events.push_back(e);
            return;
        }
        // Every loop the step covers (a very long step is cut at 1000 loops).
        const double first = std::floor(a0 / len);
        // For a 2 second loop with an event at 0.5, a step from 0.9 to 2.3 covers 1.8 to 4.6
        // seconds. Loops 0 to 2 put the event at 0.5, 2.5 and 4.5, and the last two are passed.
        const double last = std::min(std::floor(a1 / len), first + 1000);
        for (double k = first; k <= last; ++k)
            for (const auto& e : clip->events())
                if (passed(k * len + e.time)) rt.events.push_back(e);
    };
    // An exit time of 1 or more holds from then on. One below 1 holds in the update that crosses
    // it, once per pass: for 0.75, the step from 1.7 to 1.8 raises the floor from 0 to 1. If the
    // conditions fail in that update, the transition waits for the next pass.
    auto exitTimeReached = [](const AnimatorTransition& t, const Runtime::Playing& p) {
        if (!t.hasExitTime) return true;
        if (t.exitTime >= 1) return p.time >= t.exitTime;
        return std::floor(p.time - t.exitTime) > std::floor(p.prev - t.exitTime);
    };
    // The conditions must hold together, and a transition without conditions passes. Which member
    // of value is read follows from the mode and, for the two order comparisons, from the
    // parameter's type.
    auto conditionsHold = [&](const AnimatorTransition& t) {
        for (const auto& cond : t.conditions) {
            const auto& value = rt.params[static_cast<size_t>(cond.parameter)];
            const auto type = c->parameters[static_cast<size_t>(cond.parameter)].type;
            bool ok = false;
            switch (cond.mode) {
                case AnimatorConditionMode::If: ok = value.b; break;
                case AnimatorConditionMode::IfNot: ok = !value.b; break;
                case AnimatorConditionMode::Greater:
                    ok = type == AnimatorParameterType::Int ? value.i > cond.threshold : value.f > cond.threshold;
                    break;
                case AnimatorConditionMode::Less:
                    ok = type == AnimatorParameterType::Int ? value.i < cond.threshold : value.f < cond.threshold;
                    break;
                case AnimatorConditionMode::Equals: ok = value.i == static_cast<int32_t>(cond.threshold); break;
                case AnimatorConditionMode::NotEqual: ok = value.i != static_cast<int32_t>(cond.threshold); break;
            }
            if (!ok) return false;
        }
        return true;
    };
    // Called for the transition taken, so a trigger tested by a transition that was not taken
    // stays set.
    auto consumeTriggers = [&](const AnimatorTransition& t) {
        for (const auto& cond : t.conditions)
            if (c->parameters[static_cast<size_t>(cond.parameter)].type == AnimatorParameterType::Trigger)
                rt.params[static_cast<size_t>(cond.parameter)].b = false;
    };

    rt.events.clear();
    for (size_t l = 0; l < rt.layers.size() && alive; ++l) {
        auto& lr = rt.layers[l];
        // The default state is entered in the first update and, further down, already moves by
        // that update's time step.
        if (!lr.started) {
            lr.started = true;
            lr.current = {c->layers[l].defaultState, 0, 0};
            enter(l, lr.current);
            if (!alive) return;
        }
        if (lr.request.active) {
            // Copied and cleared before callbacks run, so a request made by one of them is kept
            // for the next update and not wiped here.
            const Runtime::Request req = lr.request;
            lr.request = {};
            // A running fade is finished first, which makes its target the current state. The
            // request is then compared with that state and starts from it.
            if (lr.inTransition) completeFade(l);
            if (!alive) return;
            if (req.play) {
                if (req.state == lr.current.index) {
                    // Play on the state already current just moves its time, without exit and
                    // enter calls. prev moves along, so the jump passes no events.
                    lr.current.time = lr.current.prev = req.offset;
                } else {
                    const Runtime::Playing old = lr.current;
                    lr.current = {req.state, req.offset, req.offset};
                    exit(l, old);
                    if (alive) enter(l, lr.current);
                }
            } else if (req.state != lr.current.index) {
                // Reached for a state other than the current one; a fade to the current state is
                // dropped.
                startFade(l, req.state, req.duration, req.fixed, req.offset);
            }
            if (!alive) return;
        }

        // Time goes on in the playing states, and the fade with the state it leaves.
        const AnimatorState& cur = stateOf(l, lr.current.index);
        // Seconds become a share of the clip: 0.02 seconds at speed 1 in a clip of 0.5 seconds is
        // a step of 0.04.
        const double curStep = scaled * stateSpeed(cur) / lengthOf(l, lr.current.index);
        lr.current.prev = lr.current.time;
        lr.current.time += curStep;
        passEvents(l, lr.current);
        if (lr.inTransition) {
            const AnimatorState& nxt = stateOf(l, lr.next.index);
            lr.next.prev = lr.next.time;
            lr.next.time += scaled * stateSpeed(nxt) / lengthOf(l, lr.next.index);
            passEvents(l, lr.next);
            // The absolute value lets a fade progress during backward play as well. A fade that is
            // not fixed is measured in steps of the state it leaves, so it stands still while that
            // state has speed 0.
            lr.elapsed += lr.fixed ? std::abs(scaled) : std::abs(curStep);
            if (lr.elapsed >= lr.duration) completeFade(l);
            if (!alive) return;
        }

        // Transitions are not looked at during a fade, so a request is what can cut one short. A
        // fade completed just above leaves the layer free to start another in the same update.
        if (!lr.inTransition) {
            const AnimatorTransition* chosen = nullptr;
            // These come before the state's own transitions, and within both lists the first match
            // wins. Leading to the current state is ruled out here, or the state would restart for
            // as long as the conditions hold.
            for (const auto& t : c->layers[l].anyStateTransitions)
                if (t.destination != lr.current.index && exitTimeReached(t, lr.current) && conditionsHold(t)) {
                    chosen = &t;
                    break;
                }
            if (!chosen)
                for (const auto& t : stateOf(l, lr.current.index).transitions)
                    if (exitTimeReached(t, lr.current) && conditionsHold(t)) {
                        chosen = &t;
                        break;
                    }
            if (chosen) {
                // Done before the fade starts, so a trigger set again by an OnStateEnter is not
                // cleared with the old one.
                consumeTriggers(*chosen);
                startFade(l, chosen->destination, chosen->duration, chosen->fixedDuration, chosen->offset);
                if (!alive) return;
            }
        }

        // Comes after the transitions, so a state entered in this update gets its OnStateEnter
        // first and then its first OnStateUpdate.
        callBehaviours(l, lr.current, &StateMachineBehaviour::OnStateUpdate, "OnStateUpdate");
        if (alive && lr.inTransition) callBehaviours(l, lr.next, &StateMachineBehaviour::OnStateUpdate, "OnStateUpdate");
    }
    if (!alive) return;

    WritePose(rt, *c);
    if (rt.events.empty()) return;
    // Moved to a local because a receiver may replace the controller or destroy the animator, and
    // the Runtime holding the list with it. Receivers see the new pose, which has been written by
    // now.
    auto events = std::move(rt.events);
    rt.events.clear();
    for (const auto& e : events) {
        // Asked before each event, since the receiver of the one before may have removed the
        // animator or its object.
        if (!alive || !self->alive()) return;
        MessageArgs args;
        args.stringValue = e.stringParameter;
        args.intValue = e.intParameter;
        args.floatValue = e.floatParameter;
        args.SetRecord(e);
        if (SendMessage(self, e.functionName, args) == 0)
            Log::Warning("Animation event '{0}' on '{1}' has no receiver", e.functionName, self->name());
    }
}

// ---- binding and the pose ---------------------------------------------------------------

namespace {

float ClipTime(const AnimationClip& clip, double normalized) {
    const double len = clip.length();
    if (len <= 0) return 0;
    if (clip.loop()) return static_cast<float>((normalized - std::floor(normalized)) * len);
    return static_cast<float>(std::clamp(normalized, 0.0, 1.0) * len);
}

}  // namespace

// Gives the index of the target for a path, or -1. A path that led nowhere is stored as well, so
// the tree is searched once per path until a Rebind.
int Animator::BindTarget(Runtime& rt, const std::string& path) {
    for (size_t i = 0; i < rt.targets.size(); ++i)
        if (rt.targets[i].path == path) return rt.targets[i].get() ? static_cast<int>(i) : -1;
    SceneObject* self = sceneObject();
    SceneObject* found = nullptr;
    if (path.empty()) {
        found = self;
    } else if (Transform* t = self->transform()->Find(path)) {
        found = t->sceneObject();
    }
    Runtime::Target target;
    target.path = path;
    target.object = found;
    if (found) target.life = found->liveness();
    rt.targets.push_back(std::move(target));
    return found ? static_cast<int>(rt.targets.size() - 1) : -1;
}

// Clips that animate the same value share one slot, which is what lets them blend, and they share
// its rest value. A clip used by several states is bound once.
int Animator::BindClip(Runtime& rt, const AnimationClip& clip) {
    // Compared through the reference: a clip that went away may leave its address to a new one.
    for (size_t i = 0; i < rt.bindings.size(); ++i)
        if (rt.bindings[i].get() == &clip) return static_cast<int>(i);
    Runtime::ClipBinding binding;
    binding.clip = &clip;
    binding.life = clip.liveness();
    for (const ClipCurve& curve : clip.curves()) {
        int slot = -1;
        const int target = BindTarget(rt, curve.path);
        if (target >= 0) {
            for (size_t i = 0; i < rt.slots.size() && slot < 0; ++i) {
                const auto& s = rt.slots[i];
                // Transform curves are told apart by channel and axis. Material curves have a
                // sink, so for them the property name has to match as well.
                if (s.target == target && s.channel == curve.channel && s.axis == curve.axis &&
                    (s.sink < 0 || rt.sinks[static_cast<size_t>(s.sink)].property == curve.materialProperty))
                    slot = static_cast<int>(i);
            }
            if (slot < 0) {
                Runtime::Slot s;
                s.target = target;
                s.channel = curve.channel;
                s.axis = curve.axis;
                SceneObject* obj = rt.targets[static_cast<size_t>(target)].get();
                bool usable = true;
                if (curve.channel == AnimatedChannel::Material) {
                    Runtime::Sink sink;
                    sink.property = curve.materialProperty;
                    // The first component of the object that takes animated properties receives
                    // them; without one the curve gets no slot.
                    for (int i = 0; i < obj->componentCount() && !sink.sink; ++i) {
                        Component* comp = obj->GetComponentAt(i);
                        if (auto* found = dynamic_cast<AnimatedPropertySink*>(comp)) {
                            sink.sink = found;
                            sink.owner = comp;
                        }
                    }
                    usable = sink.sink != nullptr;
                    if (usable) {
                        // A sink that cannot tell the property's present value is still bound,
                        // with a rest value of 0.
                        if (!sink.sink->GetAnimatedFloat(sink.property, s.rest)) s.rest = 0;
                        s.sink = static_cast<int>(rt.sinks.size());
                        rt.sinks.push_back(std::move(sink));
                    }
                } else {
                    Transform* t = obj->transform();
                    const glm::vec3 rest = curve.channel == AnimatedChannel::Position   ? t->localPosition()
                                           : curve.channel == AnimatedChannel::Rotation ? t->localEulerAngles()
                                                                                        : t->localScale();
                    s.rest = rest[curve.axis];
                    auto& tg = rt.targets[static_cast<size_t>(target)];
                    // Curves for y and z of one channel set the bits 2 and 4 and leave 6.
                    tg.mask[static_cast<int>(curve.channel)] |= static_cast<uint8_t>(1u << curve.axis);
                }
                if (usable) {
                    rt.slots.push_back(std::move(s));
                    slot = static_cast<int>(rt.slots.size() - 1);
                }
            }
        }
        // Also added when it is -1, as leaving it out would shift the slots of the curves that
        // follow.
        binding.slots.push_back(slot);
    }
    rt.bindings.push_back(std::move(binding));
    return static_cast<int>(rt.bindings.size() - 1);
}

void Animator::EnsureBound(Runtime& rt, const AnimatorController& c) {
    if (rt.bound) return;
    // Every clip binds now, so rest values are read before any clip has moved anything.
    // A state's clip never changes, and once gone stays gone: its binding is found once.
    rt.bound = true;
    rt.stateBindings.assign(c.layers.size(), {});
    for (size_t l = 0; l < c.layers.size(); ++l)
        for (const auto& state : c.layers[l].states) {
            const AnimationClip* clip = state.clip.get();
            rt.stateBindings[l].push_back(clip ? BindClip(rt, *clip) : -1);
        }
}

// Null for a state without a clip and for a clip that is gone by now. EnsureBound must have run,
// as the table is indexed unchecked.
const AnimationClip* Animator::PlayedClip(const Runtime& rt, size_t layer, int state) {
    const int binding = rt.stateBindings[layer][static_cast<size_t>(state)];
    return binding < 0 ? nullptr : rt.bindings[static_cast<size_t>(binding)].get();
}

void Animator::WritePose(Runtime& rt, const AnimatorController& c) {
    EnsureBound(rt, c);
    if (rt.slots.empty()) return;
    // Blending starts from the rest values and not from the last pose, so partial weights do not
    // build up from update to update.
    for (auto& s : rt.slots) s.value = s.rest;

    // Adds one state's clip to the slots at the given weight. The slots were laid out from the
    // curves when the clip was bound, so a clip that gains curves needs a Rebind before it is
    // sampled again.
    auto sample = [&](size_t layer, int index, double normalized, float weight) {
        const AnimationClip* clip = PlayedClip(rt, layer, index);
        if (!clip || weight <= 0) return;
        const int binding = rt.stateBindings[layer][static_cast<size_t>(index)];
        const std::vector<int>& slots = rt.bindings[static_cast<size_t>(binding)].slots;
        const float t = ClipTime(*clip, normalized);
        const auto& curves = clip->curves();
        for (size_t i = 0; i < curves.size(); ++i) {
            const int si = slots[i];
            if (si < 0) continue;
            auto& s = rt.slots[static_cast<size_t>(si)];
            s.accum += weight * curves[i].curve.Evaluate(t);
            s.weight += weight;
            if (!s.touched) {
                s.touched = true;
                rt.touched.push_back(si);
            }
        }
    };
    for (size_t l = 0; l < rt.layers.size(); ++l) {
        const auto& lr = rt.layers[l];
        if (!lr.started) continue;
        // Halfway through a quarter of the weight, numbers are simple: at 0.25 into a fade, values
        // of 4 and 8 add up to 0.75 * 4 + 0.25 * 8 = 5.
        const float next = lr.inTransition ? FadeWeight(lr.elapsed, lr.duration) : 0.0f;
        sample(l, lr.current.index, lr.current.time, 1.0f - next);
        if (lr.inTransition) sample(l, lr.next.index, lr.next.time, next);
        const float layerWeight = l == 0 ? 1.0f : lr.weight;
        for (int si : rt.touched) {
            auto& s = rt.slots[static_cast<size_t>(si)];
            // Whatever the clips leave of the weight keeps the value of the layers below.
            const float layerValue = s.accum + (1.0f - std::min(s.weight, 1.0f)) * s.value;
            // With 1 from below and a clip value of 5 at weight 0.25, layerValue is 1.25 + 0.75 *
            // 1 = 2. A layer weight of 0.5 then moves the value halfway from 1 to 2, to 1.5.
            s.value += layerWeight * (layerValue - s.value);
            s.accum = 0;
            s.weight = 0;
            s.touched = false;
        }
        rt.touched.clear();
    }

    // Slots that no playing clip touched are written too, which returns those values to rest. What
    // other code sets on an animated value is therefore overwritten by the next pose.
    for (const auto& s : rt.slots) {
        if (s.channel == AnimatedChannel::Material) {
            const auto& sink = rt.sinks[static_cast<size_t>(s.sink)];
            if (sink.owner) sink.sink->SetAnimatedFloat(sink.property, s.value);
        } else {
            rt.targets[static_cast<size_t>(s.target)].value[static_cast<int>(s.channel)][s.axis] = s.value;
        }
    }
    for (auto& tg : rt.targets) {
        SceneObject* obj = tg.get();
        if (!obj) continue;
        Transform* t = obj->transform();
        // The axes of a channel are gathered and set in one call. Unless all three are animated,
        // the present vector is read first, so an axis without a curve keeps what other code gave
        // it: mask 5 replaces x and z and leaves y.
        if (uint8_t m = tg.mask[0]) {
            glm::vec3 v = m == 7 ? tg.value[0] : t->localPosition();
            for (int a = 0; a < 3; ++a)
                if (m & (1u << a)) v[a] = tg.value[0][a];
            t->SetLocalPosition(v);
        }
        if (uint8_t m = tg.mask[1]) {
            glm::vec3 v = m == 7 ? tg.value[1] : t->localEulerAngles();
            for (int a = 0; a < 3; ++a)
                if (m & (1u << a)) v[a] = tg.value[1][a];
            t->SetLocalEulerAngles(v);
        }
        if (uint8_t m = tg.mask[2]) {
            glm::vec3 v = m == 7 ? tg.value[2] : t->localScale();
            for (int a = 0; a < 3; ++a)
                if (m & (1u << a)) v[a] = tg.value[2][a];
            t->SetLocalScale(v);
        }
    }
}

}  // namespace velde
