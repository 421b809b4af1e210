// One tray application per settings file, with the real program: a second launch with the same
// settings asks the first for "Configurar" and ends; another settings file runs alongside; a first
// one killed outright leaves nothing in the way; two launches at once end with one; and a meeting
// place that is not the user's alone is refused, the program running without the check.

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <thread>

#include "app_fixture.h"
#include "platform/process.h"

namespace {

using testing_support::BinaryFolder;

// Looks at the condition until it holds, or two minutes went by; gives its last value.
bool Eventually(const std::function<bool()>& condition) {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > bound) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// One launch of the tray application on the offscreen platform.
class TrayLaunch {
public:
    explicit TrayLaunch(const std::string& config) {
        const std::string program = BinaryFolder() + "/fabrano-backup";
        process_ =
            platform::Process::Start({program, {program, "--config", config}, {{"QT_QPA_PLATFORM", "offscreen"}}});
    }
    ~TrayLaunch() {
        if (Running()) ::kill(process_->Id(), SIGKILL);
        process_->Wait();
    }
    // Reads its output until a line holds text; false when its output ended first.
    bool AwaitLine(const std::string& text) {
        char buffer[512];
        for (;;) {
            for (std::size_t start = 0, end; (end = output_.find('\n', start)) != std::string::npos; start = end + 1)
                if (output_.substr(start, end - start).find(text) != std::string::npos) return true;
            const std::size_t got = process_->ReadOutput(buffer, sizeof buffer);
            if (got == 0) return false;
            output_.append(buffer, got);
        }
    }
    // For a launch that ends: its exit code, with all it wrote in Output(). One that runs on instead
    // is killed after two minutes, so that the test fails rather than hangs.
    int Ended() {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        std::thread watchdog([&] {
            std::unique_lock lock(mutex);
            if (!ended.wait_for(lock, std::chrono::minutes(2), [&] { return done; })) ::kill(process_->Id(), SIGKILL);
        });
        char buffer[512];
        for (std::size_t got; (got = process_->ReadOutput(buffer, sizeof buffer)) > 0;) output_.append(buffer, got);
        const int code = process_->Wait();
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        ended.notify_one();
        watchdog.join();
        return code;
    }
    bool Running() const {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(process_->Id()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == 0;
    }
    // Ended as a logout ends it (SIGINT), once it is up far enough to take that as "Sair": the exit
    // code of an orderly end. 130 when it was not up, or no more.
    int Interrupted() {
        AwaitCatches(SIGINT);
        process_->Interrupt();
        return process_->Wait();
    }
    void Kill() {
        ::kill(process_->Id(), SIGKILL);
        process_->Wait();
    }
    const std::string& Output() const { return output_; }

private:
    // Waits until the process has a handler of its own for the signal (its SigCgt in /proc), or has
    // ended.
    void AwaitCatches(int signal) const {
        const std::string status = "/proc/" + std::to_string(process_->Id()) + "/status";
        Eventually([&] {
            std::ifstream in(status);
            for (std::string line; std::getline(in, line);)
                if (line.rfind("SigCgt:", 0) == 0)
                    return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1) != 0;
            return !Running();
        });
    }

    std::unique_ptr<platform::Process> process_;
    std::string output_;
};

class SingleTrayApplication : public app_testing::AppFixture {
protected:
    SingleTrayApplication() {
        WriteConfig("BROKERDIR=" + serverDir + "\n");
        testing_support::WriteFile(Path("outra.ini"), "[Settings]\nBROKERDIR=" + serverDir + "\n");
    }

    std::string RuntimeFolder() const { return runtime.Path() + "/fabrano"; }

    // Waits until launches listen at this many sockets, as a later launch finds them; false when
    // one of the launches ended first.
    bool AwaitListening(std::size_t count, std::initializer_list<const TrayLaunch*> launches) {
        bool allRunning = true;
        const bool listening = Eventually([&] {
            std::size_t found = 0;
            for (const std::string& name : NamesIn(RuntimeFolder()))
                if (name.find(".socket") != std::string::npos && Answers(RuntimeFolder() + "/" + name)) ++found;
            for (const TrayLaunch* launch : launches) allRunning = allRunning && launch->Running();
            return found >= count || !allRunning;
        });
        return listening && allRunning;
    }

    // Whether a connection to the socket is taken: someone listens there.
    static bool Answers(const std::string& socketPath) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (socketPath.size() >= sizeof address.sun_path) return false;
        socketPath.copy(address.sun_path, socketPath.size());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool taken = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return taken;
    }

    static std::vector<std::string> NamesIn(const std::string& folder) {
        struct stat info {};
        return ::stat(folder.c_str(), &info) == 0 ? testing_support::FolderNames(folder) : std::vector<std::string>{};
    }

    static std::string Real(const std::string& path) {
        char* real = ::realpath(path.c_str(), nullptr);
        std::string text = real ? real : path;
        std::free(real);
        return text;
    }

    static std::string BroughtForward(const std::string& config) {
        return "fabrano-backup: já está em execução com as configurações " + Real(config) +
               "; a janela de configuração foi trazida à frente.";
    }

    // A second launch with these settings ends at once, with 0 and the message, the window of the
    // running one brought forward: its answer comes only once its window is shown.
    void ExpectAnsweredElsewhere(const std::string& launchedWith, const std::string& heldAs) {
        TrayLaunch later(launchedWith);
        EXPECT_EQ(later.Ended(), 0) << later.Output();
        EXPECT_NE(later.Output().find(BroughtForward(heldAs)), std::string::npos) << later.Output();
    }

    testing_support::TemporaryFolder runtime;  // the session's own folder, 0700
    testing_support::ScopedEnvironment session{"XDG_RUNTIME_DIR", runtime.Path()};
};

