/*
 * Lets tests check the order of lifecycle calls by comparing lists of strings. Each hook passes
 * its name to Note, which puts the recorder's id in front and appends the line to a Journal owned
 * by the test. Recorders that share a journal therefore show their calls interleaved in the order
 * they happened. The journal must outlive its recorders, because hooks may still run while the
 * engine shuts down.
 */
#pragma once
// A behaviour that writes every hook call into a shared journal ("id.Hook"), with
// optional actions to run inside FixedUpdate and Update.

#include "engine/core/behaviour.h"

#include <functional>
#include <string>
#include <vector>

namespace velde::test {

struct Journal {
    std::vector<std::string> lines;
    void Add(std::string line) { lines.push_back(std::move(line)); }
    // Lines added since the last Take.
    std::vector<std::string> Take() { return std::exchange(lines, {}); }
};

class Recorder : public Behaviour {
public:
    Recorder(Journal& journal, std::string id) : journal_(&journal), id_(std::move(id)) {}

    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void FixedUpdate() override {
        Note("FixedUpdate");
        // Runs after the note, so whatever the action writes to the journal follows this hook's
        // own line.
        if (onFixedUpdate) onFixedUpdate(*this);
    }
    void Update() override {
        Note("Update");
        if (onUpdate) onUpdate(*this);
    }
    void LateUpdate() override { Note("LateUpdate"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
    void OnApplicationFocus(bool focused) override { Note(focused ? "Focus(true)" : "Focus(false)"); }
    void OnApplicationPause(bool paused) override { Note(paused ? "Pause(true)" : "Pause(false)"); }
    void OnApplicationQuit() override { Note("Quit"); }

    std::function<void(Recorder&)> onUpdate;
    std::function<void(Recorder&)> onFixedUpdate;
    const std::string& id() const { return id_; }
    Journal& journal() { return *journal_; }

private:
    void Note(const char* hook) { journal_->Add(id_ + "." + hook); }
    // A pointer is copied along with the recorder, so an instantiated copy writes to the same
    // journal under the same id.
    Journal* journal_;
    std::string id_;
};

}  // namespace velde::test
