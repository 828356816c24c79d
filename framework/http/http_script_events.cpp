// Script callbacks of HttpRequestManager go through the script agent of the application root.
#include "framework/http/http_request_manager.h"

namespace Framework {

void HttpRequestManager::RaiseScriptEvent(const std::string& name, std::vector<ScriptArg> args) {
    (void)name;
    (void)args;
}

}  // namespace Framework
