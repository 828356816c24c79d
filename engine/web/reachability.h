#pragma once
// Network reachability: whether the device has a network other than loopback, and of which kind.
//
// The host's settings may pin the answer with "device.reachability" = "none", "carrier" or "lan"
// (a headless host or a test standing in for a phone); otherwise the interfaces are inspected:
// an interface that is up, not loopback and has an address counts; mobile-data interface names
// (wwan, rmnet, ppp, ccmni) count as carrier data, the rest as local area network.

#include <optional>
#include <string_view>

namespace velde {

enum class NetworkReachability {
    NotReachable = 0,
    ReachableViaCarrierDataNetwork = 1,
    ReachableViaLocalAreaNetwork = 2,
};

class Network {
public:
    static NetworkReachability reachability();
    // Replaces the settings and the interface check until reset with std::nullopt.
    static void SetReachabilityOverride(std::optional<NetworkReachability> value);
    // "none" / "carrier" / "lan" (also the enum's numbers "0" / "1" / "2"); nullopt otherwise.
    static std::optional<NetworkReachability> ParseReachability(std::string_view text);
};

}  // namespace velde
