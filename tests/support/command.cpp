/*
 * Builds one shell line, reads its output to the end through popen and turns the pclose status
 * into an exit code.
 */
#include "tests/support/command.h"

#include <sys/wait.h>

#include <cstdio>

namespace velde::test {

CommandOutcome RunCommand(const std::string& executable, const std::string& args, int timeoutSeconds,
                          const std::string& cwd) {
    CommandOutcome out;
    // args stays unquoted so the shell splits it. With -k 5, KILL follows if the command outlives
    // the first signal by 5 s.
    const std::string command = (cwd.empty() ? "" : "cd '" + cwd + "' && ") + "timeout -k 5 " +
                                std::to_string(timeoutSeconds) + " '" + executable + "' " + args + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.output.append(buffer, n);
    const int status = ::pclose(pipe);
    out.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

}  // namespace velde::test
