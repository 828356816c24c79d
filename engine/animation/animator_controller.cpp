/*
 * Turns the JSON text of an animator controller into an AnimatorController, checking it on the
 * way. FromJson reads the parameters first, then each layer in two passes: the states by
 * themselves, then the transitions between them. That order matters because names are resolved to
 * indexes into the parameter and state lists as they are read, so a name must already be in its
 * list when something refers to it. A shared Reader fetches the fields and records what went
 * wrong; a failed check ends the parse with a null result, and the partly built controller is
 * discarded.
 */
#include "engine/animation/animator_controller.h"

#include "engine/content/serialized_value.h"

#include <fmt/format.h>

#include <cmath>

namespace velde {

namespace {

// Typed access to the fields of a JSON object. Each getter leaves its output untouched when an
// optional key is absent, so the value the caller put there beforehand is the default. A key that
// is present with the wrong type is a failure, and so is a null. The error pointer may be null, in
// which case only the flag is set.
struct Reader {
    std::string* error;
    bool failed = false;

    // Keeps the first message only, so a later failure cannot hide the original cause. It always
    // returns false, which lets a bool function end with "return r.Fail(...)" and a pointer
    // function with "return r.Fail(...), nullptr", where the comma operator drops the false.
    bool Fail(std::string why) {
        if (!failed && error) *error = std::move(why);
        failed = true;
        return false;
    }

