/*
 * Builds animation clips from JSON text: curves bound to an object path and a property, plus
 * events kept in time order. FromJson checks each entry, then passes curves to AddCurve, which
 * resolves the property through ParseProperty, and events to AddEvent. Both adders also work on a
 * clip built directly. The length follows the last curve key until an explicit one is set. Bad
 * input gives a null clip and a reason, not a partly filled one.
 */
#include "engine/animation/animation_clip.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace velde {

// Hands the text on to Asset without parsing it; curves and events come only from FromJson or the
// adders.
AnimationClip::AnimationClip(std::string name, std::string assetPath, std::string data)
    : Asset(std::move(name), std::string(kTypeName), std::move(assetPath), std::move(data)) {}

// Every rejection happens before the first write, so out is unchanged when this returns false.
bool AnimationClip::ParseProperty(std::string_view property, ClipCurve& out) {
    constexpr std::string_view kMaterial = "material.";
    if (property.substr(0, kMaterial.size()) == kMaterial) {
        if (property.size() == kMaterial.size()) return false;
        out.channel = AnimatedChannel::Material;
        out.axis = 0;
        // Everything after the prefix is the name, further dots included: "material.a.b" gives
        // "a.b".
        out.materialProperty = std::string(property.substr(kMaterial.size()));
        return true;
    }
    const size_t dot = property.find('.');
    // Exactly one character must follow the first dot: "position.x" has its dot at 8 and size 10,
    // while "position.xy" fails. The npos test has to come first, since npos + 2 wraps to 1 and
    // would match a one-letter property.
    if (dot == std::string_view::npos || dot + 2 != property.size()) return false;
    const std::string_view head = property.substr(0, dot);
    const char axis = property[dot + 1];
    if (axis < 'x' || axis > 'z') return false;
    if (head == "position") out.channel = AnimatedChannel::Position;
    else if (head == "rotation") out.channel = AnimatedChannel::Rotation;
    else if (head == "scale") out.channel = AnimatedChannel::Scale;
    else return false;
    // x, y and z become 0, 1 and 2.
    out.axis = static_cast<uint8_t>(axis - 'x');
    // Clears a name left from an earlier material parse if the caller reuses out.
    out.materialProperty.clear();
    return true;
}

// An unknown property leaves the clip as it was; error may be null.
bool AnimationClip::AddCurve(std::string path, std::string property, AnimationCurve curve, std::string* error) {
    ClipCurve c;
    if (!ParseProperty(property, c)) {
        if (error)
            *error = fmt::format("unknown property \"{0}\" (position.x|y|z, rotation.x|y|z, scale.x|y|z, material.NAME)",
                                 property);
        return false;
    }
    c.path = std::move(path);
    c.property = std::move(property);
    c.curve = std::move(curve);
    // Lengthens the clip, never shortens it: at 2 s, a curve ending at 1.5 s changes nothing.
    // Taking the last key as the latest relies on keys being in time order. This must run before c
    // is moved into the list.
    if (!explicitLength_ && !c.curve.keys().empty()) length_ = std::max(length_, c.curve.keys().back().time);
    curves_.push_back(std::move(c));
    return true;
}

void AnimationClip::AddEvent(AnimationEvent event) {
    // upper_bound places an event after those with an equal time, so ties keep the order they were
    // added in. The time must not be NaN, which would break the ordering.
    auto it = std::upper_bound(events_.begin(), events_.end(), event.time,
                               [](float t, const AnimationEvent& e) { return t < e.time; });
    events_.insert(it, std::move(event));
}

