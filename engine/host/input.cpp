/*
 * Turns a JSON timeline into the device's touches, mouse state and typed text, one step per frame.
 * Begin parses and checks the whole file into by_frame_, so a bad entry stops the run early and
 * BeforeFrame only has to look up its frame and push the result to Device. If an entry is in the
 * short form, Begin builds the observer of touch_input.h over the same parsed list instead, and
 * BeforeFrame passes each call on to it. Finger positions carry over between frames in last_, so
 * BeforeFrame must run for each frame in order.
 */
#include "engine/host/input.h"

#include "engine/core/enum_description.h"
#include "engine/core/log.h"
#include "engine/device/device.h"
#include "engine/host/timeline_file.h"
#include "engine/host/touch_input.h"

#include <nlohmann/json.hpp>

#include <array>
#include <map>
#include <optional>
#include <vector>

namespace velde {

namespace {

// Buttons an entry does not list stay false, so "buttons" gives the full state: [true] holds
// button 0 and releases 1 and 2.
struct MouseState {
    glm::vec2 position{0.0f};
    std::array<bool, 3> buttons{false, false, false};
};

struct Entry {
    std::vector<Touch> touches;
    // Unset when the entry has no "mouse"; the device then keeps its mouse state.
    std::optional<MouseState> mouse;
    std::string text;
};

bool ReadPoint(const nlohmann::json& j, glm::vec2& out) {
    if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) return false;
    out = {j[0].get<float>(), j[1].get<float>()};
    return true;
}

// Empty when the entry is good, else what is wrong with it.
std::string ReadEntry(const nlohmann::json& e, int64_t& frame, Entry& out) {
    if (!e.is_object()) return "is not a JSON object";
    // The tests run from left to right: the const operator[] needs a key that exists, and get
    // needs the right type.
    if (!e.contains("frame") || !e["frame"].is_number_integer() || e["frame"].get<int64_t>() < 1)
        return "needs a whole frame number from 1";
    frame = e["frame"].get<int64_t>();
    if (auto it = e.find("touches"); it != e.end()) {
        if (!it->is_array()) return "has touches that are not a list";
        for (const auto& t : *it) {
            Touch touch;
            if (!t.is_object() || !t.contains("fingerId") || !t["fingerId"].is_number_integer())
                return "has a touch without a whole fingerId";
            touch.fingerId = t["fingerId"].get<int>();
            if (!t.contains("position") || !ReadPoint(t["position"], touch.position))
                return "has a touch without a position [x, y]";
            // A missing phase, one that is not text and an unknown name all leave this empty, so
            // one check below covers them.
            std::optional<TouchPhase> phase;
            if (t.contains("phase") && t["phase"].is_string()) phase = EnumFromName<TouchPhase>(t["phase"].get<std::string>());
            if (!phase) return "has a touch whose phase is not Began, Moved, Stationary, Ended or Canceled";
            touch.phase = *phase;
            // BeforeFrame keeps one position per finger id, so an id may stand only once in an
            // entry.
            for (const Touch& other : out.touches)
                if (other.fingerId == touch.fingerId) return "has two touches of one finger";
            out.touches.push_back(touch);
        }
    }
    if (auto it = e.find("mouse"); it != e.end()) {
        MouseState m;
        if (!it->is_object() || !it->contains("position") || !ReadPoint((*it)["position"], m.position))
            return "has a mouse without a position [x, y]";
        if (auto b = it->find("buttons"); b != it->end()) {
            if (!b->is_array() || b->size() > 3) return "has mouse buttons that are not a list of up to 3 true or false";
            for (size_t i = 0; i < b->size(); ++i) {
                if (!(*b)[i].is_boolean()) return "has mouse buttons that are not a list of up to 3 true or false";
                m.buttons[i] = (*b)[i].get<bool>();
            }
        }
        out.mouse = m;
    }
    if (auto it = e.find("text"); it != e.end()) {
        if (!it->is_string()) return "has a text that is not a string";
        out.text = it->get<std::string>();
    }
    return {};
}

// The short form of engine/host/touch_input.h: touches as [[x, y], ...], the mouse as [x, y],
// "button".
bool IsShortForm(const nlohmann::json& list) {
    // One short-form mark anywhere decides for the whole list, and the other entries are then read
    // by that form's rules. {"frame": 6, "touches": []} fits both forms and decides nothing.
    for (const auto& e : list) {
        if (!e.is_object()) continue;
        if (e.contains("button")) return true;
        if (auto m = e.find("mouse"); m != e.end() && m->is_array()) return true;
        if (auto t = e.find("touches"); t != e.end() && t->is_array())
            for (const auto& touch : *t)
                if (touch.is_array()) return true;
    }
    return false;
}

class InputObserver : public FrameObserver {
public:
    explicit InputObserver(std::string path) : path_(std::move(path)) {}

