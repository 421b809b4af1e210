#pragma once
// Running a piece of a test in a forked child: as an ordinary user (root reads and writes everything,
// so "cannot read" and "folder not writable" are only seen from another user's side), or under
// limits the test process itself must not take on.

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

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
            answer = std::string("error: ") + error.what();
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

}  // namespace platform_testing
