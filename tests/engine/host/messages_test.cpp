// Messages from outside the game replayed from a file: each reaches the named object's
// behaviours before its frame, in file order; a bad file fails the run before it starts.
#include "engine/host/host.h"
#include "engine/host/messages.h"

#include "engine/core/message.h"
#include "engine/core/scene_object.h"
#include "engine/core/settings.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace velde {
namespace {

struct Listener : Behaviour {
    std::vector<std::string>* heard = nullptr;
    int frames = 0;
    void Update() override { ++frames; }
    // frames counts the updates already done, so a message delivered before frame 3 is noted with
    // "2:".
    void OnNote(const std::string& text) { heard->push_back(std::to_string(frames) + ":" + text); }
    const MessageHandlers* messageHandlers() const override {
        // Static, so the table is built once and the returned pointer stays valid for every
        // Listener. The key is the name that the file's "message" field must give.
        static const MessageHandlers handlers({{"OnNote", &Listener::OnNote}});
        return &handlers;
    }
};

class MessagesTest : public ::testing::Test {
protected:
    MessagesTest() {
        Settings::Current().Clear();
        options_.fps = 0;
        options_.frames = 4;
    }
    std::string File(const std::string& text) {
        const std::string path = (dir_ / "messages.json").string();
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the path is used.
        std::ofstream(path) << text;
        return path;
    }
    int Run(const std::string& text) {
        options_.observers = {MakeMessageObserver(File(text))};
        return RunHost(options_, [this](Engine&) {
            // The name must equal the "object" field in the replayed file, or the message finds no
            // receiver.
            auto* listener = SceneObject::Create("SdkCallBack")->AddComponent<Listener>();
            listener->heard = &heard_;
        });
    }
    test::TempDir dir_;
    HostOptions options_;
    std::vector<std::string> heard_;
    LogCapture log_;
};

TEST_F(MessagesTest, EachMessageReachesItsObjectBeforeItsFrameUnchanged) {
    // The backslashes are part of the text, because it is placed inside a JSON string. Parsing
    // removes them, so the listener hears plain quotes.
    const std::string json = R"({\"code\": 0, \"text\": \"登录成功\"})";
    // Frame 3 is listed before frame 1, yet "first" is heard first: the frame number decides. A
    // message to a missing object is logged and does not fail the run.
    ASSERT_EQ(Run(R"([{"frame": 3, "object": "SdkCallBack", "message": "OnNote", "value": ")" + json + R"("},
                      {"frame": 1, "object": "SdkCallBack", "message": "OnNote", "value": "first"},
                      {"frame": 3, "object": "Nobody", "message": "OnNote", "value": "lost"}])"),
              0);
    EXPECT_EQ(heard_, (std::vector<std::string>{"0:first", R"(2:{"code": 0, "text": "登录成功"})"}));
    EXPECT_EQ(log_.Count("no object Nobody for OnNote in frame 3"), 1u);
}

TEST_F(MessagesTest, AnUnusableFileFailsTheRunBeforeItStarts) {
    // In turn: not an array, a frame below 1, an entry with no value, and text that is not JSON.
    for (const char* text : {"{}", "[{\"frame\": 0, \"object\": \"a\", \"message\": \"b\", \"value\": \"c\"}]",
                             "[{\"frame\": 2, \"object\": \"a\", \"message\": \"b\"}]", "not json"}) {
        EXPECT_EQ(Run(text), 1) << text;
        EXPECT_TRUE(heard_.empty());
    }
}

}  // namespace
}  // namespace velde
