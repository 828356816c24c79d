#pragma once

#include <string>
#include <string_view>

namespace velde::pack {

// MD5 of bytes as 32 lower-case hexadecimal digits.
std::string Md5Hex(std::string_view bytes);

}  // namespace velde::pack
