#pragma once
// Writing to a socket whose peer has closed raises SIGPIPE, which ends the process unless it
// is ignored; libevent writes with plain writev. The first socket or listener this process
// makes calls IgnoreSigpipe(), so a closing peer shows up as the write error (EPIPE) that the
// connection's error and end-of-stream paths report. A handler the host installed itself is
// left in place.

namespace Framework {

void IgnoreSigpipe();

}  // namespace Framework
