#pragma once
// RSA key pairs made with the openssl command once per test process, in the forms the
// client settings and the reference server take.

#include <cstdint>
#include <string>
#include <vector>

namespace velde::test {

struct SessionKeys {
    // Client settings: the client's PKCS#1 private key and the server's SubjectPublicKeyInfo,
    // base64 of DER in 64-character lines joined by CR LF.
    std::string clientPrivateKeyText;
    std::string serverPublicKeyText;
    // Files for the server side and for openssl runs.
    std::string clientPrivatePem, clientPublicPem, serverPrivatePem, serverPublicPem;
    std::string clientPublicDer, serverPrivateDer;
};

// Two independent key sets ("a" and "b").
const SessionKeys& TestKeys(char set = 'a');
// A key file's contents, as the reference server takes them.
std::vector<uint8_t> FileBytes(const std::string& path);
// Runs a shell command; true when it exits with 0.
bool RunCommand(const std::string& command);
// Base64 of bytes in 64-character lines joined by CR LF.
std::string Base64Lines(const std::string& bytes);

}  // namespace velde::test