    bool Number(const nlohmann::json& obj, const char* key, float& out, const std::string& where) {
        auto it = obj.find(key);
        if (it == obj.end()) return true;
        // The type test has to come first: get<double>() throws on a value that is not a number.
        if (!it->is_number() || !std::isfinite(it->get<double>()))
            return Fail(fmt::format("{0}: \"{1}\" must be a number", where, key));
        out = it->get<float>();
        return true;
    }
    bool Bool(const nlohmann::json& obj, const char* key, bool& out, const std::string& where) {
        auto it = obj.find(key);
        if (it == obj.end()) return true;
        if (!it->is_boolean()) return Fail(fmt::format("{0}: \"{1}\" must be true or false", where, key));
        out = it->get<bool>();
        return true;
    }
    bool String(const nlohmann::json& obj, const char* key, std::string& out, const std::string& where,
                bool required) {
        auto it = obj.find(key);
        if (it == obj.end()) return required ? Fail(fmt::format("{0}: \"{1}\" is missing", where, key)) : true;
        if (!it->is_string()) return Fail(fmt::format("{0}: \"{1}\" must be a string", where, key));
        out = it->get<std::string>();
        return true;
    }
};

// Exact, case-sensitive match: "ifNot" is accepted, "IfNot" is not. The mode is left alone when
// nothing matches.
bool ParseMode(std::string_view text, AnimatorConditionMode& mode) {
    static constexpr std::pair<std::string_view, AnimatorConditionMode> kModes[] = {
        {"if", AnimatorConditionMode::If},           {"ifNot", AnimatorConditionMode::IfNot},
        {"greater", AnimatorConditionMode::Greater}, {"less", AnimatorConditionMode::Less},
        {"equals", AnimatorConditionMode::Equals},   {"notEqual", AnimatorConditionMode::NotEqual},
    };
    for (const auto& [name, m] : kModes)
        if (name == text) {
            mode = m;
            return true;
        }
    return false;
}

// Flags can only be tested for set or not set, floats only by order, and ints by order or
// equality. So "equals" is refused for a float parameter and "greater" for a bool.
bool ModeFits(AnimatorConditionMode mode, AnimatorParameterType type) {
    switch (type) {
        case AnimatorParameterType::Bool:
        case AnimatorParameterType::Trigger:
            return mode == AnimatorConditionMode::If || mode == AnimatorConditionMode::IfNot;
        case AnimatorParameterType::Float:
            return mode == AnimatorConditionMode::Greater || mode == AnimatorConditionMode::Less;
        case AnimatorParameterType::Int:
            return mode != AnimatorConditionMode::If && mode != AnimatorConditionMode::IfNot;
    }
    // Reached only by a type that none of the cases lists; no mode fits it.
    return false;
}

// Reads one transition, used for those of a state and for the any-state ones alike. The layer must
// already hold all its states and the controller all its parameters, since both are looked up by
// name here. On false, out may be partly filled and must be dropped.
bool ReadTransition(Reader& r, const nlohmann::json& t, const AnimatorController& c, const AnimatorLayer& layer,
                    const std::string& where, AnimatorTransition& out) {
    if (!t.is_object()) return r.Fail(where + " must be an object");
    std::string to;
    if (!r.String(t, "to", to, where, true)) return false;
    // Stored as an index into this layer's states, so a transition cannot lead to another layer,
    // and reordering the states afterwards would redirect it.
    out.destination = layer.FindState(to);
    if (out.destination < 0) return r.Fail(fmt::format("{0}: no state \"{1}\" in layer \"{2}\"", where, to, layer.name));
    if (!r.Number(t, "duration", out.duration, where) || !r.Bool(t, "fixedDuration", out.fixedDuration, where) ||
        !r.Number(t, "offset", out.offset, where) || !r.Bool(t, "hasExitTime", out.hasExitTime, where) ||
        !r.Number(t, "exitTime", out.exitTime, where))
        return false;
    // Zero is allowed. The offset and the exit time have no range check.
    if (out.duration < 0) return r.Fail(where + ": \"duration\" must not be negative");
    auto conds = t.find("conditions");
    if (conds != t.end()) {
        if (!conds->is_array()) return r.Fail(where + ": \"conditions\" must be an array");
        for (size_t i = 0; i < conds->size(); ++i) {
            const auto& cj = (*conds)[i];
            const std::string cw = fmt::format("{0}: conditions[{1}]", where, i);
            if (!cj.is_object()) return r.Fail(cw + " must be an object");
            std::string param, mode;
            if (!r.String(cj, "parameter", param, cw, true)) return false;
            AnimatorCondition cond;
            cond.parameter = c.FindParameter(param);
            if (cond.parameter < 0) return r.Fail(fmt::format("{0}: no parameter \"{1}\"", cw, param));
            const auto type = c.parameters[static_cast<size_t>(cond.parameter)].type;
            const bool flag = type == AnimatorParameterType::Bool || type == AnimatorParameterType::Trigger;
            // The mode may be left out for a bool or trigger, where it then means "if". For a
            // float or int there is no such default, so the String call below demands the key:
            // {"parameter": "speed", "threshold": 2} fails with "mode" missing.
            mode = flag ? "if" : "";
            if (!r.String(cj, "mode", mode, cw, !flag)) return false;
            if (!ParseMode(mode, cond.mode))
                return r.Fail(fmt::format("{0}: unknown mode \"{1}\" (if, ifNot, greater, less, equals, notEqual)", cw, mode));
            if (!ModeFits(cond.mode, type))
                return r.Fail(fmt::format("{0}: mode \"{1}\" does not apply to parameter \"{2}\"", cw, mode, param));
            if (!r.Number(cj, "threshold", cond.threshold, cw)) return false;
            out.conditions.push_back(cond);
        }
    }
    // With neither an exit time nor a condition, nothing would say when the transition is to be
    // taken.
    if (!out.hasExitTime && out.conditions.empty())
        return r.Fail(where + ": a transition needs conditions or an exit time");
    return true;
}

}  // namespace

// Linear search for the first exact match. FromJson also uses it to detect duplicates while the
// list is still growing, so names in a parsed layer are unique.
int AnimatorLayer::FindState(std::string_view stateName) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == stateName) return static_cast<int>(i);
    return -1;
}

AnimatorController::AnimatorController(std::string name, std::string assetPath, std::string data)
    : Asset(std::move(name), std::string(kTypeName), std::move(assetPath), std::move(data)) {}

int AnimatorController::FindParameter(std::string_view name) const {
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == name) return static_cast<int>(i);
    return -1;
}

