#pragma once
// Components and records that hold engine content give it back in Dispose.

namespace Framework {

class IDisposable {
public:
    virtual ~IDisposable() = default;
    virtual void Dispose() = 0;
};

// Components that bind asset handles to their scene object: unbound at once when the object
// is torn down (Core::DestroySceneObject), inactive objects included.
class IAssetBinder {
public:
    virtual ~IAssetBinder() = default;
    virtual void UnBindAllAssets() = 0;
};

}  // namespace Framework
