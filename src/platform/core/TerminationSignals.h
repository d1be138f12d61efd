// SIGTERM and SIGINT, as the programs take them: blocked in every thread from the start of main
// (so that no library's handler sees them) and read by the program itself, which then has a
// second to end its work before it ends regardless.
#pragma once

#include <signal.h>

namespace termination_signals {

// SIGTERM and SIGINT.
sigset_t Set();
// Blocks both in the calling thread and in every thread it starts afterwards: call first in main.
void Block();
// Ends the process with 128 + signal one second from now, whatever the work is doing then.
void EndAfterGrace(int signal);

} // namespace termination_signals
