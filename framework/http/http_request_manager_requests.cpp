// GET requests, local text reads, bundle texts and the script callbacks of HttpRequestManager.
#include <memory>

#include "engine/content/asset.h"
#include "engine/content/bundle.h"
#include "engine/core/log.h"
#include "engine/web/web_request.h"
#include "framework/base/services.h"
#include "framework/http/http_request_manager.h"
#include "framework/http/web_request_failure.h"
#include "framework/resource/asset_bundle_io_handler.h"
#include "framework/resource/resource_manager.h"

namespace Framework {

using velde::Log;
using velde::WebRequest;

void HttpRequestManager::GenerateGetRequest(const std::string& url) { StartTask(GetRequestTask(url)); }

// The url is taken by value because the coroutine outlives the call that started it; a reference
// could dangle after the first suspension. Success and failure both end in one
// OnHttpRequestComplete call.
velde::Task HttpRequestManager::GetRequestTask(std::string url) {
    // Owned by the task: stopping the task (the manager is destroyed) aborts the request.
    auto request = std::make_shared<WebRequest>(url);
    request->Send();
    // Named, not a temporary: GCC 12 destroys temporaries of a co_await operand twice, which
    // would drop the captured request while it runs.
    velde::WaitUntil done([request] { return request->isDone(); });
    co_await done;
    if (IsFailedResult(request->result())) {
        // The text is copied out before Dispose, so neither the log nor the callback reads from a
        // disposed request.
        std::string error = request->error();
        request->Dispose();
        Log::Error(error);
        // Scripts tell the outcomes apart by the code: -1 comes with the error text, 0 with the
        // response body.
        OnHttpRequestComplete(url, -1, error);
    } else {
        std::string text = request->text();
        request->Dispose();
        Log::Info("request response: " + text);
        OnHttpRequestComplete(url, 0, text);
    }
}

void HttpRequestManager::LoadRawTextAysnc(const std::string& filePath) { StartTask(ReadRawTextTask(filePath)); }

// Like the GET task, this one keeps its own copy of the path across the suspension, since the
// caller's string may be gone by then.
velde::Task HttpRequestManager::ReadRawTextTask(std::string filePath) {
    // The read runs on the resource manager of the application root; a manager used without
    // one runs it itself.
    ResourceManager* resources = Services::Current().resourceManager.get();
    auto request = resources ? resources->LoadRawAssetTextAsync(filePath)
                             : RawAssetTextCreateRequest::Create(this, filePath);
    co_await request;
    // A request that is still not done after the wait delivers an empty text, so the script gets
    // its callback either way.
    OnReadLocalRawText(filePath, request->isDone() ? request->outputText() : std::string());
}

// Returns one text per requested name, in the same order, so callers can match them by index. An
// empty path or a bundle that does not load gives an empty list instead.
std::vector<std::string> HttpRequestManager::GetTextListFromBundle(const std::string& bundlePath,
                                                                   const std::vector<std::string>& mainBundleArray) {
    std::vector<std::string> texts;
    if (bundlePath.empty()) return texts;
    std::unique_ptr<velde::Bundle> bundle = Resource::AssetBundleIOHandler::LoadFromFile(bundlePath);
    if (!bundle) return texts;
    texts.reserve(mainBundleArray.size());
    for (const auto& name : mainBundleArray) {
        auto* asset = bundle->LoadAsset<velde::TextAsset>(ResourceManager::GetConfigFileNameOfBundle(name));
        // A missing asset keeps its place as an empty string: for three names with the second
        // missing, the list is first text, empty, third text.
        texts.push_back(asset ? asset->text() : std::string());
    }
    // The list holds its own copies of the texts by now, so unloading the bundle does not affect
    // the result.
    bundle->Unload(true);
    return texts;
}

void HttpRequestManager::OnHttpRequestComplete(const std::string& url, int32_t code, const std::string& text) {
    // ScriptArg carries integers as int64_t, so the 32-bit code is widened to that alternative
    // explicitly.
    RaiseScriptEvent(_onHttpRequestComplete, {url, int64_t{code}, text});
}
void HttpRequestManager::OnDownloadAllFinish() { RaiseScriptEvent(_onDownloadAllFinish, {}); }
void HttpRequestManager::OnDownloadFinish(const std::string& remoteURL, const std::string& filePath) {
    RaiseScriptEvent(_onDownloadFinish, {remoteURL, filePath});
}
void HttpRequestManager::OnDownloadDefaultFinish(const std::string& remoteURL, const std::string& text) {
    RaiseScriptEvent(_onDownloadDefaultFinish, {remoteURL, text});
}
void HttpRequestManager::OnDownloadError(const std::string& remoteURL, const std::string& filePath) {
    RaiseScriptEvent(_onDownloadError, {remoteURL, filePath});
}
void HttpRequestManager::OnDownloadInterrupt(const std::string& remoteURL, const std::string& filePath) {
    RaiseScriptEvent(_onDownloadInterrupt, {remoteURL, filePath});
}
void HttpRequestManager::OnDownloadProgressChange(int32_t progress) {
    RaiseScriptEvent(_onDownloadProgressChange, {int64_t{progress}});
}
void HttpRequestManager::OnDownloadSpeedChange(double speed) { RaiseScriptEvent(_onDownloadSpeedChange, {speed}); }
void HttpRequestManager::OnReadLocalRawText(const std::string& filePath, const std::string& rawText) {
    RaiseScriptEvent(_onReadLocalRawText, {filePath, rawText});
}

}  // namespace Framework
