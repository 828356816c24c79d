#include "framework/http/http_request.h"

#include <exception>
#include <memory>

#include "engine/core/destroy.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/web/web_request.h"
#include "framework/http/web_request_failure.h"
#include "framework/network/network_manager.h"

namespace Framework {

using velde::Log;
using velde::WebRequest;

void HttpRequest::Open(const std::string& method, const std::string& addr, FinishCallback finishCB,
                       ErrorCallback errorCB) {
    (void)method;
    _requestAddr = addr;
    _finishCallBack = std::move(finishCB);
    _errorCallBack = std::move(errorCB);
}

void HttpRequest::Send() { StartTask(Request()); }

velde::Task HttpRequest::Request() {
    auto request = std::make_shared<WebRequest>(_requestAddr);
    request->Send();
    // Named, not a temporary: GCC 12 destroys temporaries of a co_await operand twice, which
    // would drop the captured request while it runs.
    velde::WaitUntil done([request] { return request->isDone(); });
    co_await done;
    // A callback that throws is logged, so the request still cleans up after itself.
    try {
        if (IsFailedResult(request->result())) {
            Log::Error("HttpRequest failed:" + request->error());
            if (_errorCallBack) _errorCallBack();
        } else if (request->isDone()) {
            if (_finishCallBack) _finishCallBack(request->text());
        }
    } catch (const std::exception& e) {
        Log::Error("HttpRequest callback failed: {}", e.what());
    }
    if (sceneObject()) velde::Destroy(sceneObject());
    request->Dispose();
}

// Declared by the network manager, defined here: opening a request is HTTP's business.
HttpRequest* NetworkManager::OpenHttpRequest(const std::string& method, const std::string& URL,
                                             std::function<void(const std::string& text)> callBack,
                                             std::function<void()> errorCallBack) {
    velde::SceneObject* go = velde::SceneObject::Create("HttpRequest", sceneObject()->transform());
    auto* request = go->AddComponent<HttpRequest>();
    request->Open(method, URL, std::move(callBack), std::move(errorCallBack));
    request->Send();
    return request;
}

}  // namespace Framework
