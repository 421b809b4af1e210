// ipes-benchmark: the event channel's send-to-answer round trip against zop-server-sim, next to a
// pipe ping-pong between two processes, both as median and 99th percentile, and the ratio of the
// medians. The two run in alternating blocks, so that a machine busy with other work weighs on
// both alike.
//   ipes-benchmark [--events N] [--synchronized]

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "serverlink/ip_event.h"

namespace {

using Clock = std::chrono::steady_clock;

// Untimed round trips of each kind before measuring, and the number of alternating measuring
// blocks.
constexpr int kWarmUp = 100;
constexpr int kBlocks = 10;

double Quantile(std::vector<double> micros, double q) {
    std::sort(micros.begin(), micros.end());
    // Takes the samples by value so sorting leaves the caller's vector alone. It picks index
    // floor(q·n), clamped to n−1. With 5000 samples, q 0.99 gives index 4950 and q 0.5 gives 2500,
    // the upper of the two middle values. With one sample, both give index 0.
    return micros[std::min(micros.size() - 1, static_cast<std::size_t>(q * micros.size()))];
}

void Report(const char* what, const std::vector<double>& micros) {
    std::printf("%-34s %7zu round trips  median %8.1f us  p99 %8.1f us\n", what, micros.size(), Quantile(micros, 0.5),
                Quantile(micros, 0.99));
}

template <typename RoundTrip>
double Time(RoundTrip&& roundTrip) {
    auto start = Clock::now();
    roundTrip();
    // The elapsed time is returned in microseconds as a double.
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// zop-server-sim on a channel of its own, and this process's instance that sends to it.
class ChannelPeer {
public:
    // The process id in the suffix gives each benchmark run its own channel, apart from the
    // server's.
    explicit ChannelPeer(bool synchronized) : suffix_("_bench_" + std::to_string(::getpid())) {
        platform::ProcessOptions options;
        options.program = platform::ProgramFolder() + "zop-server-sim";
        options.arguments = {options.program, "--suffix", suffix_, "--quiet"};
        if (synchronized) options.arguments.push_back("--synchronized");
        sim_ = platform::Process::Start(options);
        std::string output;
        char buffer[256];
        // zop-server-sim prints "registered" only after setting its target name, so sending starts
        // only once the target exists. A read of 0 bytes means its output ended before that, so
        // the benchmark exits with 1.
        while (output.find("registered") == std::string::npos) {
            std::size_t count = sim_->ReadOutput(buffer, sizeof buffer);
            if (count == 0) {
                std::fprintf(stderr, "zop-server-sim did not start\n");
                std::exit(1);
            }
            output.append(buffer, count);
        }
        channel_ = std::make_unique<serverlink::TIPEvent>(suffix_);
    }
    ~ChannelPeer() {
        // The channel is closed before the sim is interrupted. Draining its output to the end lets
        // it finish printing before Wait reaps it.
        channel_.reset();
        sim_->Interrupt();
        char buffer[256];
        while (sim_->ReadOutput(buffer, sizeof buffer) > 0) {
        }
        sim_->Wait();
    }
    void RoundTrip(std::int32_t value) {
        std::int32_t value1 = value, value2 = 0;
        std::string text;
        // The answered values and text are discarded; only the round trip's duration is used.
        channel_->SendEvent("QUENDREL/ZOP_SERVER/1.0", 20000, value1, value2, text);
    }

private:
    std::string suffix_;
    std::unique_ptr<platform::Process> sim_;
    std::unique_ptr<serverlink::TIPEvent> channel_;
};

// A child process that echoes every byte written to it.
class PipePeer {
public:
    PipePeer() {
        int toChild[2], toParent[2];
        if (::pipe(toChild) != 0 || ::pipe(toParent) != 0) std::exit(1);
        pid_ = ::fork();
        // The child closes the ends it does not use and echoes one byte at a time until a read
        // fails. It leaves through _exit so that no atexit handlers or stdio flushes run in the
        // copy of the parent.
        if (pid_ == 0) {
            ::close(toChild[1]);
            ::close(toParent[0]);
            char byte;
            while (::read(toChild[0], &byte, 1) == 1)
                if (::write(toParent[1], &byte, 1) != 1) break;
            ::_exit(0);
        }
        ::close(toChild[0]);
        ::close(toParent[1]);
        toChild_ = toChild[1];
        fromChild_ = toParent[0];
    }
    // Closing toChild_ gives the child end-of-file, so it leaves its echo loop and waitpid can
    // reap it.
    ~PipePeer() {
        ::close(toChild_);
        ::close(fromChild_);
        ::waitpid(pid_, nullptr, 0);
    }
    void RoundTrip() {
        char byte = 'x';
        // Any short write or read ends the benchmark, since the timings would no longer be
        // comparable.
        if (::write(toChild_, &byte, 1) != 1 || ::read(fromChild_, &byte, 1) != 1) std::exit(1);
    }

private:
    pid_t pid_ = -1;
    int toChild_ = -1, fromChild_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
    int events = 5000;
    bool synchronized = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Counts below 1, including a non-numeric value that atoi reads as 0, become 1, so every
        // sample vector holds at least one value.
        if (arg == "--events" && i + 1 < argc) events = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--synchronized") synchronized = true;
        else {
            std::fprintf(stderr, "Usage: ipes-benchmark [--events N] [--synchronized]\n");
            return 2;
        }
    }
    // Line buffering makes each report line appear at once even when stdout is a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    ChannelPeer channel(synchronized);
    PipePeer pipe;
    for (int i = 0; i < kWarmUp; ++i) {
        channel.RoundTrip(i);
        pipe.RoundTrip();
    }
    std::vector<double> channelMicros, pipeMicros;
    for (int block = 0; block < kBlocks; ++block) {
        // The remainder goes to the first blocks: 5003 events give blocks 0–2 501 round trips each
        // and blocks 3–9 500 each.
        const int count = events / kBlocks + (block < events % kBlocks ? 1 : 0);
        for (int i = 0; i < count; ++i) channelMicros.push_back(Time([&] { channel.RoundTrip(i); }));
        for (int i = 0; i < count; ++i) pipeMicros.push_back(Time([&] { pipe.RoundTrip(); }));
    }
    Report(synchronized ? "event channel (synchronized sim)" : "event channel send-to-answer", channelMicros);
    Report("pipe ping-pong (2 processes)", pipeMicros);
    // A ratio above 1 means the channel's median round trip is slower than the pipe's.
    std::printf("channel / pipe, ratio of medians  %.2f\n", Quantile(channelMicros, 0.5) / Quantile(pipeMicros, 0.5));
    return 0;
}
