#pragma once
// The stored form of variables in object templates and scenes:
//   {"name": "speed", "type": "Float", "data": "AAAgQA=="}           plain value, encoded
//   {"name": "speed", "type": "Float", "value": 2.5}                 plain value, written out
//   {"name": "icon", "type": "Sprite", "object": {"$asset": "Assets/UI/icon.png"}}
//   {"name": "door", "type": "Component", "object": {"$ref": "Door", "component": "Animator"}}
// "type" is the VariableType's name or number; a number outside the enum is kept as it is
// (using that variable raises NotSupportedError, as for any such variable).

#include "engine/content/serialized_value.h"
#include "framework/variables/variable.h"
#include "framework/variables/variable_array.h"

namespace velde {

template <>
struct FieldCodec<Game::Variables::Variable> {
    static constexpr std::string_view kKind = "variable";
    static bool Read(const nlohmann::json& j, FieldContext& ctx, Game::Variables::Variable& out);
};

template <>
struct FieldCodec<Game::Variables::VariableArray> {
    static constexpr std::string_view kKind = "variables";
    static bool Read(const nlohmann::json& j, FieldContext& ctx, Game::Variables::VariableArray& out);
};

}  // namespace velde
