#pragma once
// A one-shot GET whose answer goes to two callbacks given by the caller. It lives on a scene
// object of its own ("HttpRequest", made by the network manager), which it destroys once the
// answer has been delivered.

#include <functional>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/task.h"

namespace Framework {

class HttpRequest : public velde::Behaviour {
public:
    using FinishCallback = std::function<void(const std::string& text)>;
    using ErrorCallback = std::function<void()>;

    // Stores the address and the callbacks. The request is always a GET; method is not used.
    void Open(const std::string& method, const std::string& addr, FinishCallback finishCB, ErrorCallback errorCB);
    // Starts the request frame task (again).
    void Send();
    // The request frame task.
    velde::Task Request();

    const std::string& requestAddr() const { return _requestAddr; }

private:
    std::string _requestAddr;
    FinishCallback _finishCallBack;
    ErrorCallback _errorCallBack;
};

}  // namespace Framework
