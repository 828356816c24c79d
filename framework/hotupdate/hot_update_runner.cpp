/*
 * Drives one update manager at a time and turns its hub events into script events. Hub handlers
 * only record state and queue calls; Update polls the manager, disposes it once the run has
 * completed, and then delivers the queue.
 */
#include "framework/hotupdate/hot_update_runner.h"

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "framework/base/script_events.h"
#include "framework/hotupdate/hot_update_manager.h"
#include "lua/error.h"

namespace Framework::HotUpdate {

HotUpdateRunner::HotUpdateRunner() = default;

HotUpdateRunner::~HotUpdateRunner() { DisposeManager(); }

HotUpdateRunner* HotUpdateRunner::Run() {
    velde::SceneObject* host = velde::SceneObject::Find(kObjectName);
    HotUpdateRunner* runner = host ? host->GetComponent<HotUpdateRunner>() : nullptr;
    if (!runner) {
        host = velde::SceneObject::Create(kObjectName);
        velde::DontDestroyOnLoad(host);
        runner = host->AddComponent<HotUpdateRunner>();
    }
    if (!runner->isRunning()) runner->StartUpdate();
    return runner;
}

bool HotUpdateRunner::StartUpdate() {
    if (_manager) {
        velde::Log::Warning("[HotUpdate] an update is already running");
        return false;
    }
    // A leftover true in _completed would make the next Update dispose the new manager after a
    // single poll.
    _completed = false;
    _status = -1;
    _succ = false;
    _progress = 0;
    _manager = std::make_unique<HotUpdateManager>();
    // Handlers are registered before the manager starts, because events published during its
    // StartUpdate would otherwise be missed.
    HotUpdateManager::Register(MakeEventHandler<HotUpdateStartEvent>([this](const HotUpdateStartEvent&) {
        _pending.push_back([this] { RaiseScriptEvent(this, onStartFunc); });
    }));
    HotUpdateManager::Register(MakeEventHandler<HotUpdateProgressEvent>([this](const HotUpdateProgressEvent& e) {
        _progress = e.progress;
        // The event is copied, since delivery comes later. With 0.2 and 0.5 queued in one frame,
        // the first handler receives 0.2 while progress() already returns 0.5.
        _pending.push_back([this, e] {
            RaiseScriptEvent(this, onProgressFunc, e.progress, e.taskComplete, e.taskCount,
                                         static_cast<int32_t>(e.stage));
        });
    }));
    HotUpdateManager::Register(MakeEventHandler<HotUpdateCompletedEvent>([this](const HotUpdateCompletedEvent& e) {
        _completed = true;
        _status = static_cast<int32_t>(e.status);
        _succ = e.succ;
        _pending.push_back([this, e] {
            RaiseScriptEvent(this, onCompletedFunc, e.succ, static_cast<int32_t>(e.status));
        });
    }));
    _manager->StartUpdate();
    if (_manager) _stage = _manager->stage();
    return true;
}

void HotUpdateRunner::Update() {
    if (_manager) {
        _manager->DoUpdate();
        _stage = _manager->stage();
        // Disposed here, after the poll returned, never inside the manager's own callbacks.
        if (_completed) DisposeManager();
    }
    // Delivery follows disposal, so a completion handler finds isRunning() false and may start
    // another run.
    Deliver();
}

void HotUpdateRunner::Deliver() {
    // Taking the queue first keeps the loop valid when a handler starts a run; events queued
    // meanwhile wait for the next Update.
    auto pending = std::move(_pending);
    _pending.clear();
    velde::Ref<velde::SceneObject> self(sceneObject());
    for (auto& call : pending) {
        if (!self) return;  // a handler destroyed the runner
        try {
            call();
        } catch (const velde::lua::Error& e) {
            velde::Log::Error("[HotUpdate] a script handler failed: {0}", e.what());
        }
    }
}

void HotUpdateRunner::DisposeManager() {
    if (!_manager) return;
    // The member is emptied before Dispose, so a nested call returns at once.
    auto manager = std::move(_manager);
    manager->Dispose();
}

void HotUpdateRunner::OnDestroy() {
    DisposeManager();
    // Undelivered events are dropped, a completion included.
    _pending.clear();
}

}  // namespace Framework::HotUpdate