    bool wantsSteppedClock() const override { return true; }

    bool Begin(Engine& engine, const HostOptions& options) override {
        const std::optional<nlohmann::json> read = ReadTimelineFile(path_, "--input");
        if (!read) return false;
        const nlohmann::json& list = *read;
        if (IsShortForm(list)) {
            // The parsed list is handed over, so the file is not read a second time.
            short_form_ = MakeTouchInputObserver(path_, list);
            return short_form_->Begin(engine, options);
        }
        for (size_t i = 0; i < list.size(); ++i) {
            int64_t frame = 0;
            Entry entry;
            const std::string problem = ReadEntry(list[i], frame, entry);
            if (!problem.empty()) {
                Log::Error("--input: entry {0} of {1} {2}", i, path_, problem);
                return false;
            }
            // emplace leaves an existing key alone and reports false, so a repeated frame is an
            // error rather than a silent overwrite. Entries may stand in any order in the file.
            if (!by_frame_.emplace(frame, std::move(entry)).second) {
                Log::Error("--input: entry {0} of {1} repeats frame {2}", i, path_, frame);
                return false;
            }
        }
        return true;
    }

    void BeforeFrame(Engine& engine, int frame) override {
        if (short_form_) return short_form_->BeforeFrame(engine, frame);
        auto it = by_frame_.find(frame);
        // Starts empty, so a frame without an entry clears the device's touches.
        std::vector<Touch> touches;
        if (it != by_frame_.end()) {
            touches = it->second.touches;
            if (it->second.mouse) {
                const MouseState& m = *it->second.mouse;
                Device::SetMousePosition(m.position);
                for (int b = 0; b < 3; ++b) Device::SetMouseButton(b, m.buttons[size_t(b)]);
            }
            Device::AddInputString(it->second.text);
        }
        // Movement since the finger's last position.
        std::map<int, glm::vec2> now;
        // The file gives positions only; the movement is worked out here. Finger 0 at [540, 960]
        // in one frame and [550, 940] in the next gets (10, -20). A Began touch gets zero even if
        // the same id was down a frame ago.
        for (Touch& t : touches) {
            auto last = last_.find(t.fingerId);
            t.deltaPosition = last != last_.end() && t.phase != TouchPhase::Began ? t.position - last->second : glm::vec2(0.0f);
            // A lifted finger is not remembered, so its id starts without movement when it is used
            // again.
            if (t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled) now[t.fingerId] = t.position;
        }
        // Replaces the old positions rather than merging them: a finger left out for one frame is
        // forgotten, and its next movement is zero.
        last_ = std::move(now);
        Device::SetTouches(std::move(touches));
    }

private:
    std::string path_;
    std::map<int64_t, Entry> by_frame_;
    std::map<int, glm::vec2> last_;
    std::shared_ptr<FrameObserver> short_form_;
};

}  // namespace

std::shared_ptr<FrameObserver> MakeInputObserver(const std::string& path) { return std::make_shared<InputObserver>(path); }

}  // namespace velde
