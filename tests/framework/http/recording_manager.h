/*
 * Keeps raised events in memory, so a test can check their order, number and arguments.
 * RaiseScriptEvent appends to one list, and the lookups by name filter that list without consuming
 * it.
 */
#pragma once
// HttpRequestManager that records the script callbacks it raises, for tests without scripts.

#include <string>
#include <variant>
#include <vector>

#include "framework/http/http_request_manager.h"

namespace Framework::test {

struct ScriptEvent {
    std::string name;
    std::vector<HttpRequestManager::ScriptArg> args;

    // A missing argument or one of another type throws, so a wrong expectation fails the test
    // instead of reading a false value.
    std::string Str(size_t i) const { return std::get<std::string>(args.at(i)); }
    int64_t Int(size_t i) const { return std::get<int64_t>(args.at(i)); }
    double Num(size_t i) const { return std::get<double>(args.at(i)); }
};

class RecordingHttpRequestManager : public HttpRequestManager {
public:
    std::vector<ScriptEvent> events;
    std::function<void(const ScriptEvent&)> onEvent;

    std::vector<ScriptEvent> Named(const std::string& name) const {
        std::vector<ScriptEvent> out;
        for (const auto& e : events)
            if (e.name == name) out.push_back(e);
        return out;
    }
    size_t Count(const std::string& name) const { return Named(name).size(); }

protected:
    void RaiseScriptEvent(const std::string& name, std::vector<ScriptArg> args) override {
        events.push_back({name, std::move(args)});
        // Called after the event is stored, so a hook that counts events already sees this one.
        // The reference holds only until the list grows.
        if (onEvent) onEvent(events.back());
    }
};

}  // namespace Framework::test
