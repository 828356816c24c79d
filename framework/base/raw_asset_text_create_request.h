#pragma once
// Reads one text file of the packaged assets directory (never the local copy) through a web
// request, on a frame task of the behaviour that asked: the resource manager, or the boot
// object before any manager exists. On failure the text stays empty after a warning.

#include "framework/base/frame_task_request.h"

#include <memory>
#include <string>

namespace velde {
class Behaviour;
}

namespace Framework {

class RawAssetTextCreateRequest : public FrameTaskRequest {
public:
    // Starts the read on runner; the request is done on a later frame.
    static std::shared_ptr<RawAssetTextCreateRequest> Create(velde::Behaviour* runner, const std::string& fileName);

    const std::string& outputText() const { return _outputText; }
    const std::string& fileName() const { return _fileName; }

    explicit RawAssetTextCreateRequest(std::string fileName) : _fileName(std::move(fileName)) {}

private:
    std::string _fileName;
    std::string _outputText;
};

// "file://" URL of a local path, reserved characters escaped.
std::string FileUrlOfPath(const std::string& path);

}  // namespace Framework
