// The one field rule of the records: the update refuses a record whose value it cannot use and
// names the key; the app record keeps the default with a warning naming the key.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "engine/core/log.h"
#include "framework/base/app_info.h"
#include "framework/hotupdate/hot_update_config.h"
#include "framework/hotupdate/version_config.h"

namespace Framework::HotUpdate {
namespace {

// A null value counts as absent and gives the default of 30, while a wrong type, a fraction or a
// number out of range is refused. -2147483649 is one below the smallest 32-bit integer. The 0 in
// the refused rows is never compared.
TEST(RecordFieldsTest, TheUpdateRefusesValuesItCannotUseAndNamesTheKey) {
    struct Case {
        const char* json;
        const char* error;  // "" when the record is usable
        int32_t expireDay;
    } cases[] = {
        {R"({"ExpireDay": 12})", "", 12},
        {R"({"ExpireDay": null, "CenterUrl": null})", "", 30},
        {R"({})", "", 30},
        {R"({"ExpireDay": 3.7})", "\"ExpireDay\" must be a 32-bit integer", 0},
        {R"({"ExpireDay": 99999999999})", "\"ExpireDay\" must be a 32-bit integer", 0},
        {R"({"ExpireDay": -2147483649})", "\"ExpireDay\" must be a 32-bit integer", 0},
        {R"({"ExpireDay": "30"})", "\"ExpireDay\" must be a 32-bit integer", 0},
        {R"({"CheckUpdate": 1})", "\"CheckUpdate\" must be a boolean", 0},
        {R"({"CenterUrl": 5})", "\"CenterUrl\" must be a string", 0},
        {R"([1])", "update configuration must be a JSON object", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // Parsed outside the try block: every row is valid JSON, so the error caught below comes
        // from the field rule and not from the syntax.
        auto json = nlohmann::ordered_json::parse(c.json);
        if (*c.error == '\0') {
            EXPECT_EQ(HotUpdateConfig::FromJson(json).ExpireDay, c.expireDay);
            continue;
        }
        try {
            HotUpdateConfig::FromJson(json);
            // Reached when FromJson did not throw; it records the failure and lets the remaining
            // rows run.
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            // Compares the whole message, so the key and the expected type must both be right.
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
    // A single object where a list of items is expected is refused, not treated as a list of one.
    EXPECT_THROW(VersionConfig::Parse(R"({"temporaryFixItems": {"url": "x"}})"), std::runtime_error);
    // The version has no default: null leaves it empty instead of failing.
    EXPECT_EQ(VersionConfig::Parse(R"({"version": null})").version, std::nullopt);
}

// The opposite policy to the update records: an unusable field costs its own value alone, and
// channel_name in the same record is still read.
TEST(RecordFieldsTest, TheAppRecordKeepsDefaultsWithAWarning) {
    velde::LogCapture log;
    auto info = nlohmann::json::parse(R"({"app_version": 2, "sub_channel_id": 99999999999, "channel_name": "c"})")
                    .get<AppInfo>();
    EXPECT_EQ(info.app_version, "");
    // The default, and not 1215752191, which is what cutting 99999999999 down to 32 bits would
    // give.
    EXPECT_EQ(info.sub_channel_id, 0);
    EXPECT_EQ(info.channel_name, "c");
    EXPECT_TRUE(log.Contains(velde::LogLevel::Warning,
                             "app_info.json: \"app_version\" must be a string; the default is kept"));
    EXPECT_TRUE(log.Contains(velde::LogLevel::Warning,
                             "app_info.json: \"sub_channel_id\" must be a 32-bit integer; the default is kept"));
    // A usable number is taken over, so the 0 above is due to the range check and not to a field
    // that is never read.
    EXPECT_EQ(nlohmann::json::parse(R"({"sub_channel_id": 7})").get<AppInfo>().sub_channel_id, 7);
}

}  // namespace
}  // namespace Framework::HotUpdate
