/*
 * Builds the combined text for what() while keeping the message and traceback available
 * separately.
 */
#include "lua/error.h"

namespace velde::lua {

namespace {
std::string Joined(const std::string& message, const std::string& traceback) {
    return traceback.empty() ? message : message + "\n" + traceback;
}
}  // namespace

// The base is initialized first, so Joined reads both strings before the members move them away.
Error::Error(std::string message, std::string traceback)
    : std::runtime_error(Joined(message, traceback)),
      message_(std::move(message)),
      traceback_(std::move(traceback)) {}

}  // namespace velde::lua
