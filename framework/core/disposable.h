#pragma once
// Components and records that hold engine content give it back in Dispose.

namespace Framework {

class IDisposable {
public:
    virtual ~IDisposable() = default;
    virtual void Dispose() = 0;
};

}  // namespace Framework
