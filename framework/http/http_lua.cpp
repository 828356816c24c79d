// HTTP for the scripts: the request manager with its download queue, one-shot requests, and the
// download kinds and states.
#include <functional>
#include <memory>

#include "framework/http/http_lua.h"
#include "framework/network/network_manager.h"
#include "framework/http/download_types.h"
#include "framework/http/http_request.h"
#include "framework/http/http_request_manager.h"
#include "lua/binding.h"
#include "lua/call.h"
#include "lua/keep_function.h"
#include "lua/push.h"

namespace Framework {

namespace {

using velde::lua::Class;
using velde::lua::KeepFunction;

// Empty tag types: the constants of each enum get a script table of their own, and Class needs a
// C++ type to stand for it.
struct DownloadTypeTable {};
struct DownloadStatusTable {};

void BindKinds(velde::lua::State& state) {
    Class<DownloadTypeTable>(state, "DownloadType").EnumConstants<DownloadType>();
    Class<DownloadStatusTable>(state, "DownloadStatus").EnumConstants<DownloadStatus>();
}

// Scripts add their downloads with AddDownloadRequestTask and then call
// TryStartDownloadRequestTask, which moves the status to Start; Update leaves the queue alone
// while it is Ready or Finish. The quoted names are what scripts call, so renaming a C++ method
// does not change them, and changing a string here breaks the scripts that use it.
void BindManager(velde::lua::State& state) {
    using M = HttpRequestManager;
    // The names in braces follow the parameter order of the C++ method. The two counts at the end
    // are cast from unsigned sizes to signed integers; runningTaskCount includes tasks that wait
    // for a retry, because these keep their place in the running list.
    Class<M>(state, "HttpRequestManager")
        .Base<velde::Behaviour>()
        .Constant("KBVALE", M::KBVALE)
        .Constant("MAXMBVALE", M::MAXMBVALE)
        .Method("AddDownloadRequestTask", &M::AddDownloadRequestTask,
                {"downloadURL", "localFilePath", "hash", "fileSize", "downloadType"})
        .Method("TryStartDownloadRequestTask", &M::TryStartDownloadRequestTask)
        .Method("GetAutoTaskId", &M::GetAutoTaskId)
        .Method("UpdateTask", &M::UpdateTask)
        .Method("StopAllTask", &M::StopAllTask)
        .Method("ClearAllTask", &M::ClearAllTask)
        .Method("ResetAllData", &M::ResetAllData)
        .Method("SetShowProgress", &M::SetShowProgress, {"show"})
        .Method("SetMaxReDownloadCount", &M::SetMaxReDownloadCount, {"count"})
        .Method("SetMaxTaskRun", &M::SetMaxTaskRun, {"count"})
        .Method("SetSpeedCalculateInterval", &M::SetSpeedCalculateInterval, {"seconds"})
        .Method("SetTotalTaskCount", &M::SetTotalTaskCount, {"count"})
        .Method("SetBufferSize", &M::SetBufferSize, {"size"})
        .Method("GenerateGetRequest", &M::GenerateGetRequest, {"url"})
        .Method("LoadRawTextAysnc", &M::LoadRawTextAysnc, {"filePath"})
        .Method("GetTextListFromBundle", &M::GetTextListFromBundle, {"bundlePath", "mainBundleArray"})
        .Method("OnHttpRequestComplete", &M::OnHttpRequestComplete, {"url", "code", "text"})
        .Method("OnDownloadAllFinish", &M::OnDownloadAllFinish)
        .Method("OnDownloadFinish", &M::OnDownloadFinish, {"remoteURL", "filePath"})
        .Method("OnDownloadDefaultFinish", &M::OnDownloadDefaultFinish, {"remoteURL", "text"})
        .Method("OnDownloadError", &M::OnDownloadError, {"remoteURL", "filePath"})
        .Method("OnDownloadInterrupt", &M::OnDownloadInterrupt, {"remoteURL", "filePath"})
        .Method("OnDownloadProgressChange", &M::OnDownloadProgressChange, {"progress"})
        .Method("OnDownloadSpeedChange", &M::OnDownloadSpeedChange, {"speed"})
        .Method("OnReadLocalRawText", &M::OnReadLocalRawText, {"filePath", "rawText"})
        .Property("downloadStatus", &M::downloadStatus)
        .Property("progress", &M::progress)
        .Property("totalTaskCount", &M::totalTaskCount)
        .Property("finishTaskCount", &M::finishTaskCount)
        .Property("downloadSpeedKB", &M::downloadSpeedKB)
        .Property("maxTaskRun", &M::maxTaskRun)
        .Property("queuedTaskCount", [](const M& m) { return static_cast<int64_t>(m.queuedTaskCount()); })
        .Property("runningTaskCount", [](const M& m) { return static_cast<int64_t>(m.taskRunningList().size()); });
}

// Scripts can drive an HttpRequest themselves, with Open and then Send, or let
// NetworkManager.OpenHttpRequest do both. Either way the callbacks run when the request is done,
// which can be after the script's call has returned, so the script functions have to be kept until
// then.
void BindRequest(velde::lua::State& state) {
    Class<HttpRequest>(state, "HttpRequest")
        .Base<velde::Behaviour>()
        .Method("Open",
                [](HttpRequest& r, const std::string& method, const std::string& addr,
                   velde::lua::FunctionRef finishCB, velde::lua::FunctionRef errorCB) {
                    // Open only stores the address and the callbacks, replacing earlier ones;
                    // nothing goes out before Send. The finish callback takes the answer's text,
                    // the error callback no argument.
                    r.Open(method, addr, KeepFunction<std::string>(std::move(finishCB), "HttpRequest finishCB"),
                           KeepFunction<>(std::move(errorCB), "HttpRequest errorCB"));
                },
                {"method", "addr", "finishCB", "errorCB"})
        .Method("Send", &HttpRequest::Send)
        .Property("requestAddr", &HttpRequest::requestAddr);

    // The one-shot requests the network manager opens for the scripts.
    using M = NetworkManager;
    // The HttpRequest this returns is destroyed with its scene object once its answer has been
    // handled, so a script should not hold on to it.
    Class<M>(state, "NetworkManager")
        .Method("OpenHttpRequest",
                [](M& m, const std::string& method, const std::string& url, velde::lua::FunctionRef callBack,
                   velde::lua::FunctionRef errorCallBack) {
                    auto finish = KeepFunction<std::string>(std::move(callBack), "HttpRequest callBack");
                    auto error = KeepFunction<>(std::move(errorCallBack), "HttpRequest errorCallBack");
                    // A kept function that tests false becomes an empty std::function.
                    // HttpRequest::Request checks for that before calling, so a callback the
                    // script left out is skipped.
                    return m.OpenHttpRequest(
                        method, url, finish ? HttpRequest::FinishCallback(finish) : HttpRequest::FinishCallback{},
                        error ? HttpRequest::ErrorCallback(error) : HttpRequest::ErrorCallback{});
                },
                {"method", "URL", "callBack", "errorCallBack"});
}

}  // namespace

void RegisterHttpBindings(velde::lua::State& state) {
    BindKinds(state);
    BindManager(state);
    BindRequest(state);
}

}  // namespace Framework
