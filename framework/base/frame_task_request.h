#pragma once
// Base of every waitable request of the framework. A frame task that co_awaits a request
// resumes on the first frame on which it is done.

#include "engine/core/async_operation.h"

namespace Framework {

class FrameTaskRequest : public velde::CustomWait {
public:
    bool isDone() const { return _isDone; }
    void SetIsDone(bool done) { _isDone = done; }
    bool keepWaiting() const override { return !_isDone; }

private:
    bool _isDone = false;
};

}  // namespace Framework
