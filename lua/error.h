#pragma once
// Errors crossing the boundary between Lua and C++.
//
// lua::Error is how a Lua error reaches C++: its message and the Lua traceback taken where
// the error was raised. ArgError is thrown by argument conversion inside bound functions;
// the call wrapper turns it (and any other std::exception) into a Lua error.

#include <stdexcept>
#include <string>

namespace velde::lua {

class Error : public std::runtime_error {
public:
    Error(std::string message, std::string traceback);

    const std::string& message() const { return message_; }
    const std::string& traceback() const { return traceback_; }

private:
    std::string message_;
    std::string traceback_;
};

class ArgError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace velde::lua
