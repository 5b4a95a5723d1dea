// The one clock seam for programs that replay recorded frames through the engine (the command-line
// tools): while a replay time is set, every timer of the engine (action budgets, face-lost limits,
// the card hold) follows the recording instead of the wall clock, so a replay gives the same answers
// however fast or busy the machine is. The library itself never sets it.
#pragma once

namespace zev {

// The engine's time from now on: `ms` milliseconds since the recording's first frame, until the next
// call. The engine reads it on a fixed origin far from 0, which its timers take for "not started".
void set_replay_time_ms(double ms);

// The wall clock again.
void end_replay_time();

}  // namespace zev