std::unique_ptr<AnimatorController> AnimatorController::FromJson(std::string name, std::string assetPath,
                                                                  std::string text, FieldContext& ctx,
                                                                  std::string* error) {
    Reader r{error};
    // The last argument turns exceptions off: malformed text gives a discarded value, tested
    // below. The parse must come before text is moved into the controller.
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        r.Fail("not a JSON object");
        return nullptr;
    }
    auto c = std::make_unique<AnimatorController>(std::move(name), std::move(assetPath), std::move(text));

    if (auto params = j.find("parameters"); params != j.end()) {
        if (!params->is_array()) return r.Fail("\"parameters\" must be an array"), nullptr;
        for (size_t i = 0; i < params->size(); ++i) {
            const auto& pj = (*params)[i];
            const std::string where = fmt::format("parameters[{0}]", i);
            if (!pj.is_object()) return r.Fail(where + " must be an object"), nullptr;
            AnimatorParameter p;
            std::string type;
            if (!r.String(pj, "name", p.name, where, true) || !r.String(pj, "type", type, where, true)) return nullptr;
            if (p.name.empty()) return r.Fail(where + ": the name is empty"), nullptr;
            // Conditions and speed parameters refer to parameters by name, so a second one of the
            // same name could never be reached.
            if (c->FindParameter(p.name) >= 0)
                return r.Fail(fmt::format("{0}: parameter \"{1}\" is declared twice", where, p.name)), nullptr;
            auto def = pj.find("default");
            if (type == "float") {
                p.type = AnimatorParameterType::Float;
                if (!r.Number(pj, "default", p.defaultFloat, where)) return nullptr;
            } else if (type == "int") {
                p.type = AnimatorParameterType::Int;
                if (def != pj.end()) {
                    // The JSON number must be written as an integer: 2 passes, 2.0 is refused.
                    if (!def->is_number_integer()) return r.Fail(where + ": \"default\" must be an integer"), nullptr;
                    p.defaultInt = def->get<int32_t>();
                }
            } else if (type == "bool") {
                p.type = AnimatorParameterType::Bool;
                if (!r.Bool(pj, "default", p.defaultBool, where)) return nullptr;
            } else if (type == "trigger") {
                // A "default" given for a trigger is not read.
                p.type = AnimatorParameterType::Trigger;
            } else {
                return r.Fail(fmt::format("{0}: unknown type \"{1}\" (float, int, bool, trigger)", where, type)), nullptr;
            }
            c->parameters.push_back(std::move(p));
        }
    }

    auto layers = j.find("layers");
    // A controller without layers is valid; it has just its parameters.
    if (layers == j.end()) return c;
    if (!layers->is_array()) return r.Fail("\"layers\" must be an array"), nullptr;
    const std::string savedField = ctx.field;
    for (size_t li = 0; li < layers->size(); ++li) {
        const auto& lj = (*layers)[li];
        const std::string lw = fmt::format("layers[{0}]", li);
        if (!lj.is_object()) return r.Fail(lw + " must be an object"), nullptr;
        AnimatorLayer layer;
        // Stands when the layer gives no name: the first unnamed entry at index 0 becomes "Layer
        // 0". Layer names are not checked for duplicates.
        layer.name = fmt::format("Layer {0}", li);
        if (!r.String(lj, "name", layer.name, lw, false) || !r.Number(lj, "weight", layer.defaultWeight, lw))
            return nullptr;
        auto states = lj.find("states");
        if (states == lj.end() || !states->is_array() || states->empty())
            return r.Fail(lw + ": \"states\" must be an array of at least one state"), nullptr;
        // Names first, so transitions may name states declared after them.
        for (size_t si = 0; si < states->size(); ++si) {
            const auto& sj = (*states)[si];
            const std::string sw = fmt::format("{0}: states[{1}]", lw, si);
            if (!sj.is_object()) return r.Fail(sw + " must be an object"), nullptr;
            AnimatorState state;
            if (!r.String(sj, "name", state.name, sw, true)) return nullptr;
            if (state.name.empty()) return r.Fail(sw + ": the name is empty"), nullptr;
            if (layer.FindState(state.name) >= 0)
                return r.Fail(fmt::format("{0}: state \"{1}\" is declared twice", sw, state.name)), nullptr;
            if (!r.Number(sj, "speed", state.speed, sw)) return nullptr;
            std::string speedParam;
            if (!r.String(sj, "speedParameter", speedParam, sw, false)) return nullptr;
            if (!speedParam.empty()) {
                // Kept as an index, like the parameters of conditions. An absent or empty name
                // skips this block and leaves the state's initial value.
                state.speedParameter = c->FindParameter(speedParam);
                if (state.speedParameter < 0 ||
                    c->parameters[static_cast<size_t>(state.speedParameter)].type != AnimatorParameterType::Float)
                    return r.Fail(fmt::format("{0}: \"speedParameter\" must name a float parameter", sw)), nullptr;
            }
            if (auto clip = sj.find("clip"); clip != sj.end() && !clip->is_null()) {
                // find() is tried only on an object; for anything else path is end(), and the test
                // below rejects it before path is read.
                auto path = clip->is_object() ? clip->find(kAssetReferenceKey) : clip->end();
                if (!clip->is_object() || path == clip->end() || !path->is_string())
                    return r.Fail(sw + ": \"clip\" must be {\"$asset\": path} or null"), nullptr;
                // Gives the asset lookup the place in the file, such as "layers[0]: states[2]:
                // clip".
                ctx.field = sw + ": clip";
                // A clip that cannot be found is a warning; the state plays nothing.
                state.clip = dynamic_cast<AnimationClip*>(ctx.ResolveAsset(path->get<std::string>(), AnimationClip::kTypeName));
            }
            if (auto bs = sj.find("behaviours"); bs != sj.end()) {
                if (!bs->is_array()) return r.Fail(sw + ": \"behaviours\" must be an array"), nullptr;
                for (size_t bi = 0; bi < bs->size(); ++bi) {
                    const auto& bj = (*bs)[bi];
                    const std::string bw = fmt::format("{0}: behaviours[{1}]", sw, bi);
                    if (!bj.is_object()) return r.Fail(bw + " must be an object"), nullptr;
                    StateBehaviourEntry entry;
                    if (!r.String(bj, "type", entry.type, bw, true)) return nullptr;
                    if (auto f = bj.find("fields"); f != bj.end()) {
                        if (!f->is_object()) return r.Fail(bw + ": \"fields\" must be an object"), nullptr;
                        // Copied as it stands, because j is destroyed when FromJson returns.
                        // Neither the type name nor the fields are checked against a behaviour
                        // class here.
                        entry.fields = *f;
                    }
                    state.behaviours.push_back(std::move(entry));
                }
            }
            layer.states.push_back(std::move(state));
        }
        // The clips of this layer are resolved, so the caller's own field text goes back in.
        ctx.field = savedField;
        std::string defaultState;
        if (!r.String(lj, "defaultState", defaultState, lw, false)) return nullptr;
        // Without a name the layer keeps its initial default state. A name that is given must
        // exist.
        if (!defaultState.empty()) {
            layer.defaultState = layer.FindState(defaultState);
            if (layer.defaultState < 0)
                return r.Fail(fmt::format("{0}: default state \"{1}\" is not a state of the layer", lw, defaultState)), nullptr;
        }
        // Second pass over the same array. The first pass added exactly one state per entry or
        // gave up, so entry si and layer.states[si] are the same state.
        for (size_t si = 0; si < states->size(); ++si) {
            const auto& sj = (*states)[si];
            auto ts = sj.find("transitions");
            if (ts == sj.end()) continue;
            const std::string sw = fmt::format("{0}: states[{1}]", lw, si);
            if (!ts->is_array()) return r.Fail(sw + ": \"transitions\" must be an array"), nullptr;
            for (size_t ti = 0; ti < ts->size(); ++ti) {
                AnimatorTransition t;
                if (!ReadTransition(r, (*ts)[ti], *c, layer, fmt::format("{0}: transitions[{1}]", sw, ti), t))
                    return nullptr;
                layer.states[si].transitions.push_back(std::move(t));
            }
        }
        // These belong to the layer rather than to one state, but their destinations are still
        // states of this layer.
        if (auto any = lj.find("anyState"); any != lj.end()) {
            if (!any->is_array()) return r.Fail(lw + ": \"anyState\" must be an array"), nullptr;
            for (size_t ti = 0; ti < any->size(); ++ti) {
                AnimatorTransition t;
                if (!ReadTransition(r, (*any)[ti], *c, layer, fmt::format("{0}: anyState[{1}]", lw, ti), t)) return nullptr;
                layer.anyStateTransitions.push_back(std::move(t));
            }
        }
        // Moving the layer keeps the order of its states, so the indexes stored in its transitions
        // stay right.
        c->layers.push_back(std::move(layer));
    }
    return c;
}

}  // namespace velde
