/*
 * Finishes an operation once and calls its listeners in the order they were added.
 */
#include "engine/core/async_operation.h"

namespace velde {

void AsyncOperation::AddCompletedListener(CompletedListener listener) {
    if (!listener) return;
    if (done_)
        listener(*this);
    else
        listeners_.push_back(std::move(listener));
}

void AsyncOperation::Complete() {
    if (done_) return;
    // Set before the calls, so a listener added by another runs at once.
    done_ = true;
    progress_ = 1.0f;
    auto listeners = std::move(listeners_);
    listeners_.clear();
    for (auto& l : listeners) l(*this);
}

}  // namespace velde
