/*
 * Stores a variable's plain value as encoded text and a reference as an object pointer, with
 * variableType_ deciding which of the two is used. SetValue encodes through DataConverter and
 * GetValue decodes again on each call, so the text is the only copy of a plain value. The kind is
 * checked when a value is used, not when the variable is built. Dispose works on a separate
 * process-wide table that maps a control's exact class to the action clearing its listeners.
 */
#include "framework/variables/variable.h"

#include "engine/content/asset.h"
#include "engine/core/component.h"
#include "engine/core/scene_object.h"
#include "engine/ui/button.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/input_field.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/slider.h"
#include "engine/ui/toggle.h"
#include "framework/variables/data_converter.h"

#include <fmt/format.h>

namespace Game::Variables {

// Constant-initialised to null, so a static initialiser in another source file may already call
// AddClearAction. The pointer is filled on first use.
Variable::ClearActionMap* Variable::CLEAR_ACTIONS = nullptr;

Variable::ClearActionMap& Variable::INIT_CLEAR_ACTIONS() {
    if (!CLEAR_ACTIONS) {
        // The pointer must be set before the calls below: AddClearAction itself calls
        // INIT_CLEAR_ACTIONS, and with the pointer still null that would recurse without end. Now
        // the nested calls find the map and return it.
        CLEAR_ACTIONS = new ClearActionMap();
        // The standard controls; other types may be added with AddClearAction.
        using namespace velde::ui;
        // AddClearAction assigns by class, so registering a class again replaces its action.
        AddClearAction<Button>([](Button& c) { c.onClick.RemoveAllListeners(); });
        AddClearAction<Toggle>([](Toggle& c) { c.onValueChanged.RemoveAllListeners(); });
        AddClearAction<Dropdown>([](Dropdown& c) { c.onValueChanged.RemoveAllListeners(); });
        AddClearAction<ScrollRect>([](ScrollRect& c) { c.onValueChanged.RemoveAllListeners(); });
        AddClearAction<Slider>([](Slider& c) { c.onValueChanged.RemoveAllListeners(); });
        // Value changed, end of edit and submit, and the validator.
        AddClearAction<InputField>([](InputField& c) { c.ClearListeners(); });
    }
    return *CLEAR_ACTIONS;
}

// Takes the text and the number as they come: nothing is decoded or checked here. An unsupported
// type shows up at the first ValueType, GetValue or SetValue.
Variable Variable::FromStored(std::string name, VariableType type, std::string dataValue,
                              velde::Object* objectValue) {
    Variable v(std::move(name), type);
    v.dataValue_ = std::move(dataValue);
    v.objectValue_ = objectValue;
    return v;
}

void Variable::CheckKnown() const {
    if (!IsKnownVariableType(variableType_)) {
        // VariableTypeName is empty for such a type, so the message gives the raw number instead.
        throw NotSupportedError(fmt::format("variable '{}' has the unsupported type {}", name_,
                                            static_cast<int32_t>(variableType_)));
    }
}

// Does not return, which lets the typed GetValue dereference its pointer right after the check.
// The wanted text comes from typeid, so its spelling depends on the compiler.
void Variable::ThrowCast(const char* wanted) const {
    throw InvalidCastError(fmt::format("variable '{}' of type {} does not hold a {}", name_,
                                       VariableTypeName(variableType_), wanted));
}

// Runs in two passes: a reference with a live object answers with that object's dynamic class, and
// everything else falls to the declared kind. A Component variable holding a Button gives Button;
// with no object it gives velde::Component.
std::type_index Variable::ValueType() const {
    CheckKnown();
    switch (variableType_) {
        case VariableType::Object:
        case VariableType::SceneObject:
        case VariableType::Component:
        case VariableType::DataAsset:
        case VariableType::Sprite:
            if (velde::Object* o = objectValue_.get()) return typeid(*o);
            break;
        default:
            break;
    }
    switch (variableType_) {
        case VariableType::Object: return typeid(velde::Object);
        case VariableType::SceneObject: return typeid(velde::SceneObject);
        case VariableType::Component: return typeid(velde::Component);
        case VariableType::DataAsset: return typeid(velde::DataAsset);
        case VariableType::Sprite: return typeid(velde::SpriteAsset);
        case VariableType::Boolean: return typeid(bool);
        case VariableType::Integer: return typeid(int32_t);
        case VariableType::Float: return typeid(float);
        case VariableType::String: return typeid(std::string);
        case VariableType::Color: return typeid(Color);
        case VariableType::Vector2: return typeid(glm::vec2);
        case VariableType::Vector3: return typeid(glm::vec3);
        case VariableType::Vector4: return typeid(glm::vec4);
    }
    // CheckKnown has already rejected numbers outside the enum and the switch covers each
    // enumerator; the throw satisfies the compiler, as the function must return.
    throw NotSupportedError("unreachable");
}

namespace {

// Matches the exact alternative of the variant and converts nothing: an int32_t 2 given to a Float
// variable throws, while 2.0f is accepted.
template <typename T>
const T& Expect(const Value& value, const std::string& name, VariableType type) {
    if (auto* p = std::get_if<T>(&value)) return *p;
    throw InvalidCastError(
        fmt::format("variable '{}' of type {} cannot take that value", name, VariableTypeName(type)));
}

}  // namespace

void Variable::SetValue(const Value& value) {
    CheckKnown();
    // References are settled first, so dataValue_ stays untouched for them and the switch below
    // handles plain kinds only.
    if (IsReferenceType(variableType_)) {
        if (std::holds_alternative<std::monostate>(value)) {
            objectValue_.reset();
        } else {
            // Any engine object is accepted, whatever the declared kind; the class is compared
            // only when GetValue<T> casts the pointer.
            objectValue_ = Expect<velde::Object*>(value, name_, variableType_);
        }
        return;
    }
    switch (variableType_) {
        case VariableType::Boolean:
            dataValue_ = DataConverter::GetString(Expect<bool>(value, name_, variableType_));
            break;
        case VariableType::Integer:
            // An int32_t 5 becomes the bytes 05 00 00 00 and is kept as "BQAAAA==". Expect runs
            // before the assignment, so a refused value leaves the old text in place.
            dataValue_ = DataConverter::GetString(Expect<int32_t>(value, name_, variableType_));
            break;
        case VariableType::Float:
            dataValue_ = DataConverter::GetString(Expect<float>(value, name_, variableType_));
            break;
        case VariableType::String:
            // None stores the empty text, as a null text does.
            dataValue_ = std::holds_alternative<std::monostate>(value)
                             ? std::string()
                             : DataConverter::GetString(std::string_view(Expect<std::string>(value, name_, variableType_)));
            break;
        case VariableType::Color:
            dataValue_ = DataConverter::GetString(Expect<Color>(value, name_, variableType_));
            break;
        case VariableType::Vector2:
            dataValue_ = DataConverter::GetString(Expect<glm::vec2>(value, name_, variableType_));
            break;
        case VariableType::Vector3:
            dataValue_ = DataConverter::GetString(Expect<glm::vec3>(value, name_, variableType_));
            break;
        case VariableType::Vector4:
            dataValue_ = DataConverter::GetString(Expect<glm::vec4>(value, name_, variableType_));
            break;
        default:
            break;
    }
}

Value Variable::GetValue() const {
    CheckKnown();
    switch (variableType_) {
        case VariableType::Boolean: return DataConverter::ToBoolean(dataValue_);
        case VariableType::Integer: return DataConverter::ToInt32(dataValue_);
        case VariableType::Float: return DataConverter::ToSingle(dataValue_);
        case VariableType::String: return DataConverter::ToString(dataValue_);
        case VariableType::Color: return DataConverter::ToColor(dataValue_);
        case VariableType::Vector2: return DataConverter::ToVector2(dataValue_);
        case VariableType::Vector3: return DataConverter::ToVector3(dataValue_);
        case VariableType::Vector4: return DataConverter::ToVector4(dataValue_);
        // CheckKnown leaves only the reference kinds for this branch. A null reference is returned
        // as none, so callers need not tell an empty variable from one whose object is gone.
        default: {
            velde::Object* o = objectValue_.get();
            return o ? Value(o) : Value();
        }
    }
}

void Variable::Dispose() {
    if (variableType_ != VariableType::Component) return;
    velde::Object* component = objectValue_.get();
    if (!component) return;
    auto& actions = INIT_CLEAR_ACTIONS();
    // The lookup uses the object's dynamic class, which is what makes the static_cast inside the
    // stored action valid. The variable keeps its reference afterwards, and a second call finds
    // the same control.
    auto it = actions.find(std::type_index(typeid(*component)));
    if (it != actions.end()) it->second(*component);
}

}  // namespace Game::Variables
