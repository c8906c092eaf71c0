#pragma once

namespace qva::cli {

// SIGINT and SIGTERM end qvatool cleanly. The handler only interrupts the file writes
// (InterruptFileWrites): the saves under way stop at their next write and remove their temporary
// files, the workers stop, files already written stay. qvatool then exits with 128 + the
// signal's number (130, 143).
void CatchStopSignals();
// The signal caught, or 0.
int CaughtStopSignal();

}  // namespace qva::cli
