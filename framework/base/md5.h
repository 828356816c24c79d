#pragma once
// MD5 digests as 32 lowercase hexadecimal digits.

#include <string>
#include <string_view>

namespace Framework {

std::string Md5Hex(std::string_view data);
// Streams the file; throws std::runtime_error with the reason when it cannot be read.
std::string Md5HexOfFile(const std::string& filePath);

}  // namespace Framework
