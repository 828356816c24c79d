/*
 * Checks name lookups and reachability answers through their public calls. A lookup runs in the
 * background once started, so a test either polls it to completion or blocks in its wait call
 * before reading addresses and error. The reachability test walks down the sources of an answer:
 * an explicit override first, then the device.reachability setting. Both are process-wide state,
 * so the test clears each one when it is done with it.
 */
#include "engine/web/host_lookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/web/reachability.h"

namespace velde {
namespace {

// Polls every millisecond for at most 30 seconds. A timeout is recorded as a failure but the
// lookup is still returned, so the caller's checks run too.
std::shared_ptr<HostLookup> Finish(std::shared_ptr<HostLookup> lookup) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!lookup->isDone() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(lookup->isDone());
    return lookup;
}

bool Has(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

TEST(HostLookupTest, ResolvesNamesAndNumericAddresses) {
    auto numeric = Finish(HostLookup::Start("127.0.0.1"));
    EXPECT_EQ(numeric->addresses(), std::vector<std::string>{"127.0.0.1"});
    EXPECT_EQ(numeric->error(), "");

    auto local = Finish(HostLookup::Start("localhost"));
    // Either address family will do, because the host's configuration decides what localhost maps
    // to.
    EXPECT_TRUE(Has(local->addresses(), "127.0.0.1") || Has(local->addresses(), "::1"));
}

TEST(HostLookupTest, UnknownNameFinishesWithoutAddresses) {
    for (std::string name : {"no-such-host.invalid", ""}) {
        auto lookup = HostLookup::Start(name);
        lookup->Wait();
        EXPECT_TRUE(lookup->isDone());
        EXPECT_TRUE(lookup->addresses().empty()) << name;
        EXPECT_NE(lookup->error(), "") << name;
    }
}

TEST(ReachabilityTest, OverrideWinsAndTextParses) {
    Network::SetReachabilityOverride(NetworkReachability::NotReachable);
    EXPECT_EQ(Network::reachability(), NetworkReachability::NotReachable);
    Network::SetReachabilityOverride(NetworkReachability::ReachableViaCarrierDataNetwork);
    EXPECT_EQ(Network::reachability(), NetworkReachability::ReachableViaCarrierDataNetwork);
    // Clears the override; while one is set, the settings below would have no effect on the
    // answer.
    Network::SetReachabilityOverride(std::nullopt);

    // The host's settings pin the answer for a headless run; an unknown value is ignored.
    Settings::Current().Set("device.reachability", "none");
    EXPECT_EQ(Network::reachability(), NetworkReachability::NotReachable);
    Settings::Current().Set("device.reachability", "lan");
    EXPECT_EQ(Network::reachability(), NetworkReachability::ReachableViaLocalAreaNetwork);
    Settings::Current().Set("device.reachability", "wifi");
    {
        LogCapture log;
        // Called only for the warning it logs, so the returned value is dropped.
        Network::reachability();
        EXPECT_EQ(log.Count("device.reachability: unknown value \"wifi\""), 1u);
    }
    // Removes the setting so that later tests in this process don't inherit it.
    Settings::Current().Set("device.reachability", nullptr);

    EXPECT_EQ(Network::ParseReachability("none"), NetworkReachability::NotReachable);
    EXPECT_EQ(Network::ParseReachability("carrier"), NetworkReachability::ReachableViaCarrierDataNetwork);
    EXPECT_EQ(Network::ParseReachability("2"), NetworkReachability::ReachableViaLocalAreaNetwork);
    EXPECT_EQ(Network::ParseReachability("wifi"), std::nullopt);
}

}  // namespace
}  // namespace velde