// Returns null on the first bad entry, with its zero-based index in the message, such as
// "curves[2]". On success error is not touched.
std::unique_ptr<AnimationClip> AnimationClip::FromJson(std::string name, std::string assetPath, std::string text,
                                                       std::string* error) {
    auto fail = [&](std::string why) -> std::unique_ptr<AnimationClip> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    // The false argument turns exceptions off, so malformed text comes back as a discarded value.
    // Parsing must come before text is moved into the clip below.
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return fail("not a JSON object");
    auto clip = std::make_unique<AnimationClip>(std::move(name), std::move(assetPath), std::move(text));
    if (auto it = j.find("loop"); it != j.end()) {
        if (!it->is_boolean()) return fail("\"loop\" must be true or false");
        clip->loop_ = it->get<bool>();
    }
    if (auto it = j.find("curves"); it != j.end()) {
        if (!it->is_array()) return fail("\"curves\" must be an array");
        for (size_t i = 0; i < it->size(); ++i) {
            const auto& c = (*it)[i];
            const auto where = fmt::format("curves[{0}]", i);
            if (!c.is_object()) return fail(where + " must be an object");
            auto path = c.find("path");
            auto property = c.find("property");
            auto curve = c.find("curve");
            if (path != c.end() && !path->is_string()) return fail(where + ": \"path\" must be a string");
            if (property == c.end() || !property->is_string()) return fail(where + ": \"property\" must be a string");
            if (curve == c.end()) return fail(where + ": \"curve\" is missing");
            AnimationCurve parsed;
            std::string why;
            if (!AnimationCurve::FromJson(*curve, parsed, &why)) return fail(where + ": " + why);
            // A missing path becomes the empty string.
            if (!clip->AddCurve(path == c.end() ? std::string() : path->get<std::string>(), property->get<std::string>(),
                                std::move(parsed), &why))
                return fail(where + ": " + why);
        }
    }
    if (auto it = j.find("events"); it != j.end()) {
        if (!it->is_array()) return fail("\"events\" must be an array");
        for (size_t i = 0; i < it->size(); ++i) {
            const auto& e = (*it)[i];
            const auto where = fmt::format("events[{0}]", i);
            if (!e.is_object()) return fail(where + " must be an object");
            AnimationEvent ev;
            auto time = e.find("time");
            auto fn = e.find("function");
            if (time == e.end() || !time->is_number() || !std::isfinite(time->get<double>()))
                return fail(where + ": \"time\" must be a number");
            // The string check must precede get_ref, which throws on a type mismatch.
            if (fn == e.end() || !fn->is_string() || fn->get_ref<const std::string&>().empty())
                return fail(where + ": \"function\" must be a name");
            ev.time = time->get<float>();
            ev.functionName = fn->get<std::string>();
            if (auto s = e.find("string"); s != e.end()) {
                if (!s->is_string()) return fail(where + ": \"string\" must be a string");
                ev.stringParameter = s->get<std::string>();
            }
            if (auto n = e.find("int"); n != e.end()) {
                // A number written as 3.0 counts as a float in this library and is refused here.
                if (!n->is_number_integer()) return fail(where + ": \"int\" must be an integer");
                ev.intParameter = n->get<int32_t>();
            }
            if (auto f = e.find("float"); f != e.end()) {
                if (!f->is_number()) return fail(where + ": \"float\" must be a number");
                ev.floatParameter = f->get<float>();
            }
            clip->AddEvent(std::move(ev));
        }
    }
    // A given length wins even when it is shorter than the curves: keys up to 3 s with a length of
    // 2 make a 2 s clip. The flag stops later AddCurve calls from stretching it.
    if (auto it = j.find("length"); it != j.end()) {
        if (!it->is_number() || !(it->get<double>() >= 0) || !std::isfinite(it->get<double>()))
            return fail("\"length\" must be a number of seconds, 0 or more");
        clip->length_ = it->get<float>();
        clip->explicitLength_ = true;
    } else {
        // AddEvent leaves the length alone, so events are counted here: a last key at 1 s and an
        // event at 1.5 s give 1.5 s.
        for (const auto& e : clip->events_) clip->length_ = std::max(clip->length_, e.time);
    }
    return clip;
}

}  // namespace velde
