#pragma once
// The clock the web request queue measures silent transfers with: the current engine's clock when
// an engine runs (so tests on a manual clock drive the stall cutoff), a steady clock otherwise.

namespace velde::web_detail {

struct ActivityTime {
    // The clock read: the engine's clock object, or null for the steady clock. Readings of two
    // different clocks cannot be compared.
    const void* source = nullptr;
    double seconds = 0;
};

ActivityTime ReadActivityClock();

}  // namespace velde::web_detail
