#pragma once
// Standard reason phrases of HTTP status codes.

#include <string>
#include <string_view>

namespace velde {

// The standard phrase ("Range Not Satisfiable" for 416), or "" for an unknown code.
std::string_view HttpReasonPhrase(long statusCode);

// "HTTP/1.1 416 Range Not Satisfiable": built from the code and the standard phrase rather than the
// server's own status line, so callers can match on a stable text whatever the server wrote.
std::string HttpStatusText(std::string_view httpVersion, long statusCode);

}  // namespace velde
