#include "tools/pack/bundle_offset.h"

#include "framework/resource/asset_bundle_io_handler.h"

namespace velde::pack {

// The packer must write exactly the prefix the loader will skip, so it asks the loader.
int32_t BundleOffsetForPath(std::string_view bundlePath) {
    return Framework::Resource::AssetBundleDisturbByOffset::CalcOffset(bundlePath);
}

}  // namespace velde::pack
