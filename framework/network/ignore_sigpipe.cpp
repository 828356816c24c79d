/*
 * Switches SIGPIPE from its default action to ignored, at most once per process; the current
 * action is read first, and a failed query or any other setting leaves it unchanged.
 */
#include "framework/network/ignore_sigpipe.h"

#include <signal.h>

#include <mutex>

namespace Framework {

void IgnoreSigpipe() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        if (sigaction(SIGPIPE, nullptr, &current) != 0) return;
        // Ignored already, or a handler of the host's own.
        if ((current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL) return;
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, nullptr);
    });
}

}  // namespace Framework
