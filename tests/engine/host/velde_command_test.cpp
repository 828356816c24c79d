// The velde executable's command line: help, and refusals of a wrong set-up.

#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

using ::testing::HasSubstr;

struct Outcome {
    int code = -1;
    std::string output;  // stdout and stderr
};

Outcome RunVelde(const std::string& args) {
    Outcome out;
    const std::string command = std::string("'") + VELDE_EXECUTABLE + "' " + args + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.output.append(buffer, n);
    const int status = ::pclose(pipe);
    out.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

TEST(VeldeCommandTest, RunHelpListsEveryHostOption) {
    Outcome help = RunVelde("run --help");
    EXPECT_EQ(help.code, 0);
    for (const char* option :
         {"--packaged", "--persistent", "--settings", "--frames", "--fps", "--screen", "--device-model"})
        EXPECT_THAT(help.output, HasSubstr(option));
    Outcome top = RunVelde("--help");
    EXPECT_EQ(top.code, 0);
    EXPECT_THAT(top.output, HasSubstr("run"));
    EXPECT_NE(RunVelde("").code, 0) << "a subcommand is required";
}

TEST(VeldeCommandTest, AWrongSetUpExitsNonZeroWithAMessage) {
    velde::test::TempDir dir;
    dir.Write("bad.json", "{");
    const std::string d = dir.str();
    struct Case {
        std::string args;
        std::string message;
    };
    const Case cases[] = {
        {"run --packaged '" + d + "/missing' --frames 1",
         "The packaged assets directory '" + d + "/missing' does not exist"},
        {"run --persistent '" + d + "/missing' --frames 1",
         "The persistent data directory '" + d + "/missing' does not exist"},
        {"run --settings '" + d + "/bad.json' --frames 1",
         "The settings file '" + d + "/bad.json' cannot be used"},
        {"run --screen 1080 --frames 1", "--screen wants WIDTHxHEIGHT (like 1080x1920), not '1080'"},
        {"run --frames many", "--frames"},
        {"run --no-such-option", "--no-such-option"},
    };
    for (const Case& c : cases) {
        Outcome o = RunVelde(c.args);
        EXPECT_NE(o.code, 0) << c.args;
        EXPECT_THAT(o.output, HasSubstr(c.message)) << c.args;
    }
}

}  // namespace
