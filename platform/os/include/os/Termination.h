// Waiting for the request to end the program (SIGINT and SIGTERM on POSIX systems; Ctrl+C,
// Ctrl+Break and closing the console on Windows), so that a long-running command can stop
// cleanly and release what it holds. Part of the OS layer's one interface (os/Os.h).
#pragma once

namespace Os {

// Takes over the termination requests for the whole process. Call it before any other thread
// starts: on POSIX systems the signals are blocked in the calling thread, and threads started
// later inherit that, so that only WaitForTermination receives them. False when that fails.
bool CatchTermination();

// Waits at most timeoutMs milliseconds for a termination request caught since
// CatchTermination; true when one came (it is taken: the next call waits for another).
bool WaitForTermination(int timeoutMs);

}  // namespace Os
