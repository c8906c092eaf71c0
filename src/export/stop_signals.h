#pragma once

namespace qva {

// SIGINT and SIGTERM end the programs cleanly. The handler only interrupts the file writes
// (InterruptFileWrites): the saves under way stop at their next write and remove their temporary
// files, the exports stop, files already written stay. It also writes one byte to `wakeFd` when
// that is not -1, so that an event loop can wake up and end the program (the window closes).
// The programs then exit with 128 + the signal's number (130, 143). A signal ignored when the
// program started (a background job of a script, nohup) stays ignored.
void CatchStopSignals(int wakeFd = -1);
// The signal caught, or 0.
int CaughtStopSignal();

}  // namespace qva
