// Waiting for the embedded engine's own threads to end. The engine ends an attachment that was
// killed (through MON$ATTACHMENTS, say) on a thread of its own; a test program that exits while
// that thread still runs has the client library unload the engine under it, and crashes.
#pragma once

#include <cstddef>

namespace tvtest {

// The threads this process runs now.
size_t ThreadCount();

// Waits until this process runs at most that many threads again, for 10 s at the most: taken
// with ThreadCount() before the kill, it waits for the threads the kill started.
void WaitForThreadsToEnd(size_t atMost);

} // namespace tvtest
