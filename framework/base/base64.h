#pragma once
// Standard base64 (RFC 4648 alphabet, '=' padding): the compact value encodings of typed
// variables, the update signatures and keys.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Framework {

std::string Base64Encode(const uint8_t* data, size_t size);
// Strict decoding: the length (whitespace aside) must be a multiple of four and padding may
// only close the text. Anything else is not base64 and gives nullopt.
std::optional<std::vector<uint8_t>> Base64Decode(std::string_view text);

}  // namespace Framework
