#pragma once
// A content project in a temporary folder, packed by the real tool, and readers of its output.

#include "engine/content/asset.h"
#include "engine/content/bundle.h"
#include "engine/core/log.h"
#include "tests/support/temp_dir.h"
#include "tools/pack/packer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace velde::pack::test {

using velde::test::ReadFile;
using velde::test::TempDir;

struct PackedProject {
    TempDir project;
    TempDir out;

    PackedProject() { Add("app_info.json", R"({"app_version": "1.0.0"})"); }

    void Add(const std::string& rel, const std::string& content) { project.Write(rel, content); }

    std::optional<PackSummary> Pack(bool offset = false) const {
        PackOptions options;
        options.project = project.path();
        options.out = out.path();
        options.offset = offset;
        return PackProject(options);
    }

    // A configuration record read back from the configuration bundle.
    nlohmann::ordered_json Config(const std::string& dirName) const {
        auto cfg = Bundle::LoadFromFile((out / "assets/cfg_bundle_ab.cfg").string());
        EXPECT_TRUE(cfg);
        if (!cfg) return {};
        auto* text = cfg->LoadAsset<TextAsset>(dirName + "_cfg.json");
        EXPECT_TRUE(text);
        if (!text) return {};
        auto record = nlohmann::ordered_json::parse(text->text());
        // Laid out as the JSON writer lays it out with a one-space indent, byte for byte.
        EXPECT_EQ(text->text(), record.dump(1)) << dirName;
        return record;
    }

    // The "abs" name of the bundle that holds an asset.
    std::string BundleOf(const nlohmann::ordered_json& config, const std::string& assetKey) const {
        auto it = config["paths"].find(assetKey);
        if (it == config["paths"].end()) return "<not packed>";
        return config["abs"][it->get<size_t>()].get<std::string>();
    }

    // The dependency names of a bundle, in the record's order.
    std::vector<std::string> DependenciesOf(const nlohmann::ordered_json& config, const std::string& bundle) const {
        std::vector<std::string> names;
        const auto& abs = config["abs"];
        for (size_t i = 0; i < abs.size(); ++i) {
            if (abs[i] != bundle) continue;
            for (const auto& d : config["infos"][std::to_string(i)]["allDependencies"])
                names.push_back(abs[d.get<size_t>()].get<std::string>());
        }
        return names;
    }
};

inline std::string Ref(const std::string& path) { return R"({"$asset": ")" + path + R"("})"; }

}  // namespace velde::pack::test
