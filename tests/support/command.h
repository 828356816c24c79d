#pragma once
// Runs a command line of a test (the velde executable, mostly) through the shell, its output
// and errors read together. Bounded by timeout(1): a run that hangs ends with 124 instead of
// stopping the test suite.

#include <string>

namespace velde::test {

struct CommandOutcome {
    int code = -1;       // the exit code; -1 when the command did not exit by itself
    std::string output;  // stdout and stderr
};

// Runs `executable args`, in cwd when one is given.
CommandOutcome RunCommand(const std::string& executable, const std::string& args, int timeoutSeconds = 60,
                          const std::string& cwd = {});

}  // namespace velde::test
