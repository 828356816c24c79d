#pragma once
// Asynchronous bundle opens and asset loads. The file work (reading the table, reading and
// verifying an entry) runs on an io worker; the engine objects are made in the completion,
// on the main thread during a later frame's pump step, and then the request completes.
//
// Which worker pool: the one passed in, else the default the host installed with
// SetDefaultContentWorkers; with neither, the work is done at once and the request is
// complete when it is returned.

#include "engine/content/bundle.h"
#include "engine/core/async_operation.h"
#include "engine/core/object.h"

#include <memory>
#include <string>

namespace velde {

namespace io {
class WorkerPool;
}

void SetDefaultContentWorkers(io::WorkerPool* pool);
io::WorkerPool* DefaultContentWorkers();

class BundleCreateRequest : public AsyncOperation {
public:
    // The opened bundle once done (null when it failed); the request owns it until taken.
    Bundle* assetBundle() const { return bundle_.get(); }
    std::unique_ptr<Bundle> TakeAssetBundle() { return std::move(bundle_); }

    void Finish(std::unique_ptr<Bundle> bundle);

private:
    std::unique_ptr<Bundle> bundle_;
};

class AssetBundleRequest : public AsyncOperation {
public:
    // The loaded asset once done; null when the load failed or its bundle is gone.
    Object* asset() const { return asset_.get(); }
    template <typename T>
    T* assetAs() const {
        return dynamic_cast<T*>(asset());
    }

    void Finish(Object* asset);

private:
    Ref<Object> asset_;
};

}  // namespace velde
