/*
 * Builds RSA key files by running the openssl command and hands them to tests as file paths and as
 * base64 text. TestKeys looks in a static map first and, on a miss, runs a chain of commands
 * through RunCommand, then reads two DER files back and wraps them with Base64Lines. The map and
 * the temporary directory are function statics, so a set's paths and texts stay usable by later
 * tests in the process.
 */
#include "tests/framework/network/test_keys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>

#include "tests/support/temp_dir.h"

namespace velde::test {

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::string s = ReadFile(path);
    return {s.begin(), s.end()};
}

// The redirection hides openssl's progress output, but the shell applies it just to the last
// command of a list or pipeline.
bool RunCommand(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

std::string Base64Lines(const std::string& bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string flat;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // The cast to uint8_t keeps bytes from 0x80 up from being sign-extended into the higher
        // bits. A lone "A" (0x41) gives n = 0x410000, sextets 16 and 16, and so "QQ==".
        uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 2]);
        flat += alphabet[(n >> 18) & 63];
        flat += alphabet[(n >> 12) & 63];
        flat += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
        flat += i + 2 < bytes.size() ? alphabet[n & 63] : '=';
    }
    std::string lines;
    for (size_t i = 0; i < flat.size(); i += 64) {
        if (i) lines += "\r\n";
        lines += flat.substr(i, 64);
    }
    return lines;
}

const SessionKeys& TestKeys(char set) {
    static TempDir dir;
    // Map nodes do not move on insertion, so a reference returned for one set survives making
    // another.
    static std::map<char, SessionKeys> made;
    auto it = made.find(set);
    if (it != made.end()) return it->second;
    std::string base = (dir.path() / std::string(1, set)).string();
    std::string c = base + "_client", s = base + "_server";
    SessionKeys k;
    k.clientPrivatePem = c + ".pem";
    k.clientPublicPem = c + "_pub.pem";
    k.clientPublicDer = c + "_pub.der";
    k.serverPrivatePem = s + ".pem";
    k.serverPublicPem = s + "_pub.pem";
    k.serverPrivateDer = s + ".der";
    // Order matters: the later commands read the two private PEM files, and && stops at the first
    // failure.
    bool ok = RunCommand("openssl genrsa -out " + k.clientPrivatePem + " 1024") &&
              RunCommand("openssl genrsa -out " + k.serverPrivatePem + " 1024") &&
              RunCommand("openssl rsa -in " + k.clientPrivatePem + " -outform DER -traditional -out " + c + ".der") &&
              RunCommand("openssl rsa -in " + k.clientPrivatePem + " -pubout -out " + k.clientPublicPem) &&
              RunCommand("openssl rsa -in " + k.clientPrivatePem + " -pubout -outform DER -out " + k.clientPublicDer) &&
              RunCommand("openssl rsa -in " + k.serverPrivatePem + " -outform DER -out " + k.serverPrivateDer) &&
              RunCommand("openssl rsa -in " + k.serverPrivatePem + " -pubout -out " + k.serverPublicPem) &&
              RunCommand("openssl rsa -in " + k.serverPrivatePem + " -pubout -outform DER -out " + s + "_pub.der");
    if (!ok) ADD_FAILURE() << "openssl could not make the test keys";
    k.clientPrivateKeyText = Base64Lines(ReadFile(c + ".der"));
    k.serverPublicKeyText = Base64Lines(ReadFile(s + "_pub.der"));
    return made.emplace(set, std::move(k)).first->second;
}

}  // namespace velde::test
