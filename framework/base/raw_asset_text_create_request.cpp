/*
 * Loads a packaged text file through a web request that a coroutine waits on, frame by frame.
 * Create makes the request object, starts the coroutine on the given behaviour and returns at
 * once; the coroutine later fills in the text and marks the request done.
 */
#include "framework/base/raw_asset_text_create_request.h"

#include "framework/base/util.h"

#include "engine/core/behaviour.h"
#include "engine/core/log.h"
#include "engine/web/web_request.h"

#include <filesystem>

namespace Framework {

namespace {

// The output pointer refers to a string inside the request. Holding the shared pointer by value in
// the coroutine keeps that string alive even if the caller drops the request.
velde::Task ReadText(std::shared_ptr<RawAssetTextCreateRequest> request, std::string path,
                     std::string* output) {
    auto web = std::make_shared<velde::WebRequest>(FileUrlOfPath(path));
    web->Send();
    // Awaited as a named local: temporaries inside co_await expressions are not safe with every
    // compiler we build with.
    velde::WaitUntil done([web] { return web->isDone(); });
    co_await done;
    if (web->result() == velde::WebRequestResult::Success) {
        *output = web->text();
    } else {
        velde::Log::Warning("Error LoadRawAssetText " + path + " Error :" + web->error());
    }
    // Set after success and failure alike, and last, so whoever sees the request done finds its
    // text final.
    request->SetIsDone(true);
}

}  // namespace

std::string FileUrlOfPath(const std::string& path) {
    std::string absolute = std::filesystem::absolute(path).lexically_normal().generic_string();
    std::string url = "file://";
    static constexpr char kHex[] = "0123456789ABCDEF";
    // The unsigned type keeps the shift below within 0..15 for bytes above 0x7F, so each byte of a
    // UTF-8 character is escaped on its own.
    for (unsigned char c : absolute) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                     c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            url.push_back(static_cast<char>(c));
        } else {
            url.push_back('%');
            url.push_back(kHex[c >> 4]);
            url.push_back(kHex[c & 0xF]);
        }
    }
    return url;
}

std::shared_ptr<RawAssetTextCreateRequest> RawAssetTextCreateRequest::Create(velde::Behaviour* runner,
                                                                             const std::string& fileName) {
    auto request = std::make_shared<RawAssetTextCreateRequest>(fileName);
    std::string path = Util::GetPackagedAssetsPathByFile(fileName);
    runner->StartTask(ReadText(request, std::move(path), &request->_outputText));
    return request;
}

}  // namespace Framework
