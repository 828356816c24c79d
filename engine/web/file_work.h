#pragma once
// The file workers of the web module (side files of resumable downloads): a small pool whose
// completions the web request queue runs at the start of each poll.

#include <cstddef>

namespace velde::web_detail {

void RunFileWorkCompletions();
// Jobs submitted and whose completions did not run yet.
size_t PendingFileWork();

}  // namespace velde::web_detail
