#pragma once
// The break key (Ctrl+Break, Ctrl+Pause) as platform/os asks for it through its hook
// (sys_set_break_key_hook): pressed since the last query, as the application's event filter saw
// it, or held down now.  "Held down now" needs the display connection: on X11 (platform "xcb")
// the keyboard state is read with xcb_query_keymap, so a key held during a long drawing that
// pumps no events is still seen; other platforms (offscreen) have the event filter alone.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

namespace gui {

// Non-zero when the break key was pressed since the last call or is held now; clears the
// pressed flag.  This is the function installed as platform/os's hook.
int breakKeyHookState();

// When the keyboard's state is read again: at most once per interval.  Long drawings and
// computations ask after every step (the hidden-surface sweep after every event, some 75,000 for
// a 50 x 50 surface), and on X11 each reading is a round trip to the display server: a 50 x 50
// inline surface took 523 ms a picture under Xvfb instead of 17 ms.  A break key is held for far
// longer than the interval, so a key held during the drawing is still seen.
class KeyStateGate {
public:
    static constexpr std::chrono::milliseconds kInterval{10};
    // True when no reading was granted within the interval before `now`; the grant is noted.
    // Callers on several threads may ask; one of them gets a grant that is due.
    bool due(std::chrono::steady_clock::time_point now);

private:
    std::atomic<std::int64_t> last_{INT64_MIN};   // nanoseconds of the last grant
};

// Installs breakKeyHookState as platform/os's hook (when the layer is built with platform/os);
// done by the application set-up.
void installBreakKeyHook();

// The X11 key codes that make up the break key.
struct BreakKeyCodes {
    std::vector<uint8_t> breakKeys;    // Pause, Break, Cancel
    std::vector<uint8_t> controlKeys;  // Control_L, Control_R
};
// Whether a keymap (32 bytes, bit k set = key code k down) holds a break key and a control key.
bool breakKeyDown(const std::array<uint8_t, 32>& keymap, const BreakKeyCodes& codes);
// The key codes whose keysyms (a row of `perCode` keysyms for each code from `firstCode` on)
// name the break or control keys.
BreakKeyCodes breakKeyCodesFromMapping(uint8_t firstCode, int perCode, const std::vector<uint32_t>& keysyms);

}  // namespace gui
