/*
 * Replays a JSON list of messages to scene objects at set frames. Begin checks each entry and
 * sorts the messages into byFrame_, so nothing is sent from a file with a bad entry. BeforeFrame
 * then looks up its frame, finds each target by name and sends the text as the message's string
 * argument.
 */
#include "engine/host/messages.h"

#include "engine/host/timeline_file.h"

#include "engine/core/log.h"
#include "engine/core/message.h"
#include "engine/core/scene_object.h"

#include <nlohmann/json.hpp>

#include <map>
#include <vector>

namespace velde {

namespace {

struct Message {
    std::string object, message, value;
};

class MessageObserver : public FrameObserver {
public:
    explicit MessageObserver(std::string path) : path_(std::move(path)) {}

    bool Begin(Engine&, const HostOptions&) override {
        const std::optional<nlohmann::json> read = ReadTimelineFile(path_, "--messages");
        if (!read) return false;
        const nlohmann::json& list = *read;
        for (size_t i = 0; i < list.size(); ++i) {
            const nlohmann::json& e = list[i];
            // is_object has to come first, because value() throws on anything but an object. A
            // missing text falls back to null, which is not a string, so it fails the same check
            // as a wrong type.
            const bool ok = e.is_object() && e.contains("frame") && e["frame"].is_number_integer() &&
                            e["frame"].get<int64_t>() >= 1 && e.value("object", nlohmann::json()).is_string() &&
                            e.value("message", nlohmann::json()).is_string() &&
                            e.value("value", nlohmann::json()).is_string();
            if (!ok) {
                Log::Error("--messages: entry {0} of {1} needs a frame from 1 and the texts object, message and value",
                           i, path_);
                return false;
            }
            // Several entries may share a frame; appending keeps them in file order.
            byFrame_[e["frame"].get<int64_t>()].push_back(
                {e["object"].get<std::string>(), e["message"].get<std::string>(), e["value"].get<std::string>()});
        }
        return true;
    }

    void BeforeFrame(Engine&, int frame) override {
        auto it = byFrame_.find(frame);
        if (it == byFrame_.end()) return;
        for (const Message& m : it->second) {
            // Looked up for each message just before it is sent, as an earlier message of the same
            // frame may have changed the scene.
            SceneObject* target = SceneObject::Find(m.object);
            if (!target) {
                Log::Warning("--messages: no object {0} for {1} in frame {2}", m.object, m.message, frame);
                // Only this message is dropped; the frame's later ones are still sent.
                continue;
            }
            MessageArgs args;
            args.stringValue = m.value;
            SendMessage(target, m.message, args);
        }
    }

private:
    std::string path_;
    std::map<int64_t, std::vector<Message>> byFrame_;
};

}  // namespace

std::shared_ptr<FrameObserver> MakeMessageObserver(const std::string& path) {
    return std::make_shared<MessageObserver>(path);
}

}  // namespace velde
