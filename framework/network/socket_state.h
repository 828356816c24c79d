#pragma once
// States of a game-server connection, exposed to the scripts with these numbers.

#include <cstdint>

namespace Framework {

// Transport state. The end-of-stream member is spelled Eof in C++ (EOF is a C macro); the
// scripts see it as SocketState.EOF.
enum class SocketState : int32_t { None = 0, Connecting = 1, Connected = 2, Timeout = 3, Error = 4, Eof = 5 };

// Handshake state: the session carries remote calls only in Traffic.
enum class SessionState : int32_t { Sign = 0, Verify = 1, VerifyFailed = 2, ReceiveKey = 3, Traffic = 4 };

}  // namespace Framework
