#pragma once
// Running a piece of a test in a forked child: as an ordinary user (root reads and writes everything,
// so "cannot read" and "folder not writable" are only seen from another user's side), or under
// limits the test process itself must not take on.

#include <grp.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "texts/failure_text.h"

namespace platform_testing {

inline constexpr uid_t kOtherUser = 65534;

// Runs work in a forked child and gives what it returned, or "error: " and the message of what it
// threw.
inline std::string InForkedChild(const std::function<std::string()>& work) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return "error: no pipe";
    pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        std::string answer;
        try {
            answer = work();
        } catch (const std::exception& error) {
            answer = std::string("error: ") + texts::FailureText(error);
        }
        for (std::size_t done = 0; done < answer.size();) {
            ssize_t written = ::write(pipeEnds[1], answer.data() + done, answer.size() - done);
            if (written <= 0) break;
            done += static_cast<std::size_t>(written);
        }
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string answer;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return answer;
}

// Runs work in a forked child as user and group 65534, as InForkedChild does. Needs root: callers
// skip when geteuid() is not 0.
inline std::string AsOtherUser(const std::function<std::string()>& work) {
    return InForkedChild([&work]() -> std::string {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0)
            return "error: cannot become user 65534";
        return work();
    });
}

// A process of user 65534 (or of this user, for asOther false) that opens something with open (a
// descriptor, run in the child) and holds an exclusive flock on it until this object goes. Holding()
// tells whether it got both. Needs root for another user, as AsOtherUser.
class HolderProcess {
public:
    HolderProcess(const std::function<int()>& open, bool asOther = true) {
        int ready[2], release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
        child_ = ::fork();
        if (child_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            bool ok =
                !asOther || (::setgroups(0, nullptr) == 0 && ::setgid(kOtherUser) == 0 && ::setuid(kOtherUser) == 0);
            int fd = ok ? open() : -1;
            char answer = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            if (::write(ready[1], &answer, 1) != 1) ::_exit(1);
            char byte;
            while (::read(release[0], &byte, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char answer = 'n';
        holding_ = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
        ::close(ready[0]);
    }
    ~HolderProcess() {
        if (release_ >= 0) ::close(release_);
        if (child_ > 0) ::waitpid(child_, nullptr, 0);
    }
    HolderProcess(const HolderProcess&) = delete;
    HolderProcess& operator=(const HolderProcess&) = delete;
    bool Holding() const { return holding_; }
    pid_t Pid() const { return child_; }

private:
    pid_t child_ = -1;
    int release_ = -1;
    bool holding_ = false;
};

}  // namespace platform_testing
