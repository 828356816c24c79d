#pragma once
// The script bindings of HTTP requests and downloads.

namespace velde::lua {
class State;
}

namespace Framework {

// HttpRequestManager, HttpRequest, DownloadType, DownloadStatus, and
// NetworkManager.OpenHttpRequest (http_lua.cpp).
void RegisterHttpBindings(velde::lua::State& state);

}  // namespace Framework
