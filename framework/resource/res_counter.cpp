/*
 * Both calls run _ReleaseImpl only when a positive count drops to 0, so repeated releases do
 * nothing.
 */
#include "framework/resource/res_counter.h"

namespace Framework::Resource {

void ResCounter::Release() {
    if (_retainCount <= 0) return;
    if (--_retainCount == 0) _ReleaseImpl();
}

void ResCounter::ForceRelease() {
    if (_retainCount <= 0) return;
    _retainCount = 0;
    _ReleaseImpl();
}

}  // namespace Framework::Resource
