#include "framework/core/bindings.h"

namespace Framework {

void RegisterAllBindings(velde::lua::State& state) {
    // Bases before the classes deriving from them.
    RegisterEngineBindings(state);
    RegisterDeviceBindings(state);
    Resource::RegisterResourceBindings(state);
    RegisterCoreBindings(state);
    RegisterTemplateBindings(state);
    RegisterNetworkBindings(state);
    RegisterHttpBindings(state);
    HotUpdate::RegisterHotUpdateBindings(state);
}

}  // namespace Framework
