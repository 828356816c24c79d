/*
 * Tells which kind of network the device has, taking the first answer from the override, the
 * settings and the interface list in that order. Nothing is cached between calls, so a changed
 * setting or interface shows up in the next one.
 */
#include "engine/web/reachability.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <string>

#include "engine/core/log.h"
#include "engine/core/settings.h"

namespace velde {

namespace {

std::optional<NetworkReachability>& Override() {
    static std::optional<NetworkReachability> value;
    return value;
}

bool IsCarrierInterface(std::string_view name) {
    for (std::string_view prefix : {"wwan", "rmnet", "ppp", "ccmni"}) {
        if (name.starts_with(prefix)) return true;
    }
    return false;
}

// Local area network wins over carrier data whatever the list order. With rmnet0 before wlan0 the
// result goes from carrier to LAN; the other way round it stays LAN, because carrier only replaces
// NotReachable. A failed getifaddrs counts as no network.
NetworkReachability InspectInterfaces() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return NetworkReachability::NotReachable;
    NetworkReachability best = NetworkReachability::NotReachable;
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        // getifaddrs may list an interface without an address, so ifa_addr can be null.
        if (!it->ifa_addr || !it->ifa_name) continue;
        if ((it->ifa_flags & IFF_UP) == 0 || (it->ifa_flags & IFF_RUNNING) == 0) continue;
        if (it->ifa_flags & IFF_LOOPBACK) continue;
        int family = it->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        if (IsCarrierInterface(it->ifa_name)) {
            if (best == NetworkReachability::NotReachable) best = NetworkReachability::ReachableViaCarrierDataNetwork;
        } else {
            best = NetworkReachability::ReachableViaLocalAreaNetwork;
        }
    }
    freeifaddrs(list);
    return best;
}

std::optional<NetworkReachability> FromSettings() {
    std::string text = Settings::Current().Get<std::string>("device.reachability", "");
    if (text.empty()) return std::nullopt;
    auto parsed = Network::ParseReachability(text);
    // An unknown value is only logged; the empty result makes reachability() go on to the
    // interfaces.
    if (!parsed) Log::Warning("device.reachability: unknown value \"{}\" (none, carrier or lan)", text);
    return parsed;
}

}  // namespace

std::optional<NetworkReachability> Network::ParseReachability(std::string_view text) {
    if (text == "none" || text == "0") return NetworkReachability::NotReachable;
    if (text == "carrier" || text == "1") return NetworkReachability::ReachableViaCarrierDataNetwork;
    if (text == "lan" || text == "2") return NetworkReachability::ReachableViaLocalAreaNetwork;
    return std::nullopt;
}

NetworkReachability Network::reachability() {
    // Tests whether an override is set, not its value, so an override of NotReachable (0) still
    // counts.
    if (Override()) return *Override();
    if (auto configured = FromSettings()) return *configured;
    return InspectInterfaces();
}

void Network::SetReachabilityOverride(std::optional<NetworkReachability> value) { Override() = value; }

}  // namespace velde
