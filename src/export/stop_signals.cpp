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
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int CaughtStopSignal() { return Caught; }

}  // namespace qva
