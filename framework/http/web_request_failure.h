#pragma once
// Whether a web request ended in failure: a transfer, protocol or body-processing error. The
// GET requests and the download queue judge their answers by the same rule.

#include "engine/web/web_request.h"

namespace Framework {

inline bool IsFailedResult(velde::WebRequestResult result) {
    return result == velde::WebRequestResult::ConnectionError || result == velde::WebRequestResult::ProtocolError ||
           result == velde::WebRequestResult::DataProcessingError;
}

}  // namespace Framework
