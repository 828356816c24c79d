#pragma once
// One queued HTTP download: builds and runs its web request and keeps its retry state. The HTTP
// request manager starts it, watches it each frame, retries it and finishes it; the task itself
// never calls scripts.
//
// Kinds: Default (text in memory), File (written to the target by the web request layer) and
// FileCustom (resumable through DownloadHandlerFileCustom). None, Buffer and Texture make no
// request; the manager ends them as interrupted.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/web/web_request.h"
#include "framework/http/download_handler_file_custom.h"
#include "framework/http/download_types.h"

namespace Framework {

class DownloadRequestTask {
public:
    // Status Ready with its request built (not sent). A FileCustom task whose temporary file
    // cannot be opened throws std::runtime_error.
    explicit DownloadRequestTask(DownloadTaskConfig config);
    ~DownloadRequestTask();
    DownloadRequestTask(const DownloadRequestTask&) = delete;
    DownloadRequestTask& operator=(const DownloadRequestTask&) = delete;

    void InitWebRequest();
    // Aborts and drops the request (and a FileCustom handler, closing its file).
    void StopRequest();
    // Ready, no retries used, no error text, no request.
    void ResetAll();
    void SendRequest();
    void StartReDownloadWait();
    // The retry after a wait: a new request (a FileCustom one resumes at the temporary file's
    // length) while retries are left, else Interrupt with the failed request left in place.
    void ReConnectDownload();
    // A fresh download from byte 0 with a fresh retry count (the finished file was wrong).
    void ReDownloadWithFileError();

    bool IsError() const;
    bool IsSuccess() const;
    bool IsWaiting() const { return _downloadStatus == DownloadStatus::Waiting; }
    bool IsWaitingFinish() const;
    bool IsStart() const { return _downloadStatus == DownloadStatus::Start; }
    bool IsReady() const { return _downloadStatus == DownloadStatus::Ready; }
    bool IsNetWorkInterrupt() const { return _downloadStatus == DownloadStatus::Interrupt; }

    velde::WebRequestResult GetResult() const;
    std::string GetErrorMessage() const;
    void AutoSetLastErrorMessge() { _lastErrorMessge = GetErrorMessage(); }
    std::string GetDownloadText() const;
    uint64_t GetDownloadedLength() const;
    int32_t GetProgress() const;
    // The MD5 of the file a successful FileCustom download installed, computed while its bytes
    // were written (a task with a hash to check); nullopt otherwise.
    std::optional<std::string> FinishedFileMd5() const;
    const std::string& GetLocalFilePath() const { return _taskConfig.localFilePath; }
    const std::string& GetDownloadURL() const { return _taskConfig.downloadURL; }
    const std::string& GetServerFileHash() const { return _taskConfig.serverFileHash; }
    DownloadType GetDownloadType() const { return _taskConfig.downloadType; }

    void Dispose() { StopRequest(); }

    // Reads for the manager and tests.
    DownloadStatus status() const { return _downloadStatus; }
    const DownloadTaskConfig& config() const { return _taskConfig; }
    int32_t reDownloadCount() const { return _reDownloadCount; }
    const std::string& lastErrorMessage() const { return _lastErrorMessge; }
    void SetLastErrorMessage(std::string text) { _lastErrorMessge = std::move(text); }
    velde::WebRequest* webRequest() const { return _webRequest.get(); }
    DownloadHandlerFileCustom* downloadHandler() const { return _downloadHandler.get(); }
    // True for the kinds that make a web request.
    static bool MakesRequest(DownloadType type);

private:
    // InitWebRequest on a retry path: a failure to open the temporary file ends the task as
    // interrupted instead of escaping into the frame loop.
    bool TryInitWebRequest();

    DownloadTaskConfig _taskConfig;
    std::unique_ptr<velde::WebRequest> _webRequest;
    std::shared_ptr<DownloadHandlerFileCustom> _downloadHandler;
    int32_t _reDownloadCount = 0;
    double _lastWaitTime = 0;
    bool _needDeleteTempFile = false;
    DownloadStatus _downloadStatus = DownloadStatus::Null;
    const std::string _tempExt = ".temp";
    std::string _lastErrorMessge;
};

}  // namespace Framework
