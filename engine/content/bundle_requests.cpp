/*
 * Runs bundle opens and asset loads through a worker pool, or at once when there is none. Each
 * asynchronous call submits a job that fills a shared Result and a completion that turns it into
 * engine objects and finishes the request. Both lambdas hold the Result, and the completion also
 * holds the request, so the caller may drop its own copy early.
 */
#include "engine/content/bundle_requests.h"

#include "engine/content/byte_source.h"
#include "engine/io/worker_pool.h"

namespace velde {

namespace {
// Not owned: whoever installs a pool keeps it alive while loads can still use it.
io::WorkerPool* default_workers = nullptr;
}

void SetDefaultContentWorkers(io::WorkerPool* pool) { default_workers = pool; }
io::WorkerPool* DefaultContentWorkers() { return default_workers; }

// The result is stored before Complete, so a request that reads as done already has it.
void BundleCreateRequest::Finish(std::unique_ptr<Bundle> bundle) {
    bundle_ = std::move(bundle);
    SetProgress(1.0f);
    Complete();
}

void AssetBundleRequest::Finish(Object* asset) {
    asset_ = asset;
    SetProgress(1.0f);
    Complete();
}

std::shared_ptr<BundleCreateRequest> Bundle::LoadFromFileAsync(const std::string& path, uint64_t offset,
                                                              io::WorkerPool* pool) {
    auto request = std::make_shared<BundleCreateRequest>();
    if (!pool) pool = DefaultContentWorkers();
    if (!pool) {
        request->Finish(Bundle::LoadFromFile(path, offset));
        return request;
    }
    struct Result {
        std::optional<BundleImage> image;
        std::string error;
    };
    auto result = std::make_shared<Result>();
    // ReadImage logs nothing, so the failure is kept in the Result and logged by the completion.
    pool->Submit([path, offset, result] { result->image = Bundle::ReadImage(path, offset, &result->error); },
                 [path, result, request] {
                     if (!result->image) {
                         Bundle::LogOpenFailure(path, result->error);
                         request->Finish(nullptr);
                         return;
                     }
                     request->Finish(Bundle::FromImage(std::move(*result->image)));
                 });
    return request;
}

std::shared_ptr<AssetBundleRequest> Bundle::LoadAssetAsync(std::string_view assetPath, std::string_view typeName,
                                                           io::WorkerPool* pool) {
    Bundle& bundle = *this;
    auto request = std::make_shared<AssetBundleRequest>();
    if (!pool) pool = DefaultContentWorkers();
    const bundle_format::Entry* entry = bundle.unloaded() ? nullptr : bundle.FindEntry(assetPath);
    auto decodeAs = entry ? AssetTypeRegistry::ResolveType(typeName, entry->typeName) : std::nullopt;
    // Covers both an unknown path and an unsuitable type, and it keeps the code below from
    // dereferencing a null entry.
    if (!decodeAs) {
        request->Finish(nullptr);
        return request;
    }
    // An object loaded earlier finishes the request without a read, even when a pool is available.
    if (Object* loaded = bundle.FindLoaded(*entry, *decodeAs); loaded || !pool) {
        request->Finish(loaded ? loaded : bundle.LoadAsset(assetPath, typeName));
        return request;
    }
    struct Result {
        std::optional<std::string> bytes;
        std::string error;
    };
    auto result = std::make_shared<Result>();
    // The source is shared, so an Unload while the read runs does not close the file under it;
    // the entry is copied because the bundle may be destroyed before the completion.
    std::shared_ptr<const ByteSource> source = bundle.source();
    auto job = [source, e = *entry, result] { result->bytes = Bundle::ReadVerified(*source, e, &result->error); };
    // The Ref does not keep the bundle alive; it reads as null once the bundle is destroyed. Path
    // and type are captured as copies because the caller's views may end before this runs.
    auto done = [owner = Ref<Bundle>(&bundle), e = *entry, type = *decodeAs, result, request] {
        Bundle* b = owner.get();
        // The read may have succeeded after an Unload, but its bytes are dropped so that nothing
        // is added to a closed bundle.
        if (!b || b->unloaded()) {
            request->Finish(nullptr);
            return;
        }
        if (!result->bytes) {
            b->LogLoadFailure(e.assetPath, result->error);
            request->Finish(nullptr);
            return;
        }
        request->Finish(b->AdoptLoaded(e, type, std::move(*result->bytes)));
    };
    pool->Submit(std::move(job), std::move(done));
    return request;
}

}  // namespace velde
