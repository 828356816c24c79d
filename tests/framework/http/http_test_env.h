#pragma once
// Shared pieces of the HTTP tests: source files served by a real nginx, an engine on a manual
// clock, and frame loops that wait for real I/O with a generous deadline.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/core/engine.h"
#include "engine/core/time.h"
#include "tests/support/nginx_server.h"
#include "tests/support/temp_dir.h"

namespace velde::test {

// Deterministic bytes, different at every offset within a period far above the test sizes.
inline std::string Pattern(size_t size, unsigned seed = 1) {
    std::string s(size, '\0');
    uint32_t x = 2463534242u ^ seed;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s[i] = static_cast<char>(x);
    }
    return s;
}

// nginx over a directory of source files, shared by a test suite. "/norange/" serves the same
// files while ignoring range headers; "/chunked/" serves them whole, chunked, without a length
// (a body filter that replaces nothing drops the length and the range support).
class HttpServerEnv {
public:
    HttpServerEnv() {
        velde::test::NginxServer::Options options;
        options.serverConfig = "location /norange/ { alias " + files.str() + "/; max_ranges 0; }\n" +
                               "    location /chunked/ { alias " + files.str() +
                               "/; sub_filter_types *; sub_filter \"velde-no-such-text\" \"\"; }";
        nginx = std::make_unique<NginxServer>(files.path(), options);
    }
    std::string Add(const std::string& name, const std::string& content) {
        files.Write(name, content);
        return nginx->Url(name);
    }
    TempDir files;
    std::unique_ptr<NginxServer> nginx;
};

class EngineTest : public ::testing::Test {
protected:
    EngineTest() {
        auto clock = std::make_unique<ManualClock>();
        clock_ = clock.get();
        engine_ = std::make_unique<Engine>(std::move(clock));
    }

    // Runs frames (game time standing still) until the condition holds; false after the deadline.
    bool RunUntil(const std::function<bool()>& done, std::chrono::seconds deadline = std::chrono::seconds(60)) {
        auto end = std::chrono::steady_clock::now() + deadline;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            engine_->RunFrame();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }
    // Moves game time on in frames of at most 0.1 s (a frame's game time is capped).
    void Advance(double seconds) {
        int64_t left = static_cast<int64_t>(seconds * 1e9 + 0.5);
        while (left > 0) {
            int64_t step = std::min<int64_t>(left, 100'000'000);
            clock_->Advance(static_cast<double>(step) * 1e-9);
            engine_->RunFrame();
            left -= step;
        }
    }

    ManualClock* clock_;
    std::unique_ptr<Engine> engine_;
};

}  // namespace velde::test
