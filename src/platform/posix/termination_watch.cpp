#include "platform/termination_watch.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/error.h"

namespace platform {
namespace {

// The write end of the self-pipe, for the handler; one watch at a time.
volatile sig_atomic_t signalPipe = -1;

constexpr char kSignalled = 's';
constexpr char kStop = 'q';

void OnTerminationSignal(int) {
    int saved = errno;
    char byte = kSignalled;
    if (signalPipe >= 0 && ::write(signalPipe, &byte, 1) < 0) {
        // Nothing more can be done inside a handler; a full pipe already holds a wake-up.
    }
    errno = saved;
}

}  // namespace

class TerminationWatch::Impl {
public:
    int fds[2] = {-1, -1};
    struct sigaction oldTerm {}, oldInt {};
    std::thread watcher;
};

TerminationWatch::TerminationWatch(std::function<void()> onSignal) : impl_(std::make_unique<Impl>()) {
    if (::pipe2(impl_->fds, O_CLOEXEC) != 0) throw Error(std::string("Cannot create a pipe: ") + std::strerror(errno));
    signalPipe = impl_->fds[1];
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &impl_->oldTerm);
    ::sigaction(SIGINT, &action, &impl_->oldInt);
    impl_->watcher = std::thread([readFd = impl_->fds[0], onSignal = std::move(onSignal)] {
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
    while (::write(impl_->fds[1], &byte, 1) < 0 && errno == EINTR) {
    }
    impl_->watcher.join();
    signalPipe = -1;
    ::close(impl_->fds[0]);
    ::close(impl_->fds[1]);
}

}  // namespace platform
