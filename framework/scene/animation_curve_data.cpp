/*
 * Builds a curve asset from JSON text and reports malformed input through a null result instead of
 * an exception.
 */
#include "framework/scene/animation_curve_data.h"

#include <nlohmann/json.hpp>

AnimationCurveData::AnimationCurveData(std::string name, std::string assetPath, std::string data)
    : velde::Asset(std::move(name), std::string(kTypeName), std::move(assetPath), std::move(data)) {}

std::unique_ptr<AnimationCurveData> AnimationCurveData::FromJson(std::string name, std::string assetPath,
                                                                 std::string text, std::string* error) {
    // The last argument turns exceptions off: text that does not parse gives a discarded value,
    // caught by the next test.
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        if (error) *error = "not a JSON object";
        return nullptr;
    }
    // The text can be moved away here because j holds its own parsed copy.
    auto data = std::make_unique<AnimationCurveData>(std::move(name), std::move(assetPath), std::move(text));
    if (auto ease = j.find("ease"); ease != j.end()) {
        if (!ease->is_number_integer()) {
            if (error) *error = "\"ease\" must be an integer";
            return nullptr;
        }
        data->ease = ease->get<int32_t>();
    }
    // A missing curve is accepted and leaves the default one.
    if (auto curve = j.find("curve"); curve != j.end() && !velde::AnimationCurve::FromJson(*curve, data->curve, error))
        return nullptr;
    return data;
}
