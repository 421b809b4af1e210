#include "platform/termination_watch.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/error.h"
#include "platform/posix/descriptor.h"

namespace platform {
namespace {

// The write end of the self-pipe, for the handler; one watch at a time.
volatile sig_atomic_t signalPipe = -1;
// Set by the handler; stays set once the process has been told to end.
volatile sig_atomic_t terminationSignalled = 0;

constexpr char kSignalled = 's';
constexpr char kStop = 'q';

void OnTerminationSignal(int) {
    int saved = errno;
    terminationSignalled = 1;
    char byte = kSignalled;
    if (signalPipe >= 0 && ::write(signalPipe, &byte, 1) < 0) {
        // Nothing more can be done inside a handler; a full pipe already holds a wake-up.
    }
    errno = saved;
}

}  // namespace

bool TerminationRequested() { return terminationSignalled != 0; }

const char* TerminationRequestNames() { return "SIGTERM or SIGINT"; }

class TerminationWatch::Impl {
public:
    posix::Descriptor readEnd, writeEnd;  // the self-pipe
    struct sigaction oldTerm {
    }, oldInt{};
    std::thread watcher;
};

TerminationWatch::TerminationWatch(std::function<void()> onSignal) : impl_(std::make_unique<Impl>()) {
    if (!posix::OpenPipe(impl_->readEnd, impl_->writeEnd)) throw SystemFailure(Operation::CreatePipe, "", errno);
    signalPipe = impl_->writeEnd.Get();
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &impl_->oldTerm);
    ::sigaction(SIGINT, &action, &impl_->oldInt);
    impl_->watcher = std::thread([readFd = impl_->readEnd.Get(), onSignal = std::move(onSignal)] {
        for (;;) {
            char byte = 0;
            ssize_t got = ::read(readFd, &byte, 1);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0 || byte == kStop) return;
            onSignal();
        }
    });
}

TerminationWatch::~TerminationWatch() {
    ::sigaction(SIGTERM, &impl_->oldTerm, nullptr);
    ::sigaction(SIGINT, &impl_->oldInt, nullptr);
    char byte = kStop;
    while (::write(impl_->writeEnd.Get(), &byte, 1) < 0 && errno == EINTR) {
    }
    impl_->watcher.join();
    signalPipe = -1;  // before the pipe closes with the watch
}

}  // namespace platform
