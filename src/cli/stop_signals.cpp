#include "cli/stop_signals.h"

#include <csignal>

#include "imagefile/sink.h"

namespace qva::cli {
namespace {

volatile std::sig_atomic_t Caught = 0;

extern "C" void OnStopSignal(int signal) {
    Caught = signal;
    InterruptFileWrites();
}

}  // namespace

void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // reads and writes go on; the writes then find the interrupt
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int CaughtStopSignal() { return Caught; }

}  // namespace qva::cli
