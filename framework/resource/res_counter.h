#pragma once
// The reference count shared by bundle and asset handles. Memory is returned exactly when the
// count reaches 0 through Release or ForceRelease; a handle that reached 0 stays dead.

#include <cstdint>

namespace Framework::Resource {

class ResCounter {
public:
    virtual ~ResCounter() = default;

    void Retain() { ++_retainCount; }
    int32_t GetRetainCount() const { return _retainCount; }
    // Below or at 0 nothing happens.
    void Release();
    // Drops every reference at once.
    void ForceRelease();

protected:
    // Runs when the count reaches 0.
    virtual void _ReleaseImpl() {}

    int32_t _retainCount = 0;
};

}  // namespace Framework::Resource