TEST_F(SingleTrayApplication, ASecondLaunchWithTheSameSettingsBringsTheFirstForwardAndEnds) {
    TrayLaunch first(configPath);
    ASSERT_TRUE(AwaitListening(1, {&first})) << first.Output();
    // The same file by another name: a link to it.
    ASSERT_EQ(::symlink(configPath.c_str(), Path("atalho.ini").c_str()), 0);
    ExpectAnsweredElsewhere(Path("atalho.ini"), configPath);
    ExpectAnsweredElsewhere(configPath, configPath);
    EXPECT_TRUE(first.Running());
    EXPECT_EQ(first.Interrupted(), 0) << first.Output();
}

TEST_F(SingleTrayApplication, AnotherSettingsFileRunsAlongside) {
    TrayLaunch first(configPath);
    ASSERT_TRUE(AwaitListening(1, {&first})) << first.Output();
    TrayLaunch other(Path("outra.ini"));
    ASSERT_TRUE(AwaitListening(2, {&first, &other})) << other.Output();
    ExpectAnsweredElsewhere(Path("outra.ini"), Path("outra.ini"));
    ExpectAnsweredElsewhere(configPath, configPath);
    EXPECT_EQ(other.Interrupted(), 0) << other.Output();
    EXPECT_EQ(first.Interrupted(), 0) << first.Output();
}

TEST_F(SingleTrayApplication, AFirstLaunchKilledOutrightLeavesNothingInTheWay) {
    {
        TrayLaunch killed(configPath);
        ASSERT_TRUE(AwaitListening(1, {&killed})) << killed.Output();
        killed.Kill();
    }
    ASSERT_EQ(NamesIn(RuntimeFolder()).size(), 2u) << "its socket and lock are left behind";
    TrayLaunch next(configPath);
    ASSERT_TRUE(AwaitListening(1, {&next})) << next.Output();  // in the place of the dead one
    ExpectAnsweredElsewhere(configPath, configPath);
    EXPECT_TRUE(next.Running());
    EXPECT_EQ(next.Interrupted(), 0) << next.Output();
}

TEST_F(SingleTrayApplication, TwoLaunchesAtOnceEndWithOneRunning) {
    TrayLaunch a(configPath);
    TrayLaunch b(configPath);
    // Whichever ends first, the other holds the settings.
    ASSERT_TRUE(Eventually([&] { return !a.Running() || !b.Running(); })) << a.Output() << b.Output();
    TrayLaunch& ended = a.Running() ? b : a;
    TrayLaunch& running = a.Running() ? a : b;
    EXPECT_EQ(ended.Ended(), 0) << ended.Output();
    EXPECT_NE(ended.Output().find(BroughtForward(configPath)), std::string::npos) << ended.Output();
    EXPECT_TRUE(running.Running());
    EXPECT_EQ(running.Interrupted(), 0) << running.Output();
}

// What another user could have made of the meeting place, or the user's own mistake there: the
// program says it runs without the check, and runs.
struct UnsafePlace {
    const char* name;
    bool needsRoot;
    void (*make)(const std::string& runtimeFolder);
};
void PrintTo(const UnsafePlace& c, std::ostream* out) { *out << c.name; }

class UnsafeMeetingPlace : public SingleTrayApplication, public ::testing::WithParamInterface<UnsafePlace> {};

TEST_P(UnsafeMeetingPlace, IsRefusedAndTheProgramRunsWithoutTheCheck) {
    const UnsafePlace& c = GetParam();
    if (c.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "needs root to make files of another user";
    {
        // A socket left where the next launch listens, as a killed first launch leaves it.
        TrayLaunch killed(configPath);
        ASSERT_TRUE(AwaitListening(1, {&killed})) << killed.Output();
        killed.Kill();
    }
    c.make(RuntimeFolder());
    TrayLaunch launch(configPath);
    ASSERT_TRUE(launch.AwaitLine("segue sem essa verificação.")) << launch.Output();
    EXPECT_NE(launch.Output().find("fabrano-backup: não foi possível verificar se já está em execução com as "
                                   "configurações " +
                                   Real(configPath)),
              std::string::npos)
        << launch.Output();
    EXPECT_TRUE(launch.Running());
    EXPECT_EQ(launch.Interrupted(), 0) << launch.Output();
}

std::string SocketIn(const std::string& folder) {
    for (const std::string& name : testing_support::FolderNames(folder))
        if (name.find(".socket") != std::string::npos) return folder + "/" + name;
    return folder + "/none";
}

INSTANTIATE_TEST_SUITE_P(
    Places, UnsafeMeetingPlace,
    ::testing::Values(UnsafePlace{"FolderOfAnotherUser", true,
                                  [](const std::string& f) { ::chown(f.c_str(), 65534, 65534); }},
                      UnsafePlace{"FolderOpenToOthers", false, [](const std::string& f) { ::chmod(f.c_str(), 0733); }},
                      UnsafePlace{"LinkInPlaceOfTheFolder", false,
                                  [](const std::string& f) {
                                      ::rename(f.c_str(), (f + "-real").c_str());
                                      ::symlink((f + "-real").c_str(), f.c_str());
                                  }},
                      UnsafePlace{"SocketOfAnotherUser", true,
                                  [](const std::string& f) { ::lchown(SocketIn(f).c_str(), 65534, 65534); }},
                      UnsafePlace{"FileInPlaceOfTheSocket", false,
                                  [](const std::string& f) {
                                      const std::string socket = SocketIn(f);
                                      ::unlink(socket.c_str());
                                      testing_support::WriteFile(socket, "not a socket");
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
