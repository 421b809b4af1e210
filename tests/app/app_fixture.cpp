#include "app_fixture.h"

#ifdef _WIN32
#include <filesystem>
#else
#include <sys/stat.h>
#endif

#include "ibman/tool_folder.h"

namespace app_testing {
namespace {

// Raises the factory's alive count when built and lowers it when destroyed, so a test can check
// that none outlive a run. alive_ and events_ refer into the factory, which must outlive every
// indicator it made.
class CountedIndicator : public app::BusyIndicator {
public:
    CountedIndicator(int& alive, std::vector<std::string>& events) : alive_(alive), events_(events) { ++alive_; }
    ~CountedIndicator() override { --alive_; }
    void SetText(const std::string& text) override { events_.push_back("text " + text); }
    void ShowMeter(const std::string& text) override { events_.push_back("meter " + text); }
    // Only a full meter is logged, so event lists do not depend on how many steps a run reports.
    void SetMeterPercent(int percent) override {
        if (percent == 100) events_.push_back("full");
    }
    void RemoveMeter() override { events_.push_back("meter removed"); }

private:
    int& alive_;
    std::vector<std::string>& events_;
};

}  // namespace

std::unique_ptr<app::BusyIndicator> CountingIndicators::ShowBusyIndicator(const std::string& text) {
    ++created;
    lastText = text;
    return std::make_unique<CountedIndicator>(alive, events);
}

// folder is declared before registry and aliases, so it already exists when their initializers use
// it.
AppFixture::AppFixture() : registry(folder / "registry"), aliases("FABRANO_ALIASES", folder / "aliases.ini") {
    // The trailing '/' lets later paths be built by plain concatenation, as in serverDir +
    // "zopdatasources.ini".
    serverDir = folder / "zop/";
    configPath = folder / "config.ini";
    core.SetConfigPath(configPath);
    testing_support::MakeFolders(serverDir);
    testing_support::MakeFolders(folder / "fb/bin");
    testing_support::MakeFolders(folder / "copias");
    WriteDataSources("CORVANTA=" + serverDir + "CORVANTA.FDB, USER=SYSDBA\n");
    const std::string tool = folder / "fb/bin/" + ibman::BackupToolName();
#ifdef _WIN32
    std::filesystem::copy_file(testing_support::BinaryFolder() + "\\stand-in\\gbak.exe", tool);
#else
    // The script saves each argument on its own line. The loop leaves $last set to the final
    // argument, which is the backup target. With code 0 the target gets "backup of <name>", so
    // /x/BASE.GBK holds "backup of BASE.GBK".
    testing_support::WriteFile(tool,
                               "#!/bin/sh\n"
                               "dir=$(dirname \"$0\")\n"
                               "printf '%s\\n' \"$@\" > \"$dir/arguments\"\n"
                               "printf '%s' \"$ISC_PASSWORD\" > \"$dir/password\"\n"
                               "nice > \"$dir/nice\"\n"
                               "for last; do :; done\n"
                               "printf 'gbak:readied database\\r\\ngbak:closing file\\r\\n'\n"
                               "code=$(cat \"$dir/exit-code\" 2>/dev/null || echo 0)\n"
                               "[ \"$code\" = 0 ] && printf 'backup of %s\\n' \"$(basename \"$last\")\" > \"$last\"\n"
                               // A tool that fails has written part of its backup, as a real one would.
                               "[ \"$code\" = 0 ] || printf 'the start of a backup' > \"$last\"\n"
                               "exit $code\n");
    ::chmod(tool.c_str(), 0755);
#endif
    platform::RegistryKey::Open(platform::RegistryRoot::LocalMachine,
                                "Software\\Firebird Project\\Firebird Server\\Instances", true)
        ->SetString("DefaultInstance", folder / "fb/");
}

// Clears the frozen clock so it does not leak into later tests.
AppFixture::~AppFixture() { platform::SetClockForTesting({}); }

void AppFixture::WriteConfig(const std::string& settingsLines) {
    testing_support::WriteFile(configPath, "[Settings]\n" + settingsLines);
}

void AppFixture::LoadConfig(const std::string& destinations, int keep, const std::string& moreLines) {
    testing_support::MakeFolders(Path("espelho"));
    WriteConfig("BROKERDIR=" + serverDir + "\nDESTINO=" + destinations + "\nARMAZENAR=" + std::to_string(keep) + "\n" +
                moreLines);
    core.LoadSettings();
}

void AppFixture::WriteDataSources(const std::string& lines) {
    testing_support::WriteFile(serverDir + "zopdatasources.ini", "[DataSources]\n" + lines);
}

// The script treats a missing exit-code file as 0.
void AppFixture::SetToolExitCode(int code) {
    testing_support::WriteFile(folder / "fb/bin/exit-code", std::to_string(code));
}

std::string AppFixture::ToolArguments() const { return testing_support::ReadFile(folder / "fb/bin/arguments"); }

std::string AppFixture::ToolPassword() const { return testing_support::ReadFile(folder / "fb/bin/password"); }

void AppFixture::SetClock(int year, int month, int day, int hour, int minute) {
    platform::DateTime value = 0;
    // The two trailing fields are zero: SetClock(2004, 5, 31, 17, 20) freezes the clock at 17:20
    // exactly.
    platform::TryEncodeDateTime({year, month, day, hour, minute, 0, 0}, value);
    platform::SetClockForTesting([value] { return value; });
}

}  // namespace app_testing
