// zop-server-sim: a stand-in for the ERP's application server on the event channel.
// It registers under its target name, answers every event and prints one line per event:
//   event <number> <value1> <value2>
// (the values as received), flushed at once. SIGTERM or SIGINT end it cleanly: the target record
// is freed and "stopped" is printed.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/main_thread_queue.h"
#include "platform/process_info.h"
#include "platform/termination_watch.h"
#include "serverlink/ip_event.h"
#include "serverlink/log_files.h"

namespace {

const char kUsage[] =
    "Usage: zop-server-sim [options]\n"
    "  --target NAME        target name (default QUENDREL/ZOP_SERVER/1.0)\n"
    "  --suffix TEXT        channel suffix (default empty: the server's channel)\n"
    "  --delay-ms N         wait N ms in the handler before answering\n"
    "  --first-delay-ms N   wait N ms more on the first event (holds the receiver busy)\n"
    "  --set-values V1,V2   answer with these values instead of the received ones\n"
    "  --fail EVENT         the handler raises on this event (repeatable); --fail-all on every one\n"
    "  --synchronized       deliver on the main thread instead of the receiver thread\n"
    "  --log-level N        log level (also FABRANO_LOG_LEVEL; logs go to FABRANO_LOG_FOLDER)\n"
    "  --quiet              print only the start and stop lines (for benchmarks)\n";

// Settings from the command line. Defaults answer every event at once with its values unchanged.
struct Options {
    std::string target = "QUENDREL/ZOP_SERVER/1.0";
    std::string suffix;
    int delayMs = 0;
    int firstDelayMs = 0;
    bool setValues = false;
    std::int32_t value1 = 0, value2 = 0;
    std::set<std::int32_t> failOn;
    bool failAll = false;
    bool synchronized = false;
    bool quiet = false;
};

[[noreturn]] void Usage(int code) {
    std::fputs(kUsage, code == 0 ? stdout : stderr);
    std::exit(code);
}

// next() takes the following argument or exits with usage code 2 when there is none. Numeric
// options go through atoi, so text that is not a number becomes 0. --log-level writes serverlink's
// global level directly.
Options Parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) Usage(2);
            return argv[++i];
        };
        if (arg == "--target") options.target = next();
        else if (arg == "--suffix") options.suffix = next();
        else if (arg == "--delay-ms") options.delayMs = std::atoi(next().c_str());
        else if (arg == "--first-delay-ms") options.firstDelayMs = std::atoi(next().c_str());
        else if (arg == "--set-values") {
            std::string values = next();
            auto comma = values.find(',');
            if (comma == std::string::npos) Usage(2);
            options.setValues = true;
            // "12,34" gives value1 12 and value2 34; a value without a comma has already exited
            // with code 2.
            options.value1 = static_cast<std::int32_t>(std::strtol(values.substr(0, comma).c_str(), nullptr, 10));
            options.value2 = static_cast<std::int32_t>(std::strtol(values.substr(comma + 1).c_str(), nullptr, 10));
        } else if (arg == "--fail") options.failOn.insert(static_cast<std::int32_t>(std::atoi(next().c_str())));
        else if (arg == "--fail-all") options.failAll = true;
        else if (arg == "--synchronized") options.synchronized = true;
        else if (arg == "--log-level") serverlink::LogLevel = std::atoi(next().c_str());
        else if (arg == "--quiet") options.quiet = true;
        else if (arg == "--help") Usage(0);
        else Usage(2);
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    // Environment settings are loaded before parsing, so --log-level overrides the level taken
    // from the environment.
    serverlink::LoadLogSettingsFromEnvironment();
    Options options = Parse(argc, argv);

    // A stop request (SIGTERM, SIGINT) only wakes the main thread, which then leaves its loop.
    std::atomic<bool> stopping{false};
    // Besides setting the flag, the callback posts an empty task so that the waiting main thread
    // wakes and checks stopping.
    platform::TerminationWatch stopWatch([&stopping] {
        stopping = true;
        platform::MainThread().Post([] {});
    });

    try {
        serverlink::TIPEvent channel(options.suffix);
        channel.SetSynchronized(options.synchronized);
        // The handler captures options by reference and resets firstDelayMs in it; options lives
        // until main returns, past the channel.
        channel.SetOnEvent([&options](serverlink::TIPEvent*, std::int32_t eventNo, std::int32_t& value1,
                                      std::int32_t& value2, std::string&) {
            if (!options.quiet) {
                std::printf("event %d %d %d\n", eventNo, value1, value2);
                std::fflush(stdout);
            }
            // Only the first event adds firstDelayMs. For example, --delay-ms 10 --first-delay-ms
            // 500 makes the first event wait 510 ms and each later event 10 ms.
            int delay = options.delayMs + options.firstDelayMs;
            options.firstDelayMs = 0;
            if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            // The throw comes after the print and the delay. Without --set-values the values stay
            // as received, so the answer carries them back unchanged.
            if (options.failAll || options.failOn.count(eventNo))
                throw std::runtime_error("simulated failure of event " + std::to_string(eventNo));
            if (options.setValues) {
                value1 = options.value1;
                value2 = options.value2;
            }
        });
        // The target name is set last, after the mode and the handler are in place.
        channel.SetTargetName(options.target);
        // This line is printed even with --quiet; ipes-benchmark waits for "registered" before it
        // sends anything.
        std::printf("registered %s slot %d pid %u\n", options.target.c_str(), channel.Slot(),
                    static_cast<unsigned>(platform::CurrentProcessId()));
        std::fflush(stdout);

        // The main thread waits for a stop request; in synchronized mode it also runs the deliveries
        // the receiver thread hands over.
        while (!stopping) platform::ProcessMessages(std::chrono::milliseconds(200));
    } catch (const std::exception& error) {
        // An exception during setup or the loop ends the process with 1, and "stopped" is not
        // printed.
        std::fprintf(stderr, "zop-server-sim: %s\n", error.what());
        return 1;
    }
    // Reached only after the channel has been destroyed at the end of the try block.
    std::printf("stopped\n");
    std::fflush(stdout);
    return 0;
}
