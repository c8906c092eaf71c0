#include "export/stop_signals.h"

#include <unistd.h>

#include <csignal>

#include "imagefile/sink.h"

namespace qva {
namespace {

volatile std::sig_atomic_t Caught = 0;
int WakeFd = -1;

extern "C" void OnStopSignal(int signal) {
    Caught = signal;
    InterruptFileWrites();
    if (WakeFd >= 0) {
        const char byte = 0;
        (void)!write(WakeFd, &byte, 1);
    }
}

}  // namespace

void CatchStopSignals(int wakeFd) {
    WakeFd = wakeFd;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // reads and writes go on; the writes then find the interrupt
    for (const int signal : {SIGINT, SIGTERM}) {
        // A signal the program was started with ignored (a background job of a script, nohup)
        // stays ignored, as the shell meant.
        struct sigaction inherited {};
        if (sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
}

int CaughtStopSignal() { return Caught; }

}  // namespace qva
