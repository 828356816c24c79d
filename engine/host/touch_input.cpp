/*
 * Replays the short timeline form, in which an entry states only what changes. Begin checks the
 * list, reading the file first if it was not handed one, and groups the entries by frame in
 * byFrame_. BeforeFrame starts from the touches the device holds, lets the frame's entries replace
 * them and works out phases and movement by comparing old and new positions. The device itself is
 * thus the memory between frames.
 */
#include "engine/host/touch_input.h"

#include "engine/host/timeline_file.h"

#include "engine/core/log.h"
#include "engine/device/device.h"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <vector>

namespace velde {

namespace {

// Unset and empty differ: without "touches" the fingers stay as they are, while an empty list
// lifts them all.
struct InputEntry {
    std::optional<std::vector<glm::vec2>> touches;
    std::optional<glm::vec2> mouse;
    std::optional<bool> button;
};

bool ReadPoint(const nlohmann::json& j, glm::vec2& out) {
    if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) return false;
    out = {j[0].get<float>(), j[1].get<float>()};
    return true;
}

class TouchInputObserver : public FrameObserver {
public:
    TouchInputObserver(std::string path, std::optional<nlohmann::json> list)
        : path_(std::move(path)), list_(std::move(list)) {}

    bool wantsSteppedClock() const override { return true; }

    bool Begin(Engine&, const HostOptions&) override {
        // The list read already by whoever made this observer, else the file's.
        if (!list_) list_ = ReadTimelineFile(path_, "--input");
        if (!list_) return false;
        const nlohmann::json& list = *list_;
        for (size_t i = 0; i < list.size(); ++i) {
            const nlohmann::json& e = list[i];
            InputEntry entry;
            // From here on ok guards each step: after the first failure the later parts are
            // skipped, and the single error below covers every kind of bad entry.
            bool ok = e.is_object() && e.contains("frame") && e["frame"].is_number_integer() && e["frame"].get<int64_t>() >= 1;
            if (ok && e.contains("touches")) {
                ok = e["touches"].is_array();
                std::vector<glm::vec2> points;
                for (size_t k = 0; ok && k < e["touches"].size(); ++k) {
                    glm::vec2 p;
                    ok = ReadPoint(e["touches"][k], p);
                    points.push_back(p);
                }
                entry.touches = std::move(points);
            }
            if (ok && e.contains("mouse")) {
                glm::vec2 p;
                ok = ReadPoint(e["mouse"], p);
                entry.mouse = p;
            }
            if (ok && e.contains("button")) {
                ok = e["button"].is_boolean();
                if (ok) entry.button = e["button"].get<bool>();
            }
            if (!ok) {
                Log::Error("--input: entry {0} of {1} needs a frame from 1, and touches as [[x, y], ...], mouse as [x, y] "
                           "and button as true or false",
                           i, path_);
                return false;
            }
            // Entries that share a frame are kept in file order and applied one after the other.
            byFrame_[e["frame"].get<int64_t>()].push_back(std::move(entry));
        }
        return true;
    }

    void BeforeFrame(Engine&, int frame) override {
        auto it = byFrame_.find(frame);
        // Touches that began or moved last frame stand still this one unless told otherwise.
        std::vector<Touch> touches = Device::touches();
        for (Touch& t : touches) {
            t.phase = TouchPhase::Stationary;
            t.deltaPosition = glm::vec2(0.0f);
        }
        if (it != byFrame_.end()) {
            for (const InputEntry& e : it->second) {
                if (e.mouse) Device::SetMousePosition(*e.mouse);
                if (e.button) Device::SetMouseButton(0, *e.button);
                // The touches stay those of the step before, held still by the loop above.
                if (!e.touches) continue;
                std::vector<Touch> next;
                // The place in the list is the finger id, so point k is compared with old touch k.
                // Going from [[120, 80]] to [[140, 60]] makes finger 0 Moved by (20, -20). If the
                // first of two points is left out, the second becomes finger 0 and finger 1 is
                // gone.
                for (size_t k = 0; k < e.touches->size(); ++k) {
                    Touch t;
                    t.fingerId = static_cast<int>(k);
                    t.position = (*e.touches)[k];
                    if (k < touches.size()) {
                        t.deltaPosition = t.position - touches[k].position;
                        t.phase = t.deltaPosition == glm::vec2(0.0f) ? TouchPhase::Stationary : TouchPhase::Moved;
                    } else {
                        t.phase = TouchPhase::Began;
                    }
                    next.push_back(t);
                }
                // A second entry for this frame compares with this result, not with the touches of
                // the last frame.
                touches = std::move(next);
            }
        }
        // Set in frames without an entry too; otherwise a touch would keep last frame's Began or
        // Moved phase and its movement.
        Device::SetTouches(std::move(touches));
    }

private:
    std::string path_;
    std::optional<nlohmann::json> list_;
    std::map<int64_t, std::vector<InputEntry>> byFrame_;
};

}  // namespace

std::shared_ptr<FrameObserver> MakeTouchInputObserver(const std::string& path) {
    return std::make_shared<TouchInputObserver>(path, std::nullopt);
}

// The observer keeps its own copy of the list, so the caller's may go away after the call.
std::shared_ptr<FrameObserver> MakeTouchInputObserver(const std::string& path, const nlohmann::json& list) {
    return std::make_shared<TouchInputObserver>(path, list);
}

}  // namespace velde
