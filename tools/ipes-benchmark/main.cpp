// ipes-benchmark: the event channel's send-to-answer round trip against zop-server-sim, next to a
// pipe ping-pong between two processes, both as median and 99th percentile.
//   ipes-benchmark [--events N] [--synchronized]

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "serverlink/ip_event.h"

namespace {

using Clock = std::chrono::steady_clock;

void Report(const char* what, std::vector<double> micros) {
    std::sort(micros.begin(), micros.end());
    auto at = [&](double q) { return micros[std::min(micros.size() - 1, static_cast<std::size_t>(q * micros.size()))]; };
    std::printf("%-34s %7zu round trips  median %8.1f us  p99 %8.1f us\n", what, micros.size(), at(0.5), at(0.99));
}

std::vector<double> ChannelRoundTrips(int events, bool synchronized) {
    std::string suffix = "_bench_" + std::to_string(::getpid());
    platform::ProcessOptions options;
    options.program = platform::ProgramFolder() + "zop-server-sim";
    options.arguments = {options.program, "--suffix", suffix, "--quiet"};
    if (synchronized) options.arguments.push_back("--synchronized");
    auto sim = platform::Process::Start(options);
    std::string output;
    char buffer[256];
    while (output.find("registered") == std::string::npos) {
        std::size_t count = sim->ReadOutput(buffer, sizeof buffer);
        if (count == 0) {
            std::fprintf(stderr, "zop-server-sim did not start\n");
            std::exit(1);
        }
        output.append(buffer, count);
    }
    std::vector<double> micros;
    {
        serverlink::TIPEvent channel(suffix);
        for (int i = -100; i < events; ++i) {  // the first 100 warm up
            std::int32_t value1 = i, value2 = 0;
            std::string text;
            auto start = Clock::now();
            channel.SendEvent("QUENDREL/ZOP_SERVER/1.0", 20000, value1, value2, text);
            auto end = Clock::now();
            if (i >= 0) micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        }
    }
    sim->Interrupt();
    while (sim->ReadOutput(buffer, sizeof buffer) > 0) {
    }
    sim->Wait();
    return micros;
}

std::vector<double> PipeRoundTrips(int count) {
    int toChild[2], toParent[2];
    if (::pipe(toChild) != 0 || ::pipe(toParent) != 0) std::exit(1);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(toChild[1]);
        ::close(toParent[0]);
        char byte;
        while (::read(toChild[0], &byte, 1) == 1)
            if (::write(toParent[1], &byte, 1) != 1) break;
        ::_exit(0);
    }
    ::close(toChild[0]);
    ::close(toParent[1]);
    std::vector<double> micros;
    for (int i = -100; i < count; ++i) {
        char byte = 'x';
        auto start = Clock::now();
        if (::write(toChild[1], &byte, 1) != 1 || ::read(toParent[0], &byte, 1) != 1) std::exit(1);
        auto end = Clock::now();
        if (i >= 0) micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    ::close(toChild[1]);
    ::waitpid(pid, nullptr, 0);
    return micros;
}

}  // namespace

int main(int argc, char** argv) {
    int events = 5000;
    bool synchronized = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--events" && i + 1 < argc) events = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--synchronized") synchronized = true;
        else {
            std::fprintf(stderr, "Usage: ipes-benchmark [--events N] [--synchronized]\n");
            return 2;
        }
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Report(synchronized ? "event channel (synchronized sim)" : "event channel send-to-answer",
           ChannelRoundTrips(events, synchronized));
    Report("pipe ping-pong (2 processes)", PipeRoundTrips(events));
    return 0;
}
