/*
 * Keeps named variables usable after a template is copied. The copy constructor runs before the
 * new tree exists, so it only notes the route from the original's object to each target inside the
 * template. ResolveCopiedReferences later walks the same routes in the copy and swaps the values;
 * Awake and Variables() both trigger it, whichever comes first. Get and Dispose go through
 * Variables() and therefore see resolved values.
 */
#include "framework/resource/reference_collector.h"

#include "engine/content/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "framework/variables/variable_serialization.h"

#include <algorithm>

using Game::Variables::Value;
using Game::Variables::VariableArray;
using Game::Variables::VariableType;

namespace {

// Root first, t last; a null t gives an empty chain.
std::vector<velde::Transform*> ChainFromRoot(velde::Transform* t) {
    std::vector<velde::Transform*> chain;
    for (; t; t = t->parent()) chain.push_back(t);
    std::reverse(chain.begin(), chain.end());
    return chain;
}

}  // namespace

// Routes are recorded only when the original's owner is detached; in other cases the copied
// variables keep naming the same objects as the original's.
ReferenceCollector::ReferenceCollector(const ReferenceCollector& other)
    : velde::Behaviour(other), Variables_(other.Variables_) {
    velde::SceneObject* owner = other.sceneObject();
    if (!owner || !owner->isDetached()) return;
    // The copy's tree does not exist yet; remember where each in-template reference points
    // and resolve it once the copy is complete.
    const auto from = ChainFromRoot(owner->transform());
    const auto& list = Variables_.list();
    for (size_t i = 0; i < list.size(); ++i) {
        const VariableType type = list[i].GetVariableType();
        if (type != VariableType::SceneObject && type != VariableType::Component && type != VariableType::Object)
            continue;
        velde::Object* target = list[i].objectValue();
        auto* component = dynamic_cast<velde::Component*>(target);
        velde::SceneObject* targetObject = component ? component->sceneObject() : dynamic_cast<velde::SceneObject*>(target);
        if (!targetObject) continue;
        const auto to = ChainFromRoot(targetObject->transform());
        if (to.front() != from.front()) continue;  // outside the template: kept as it is
        // Finds the deepest shared ancestor. With from = R, A, B and to = R, A, C, D, common is 2,
        // so up is 1 (B to A) and down holds the sibling indexes of C and D. A target on the owner
        // itself gives up 0 and an empty down.
        size_t common = 0;
        while (common < from.size() && common < to.size() && from[common] == to[common]) ++common;
        CopiedReference ref{i, static_cast<int>(from.size() - common), {}};
        for (size_t k = common; k < to.size(); ++k) ref.down.push_back(to[k]->GetSiblingIndex());
        if (component) {
            ref.componentType = typeid(*component);
            ref.componentOrdinal = 0;
            // Counts the components of exactly the same type that stand before the target, so the
            // second of two gets ordinal 1. A derived type does not count.
            for (int c = 0; c < targetObject->componentCount(); ++c) {
                velde::Component* other_c = targetObject->GetComponentAt(c);
                if (other_c == component) break;
                if (typeid(*other_c) == ref.componentType) ++ref.componentOrdinal;
            }
        }
        _copied.push_back(std::move(ref));
    }
}

void ReferenceCollector::ResolveCopiedReferences() {
    // Without a scene object the routes stay in _copied for a later call.
    if (_copied.empty() || !sceneObject()) return;
    // The list is emptied before the walk, so each route is resolved once and later calls return
    // at once.
    auto copied = std::move(_copied);
    _copied.clear();
    for (const auto& ref : copied) {
        velde::Transform* t = transform();
        for (int i = 0; t && i < ref.up; ++i) t = t->parent();
        for (size_t k = 0; t && k < ref.down.size(); ++k) t = t->GetChild(ref.down[k]);
        velde::Object* found = t ? t->sceneObject() : nullptr;
        if (found && ref.componentOrdinal >= 0) {
            velde::SceneObject* obj = t->sceneObject();
            found = nullptr;
            int seen = 0;
            for (int c = 0; c < obj->componentCount(); ++c) {
                velde::Component* comp = obj->GetComponentAt(c);
                // The counter moves only on a type match: with ordinal 1 the first match is passed
                // over and the second is taken.
                if (typeid(*comp) == ref.componentType && seen++ == ref.componentOrdinal) {
                    found = comp;
                    break;
                }
            }
        }
        auto& variable = Variables_[ref.variable];
        if (!found) {
            velde::Log::Warning("ReferenceCollector on {0}: variable {1} has no counterpart in the copy",
                                sceneObject()->name(), variable.Name());
        }
        // A lost target becomes an empty value, so the copy does not go on naming the template's
        // object.
        variable.SetValue(found ? Value(found) : Value());
    }
}

void ReferenceCollector::Awake() { ResolveCopiedReferences(); }

VariableArray& ReferenceCollector::Variables() {
    // Scripts may ask before Awake has run, so pending routes are resolved here as well.
    ResolveCopiedReferences();
    return Variables_;
}

void ReferenceCollector::SetVariables(VariableArray variables) {
    Variables_ = std::move(variables);
    // Pending routes hold indexes into the old list and would overwrite entries of the new one.
    _copied.clear();
}

Value ReferenceCollector::Get(std::string_view name) { return Variables().Get(name); }

void ReferenceCollector::Dispose() {
    // Going through Variables() makes a copy dispose its own targets and not those of the
    // template.
    for (auto& variable : Variables().list()) variable.Dispose();
}

void ReferenceCollector::Register() {
    velde::ComponentRegistry::Register<ReferenceCollector>("ReferenceCollector")
        .Field<VariableArray>("Variables", [](ReferenceCollector& c, VariableArray v) { c.SetVariables(std::move(v)); });
}
