#pragma once
// States of a game-server connection, exposed to the scripts with these numbers.

#include "engine/core/enum_description.h"

#include <cstdint>

namespace Framework {

// Transport state. The end-of-stream member is spelled Eof in C++ (EOF is a C macro); the
// scripts see it as SocketState.EOF.
enum class SocketState : int32_t { None = 0, Connecting = 1, Connected = 2, Timeout = 3, Error = 4, Eof = 5 };

// Handshake state: the session carries remote calls only in Traffic.
enum class SessionState : int32_t { Sign = 0, Verify = 1, VerifyFailed = 2, ReceiveKey = 3, Traffic = 4 };

}  // namespace Framework

template <>
struct velde::EnumDescription<Framework::SocketState> {
    using E = Framework::SocketState;
    static constexpr EnumEntry<E> entries[] = {{E::None, "None"},   {E::Connecting, "Connecting"},
                                               {E::Connected, "Connected"}, {E::Timeout, "Timeout"},
                                               {E::Error, "Error"}, {E::Eof, "EOF"}};
};

template <>
struct velde::EnumDescription<Framework::SessionState> {
    using E = Framework::SessionState;
    static constexpr EnumEntry<E> entries[] = {{E::Sign, "Sign"},
                                               {E::Verify, "Verify"},
                                               {E::VerifyFailed, "VerifyFailed"},
                                               {E::ReceiveKey, "ReceiveKey"},
                                               {E::Traffic, "Traffic"}};
};

namespace Framework {

}  // namespace Framework
