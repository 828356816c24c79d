#pragma once
// Where clip curves on "material.NAME" properties go: a component of the animated object
// that implements this interface (a renderer, or a small adapter over one). The animator
// finds it when it binds a clip; an object without one leaves those curves unused.

#include <string_view>

namespace velde {

class AnimatedPropertySink {
public:
    // The value the property has before any clip drives it; false when the sink does not know
    // the property (0 is used).
    virtual bool GetAnimatedFloat(std::string_view property, float& value) const = 0;
    virtual void SetAnimatedFloat(std::string_view property, float value) = 0;

protected:
    ~AnimatedPropertySink() = default;
};

}  // namespace velde
