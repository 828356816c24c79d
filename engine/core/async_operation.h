#pragma once
// Waitable operations: AsyncOperation (scene loads and other engine work done over
// frames) and CustomWait (a condition polled once per frame). Frame tasks co_await both.

#include <functional>
#include <vector>

namespace velde {

// A frame task waiting on a CustomWait resumes on the first frame keepWaiting() is false.
class CustomWait {
public:
    virtual ~CustomWait() = default;
    virtual bool keepWaiting() const = 0;
};

class AsyncOperation {
public:
    using CompletedListener = std::function<void(AsyncOperation&)>;

    virtual ~AsyncOperation() = default;

    bool isDone() const { return done_; }
    // 0..1; a scene load held back by allowSceneActivation stops at 0.9.
    float progress() const { return progress_; }

    // A scene load completes only while this is true.
    bool allowSceneActivation = true;
    // Higher values are served first where operations queue.
    int priority = 0;

    // Called once on completion, on the main thread; at once when already done.
    void AddCompletedListener(CompletedListener listener);

    // Producer side.
    void SetProgress(float progress) { progress_ = progress; }
    void Complete();

private:
    bool done_ = false;
    float progress_ = 0.0f;
    std::vector<CompletedListener> listeners_;
};

}  // namespace velde
