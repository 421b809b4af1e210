#include "x_desktop.h"

#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "gui_test_support.h"
#include "platform/process.h"
#include "test_support.h"

namespace wm_testing {
namespace {

// Bounds the start of the whole desktop on a busy machine; it comes up in about a second.
constexpr auto kStartPatience = std::chrono::seconds(60);
// Bounds its tear-down, which takes well under a second.
constexpr auto kStopPatience = std::chrono::seconds(60);
const char* const kPrograms[] = {"Xvfb", "openbox", "trayer", "xdotool"};

std::string missingPrograms;
std::string startFailure;

std::string FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// One program of the desktop. A thread of its own reads its output to the end, so that it never
// blocks on a full pipe; the lines it reads are what a program announces when it is ready.
class DesktopProgram {
public:
    explicit DesktopProgram(std::vector<std::string> arguments) {
        const std::string program = FindOnPath(arguments.front());
        process_ = platform::Process::Start({program, std::move(arguments), {}});
        reader_ = std::thread([this] { ReadToTheEnd(); });
    }
    ~DesktopProgram() {
        process_->Interrupt();
        process_->Wait();
        reader_.join();
    }
    DesktopProgram(const DesktopProgram&) = delete;
    DesktopProgram& operator=(const DesktopProgram&) = delete;

    // The first whole line of output the test accepts; empty when the program ended first or
    // patience ran out.
    std::string AwaitLine(const std::function<bool(const std::string&)>& wanted) {
        std::unique_lock lock(mutex_);
        std::string found;
        announced_.wait_for(lock, kStartPatience, [&] {
            for (std::size_t start = 0, end; (end = output_.find('\n', start)) != std::string::npos; start = end + 1) {
                std::string line = output_.substr(start, end - start);
                if (wanted(line)) {
                    found = std::move(line);
                    return true;
                }
            }
            return ended_;
        });
        return found;
    }
    std::string Output() {
        std::lock_guard lock(mutex_);
        return output_;
    }

private:
    void ReadToTheEnd() {
        char buffer[1024];
        std::size_t got;
        try {
            while ((got = process_->ReadOutput(buffer, sizeof buffer)) > 0) {
                std::lock_guard lock(mutex_);
                output_.append(buffer, got);
                announced_.notify_all();
            }
        } catch (const std::exception&) {
        }
        std::lock_guard lock(mutex_);
        ended_ = true;
        announced_.notify_all();
    }

    std::unique_ptr<platform::Process> process_;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable announced_;
    std::string output_;
    bool ended_ = false;
};

// Our own connection to the display, for what the window manager says about windows.
class XConnection {
public:
    explicit XConnection(const std::string& display) {
        connection_ = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(connection_)) return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~XConnection() { xcb_disconnect(connection_); }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    bool Connected() const { return root_ != 0; }
    xcb_window_t Root() const { return root_; }

    xcb_atom_t Atom(const char* name) {
        auto cookie = xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(connection_, cookie, nullptr), &std::free);
        return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }

    // The property's first 32-bit value; nothing when it is not set.
    std::optional<std::uint32_t> Property(xcb_window_t window, const char* name) {
        const auto values = Values(window, name);
        if (values.empty()) return std::nullopt;
        return values.front();
    }

    // Every 32-bit value of the property.
    std::vector<std::uint32_t> Values(xcb_window_t window, const char* name) {
        auto cookie = xcb_get_property(connection_, 0, window, Atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096);
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(connection_, cookie, nullptr), &std::free);
        if (!reply || reply->format != 32) return {};
        const auto* values = static_cast<std::uint32_t*>(xcb_get_property_value(reply.get()));
        return std::vector<std::uint32_t>(values, values + xcb_get_property_value_length(reply.get()) / 4);
    }

    // The deepest mapped window at a point of the screen, the one a click there goes to.
    xcb_window_t WindowAt(QPoint point) {
        xcb_window_t window = root_;
        for (;;) {
            auto cookie = xcb_translate_coordinates(connection_, root_, window, static_cast<std::int16_t>(point.x()),
                                                    static_cast<std::int16_t>(point.y()));
            std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> reply(
                xcb_translate_coordinates_reply(connection_, cookie, nullptr), &std::free);
            if (!reply || reply->child == XCB_NONE) return window;
            window = reply->child;
        }
    }

    // Whether the window manager lists a dock among the windows it manages.
    bool ManagesADock() {
        const xcb_atom_t dock = Atom("_NET_WM_WINDOW_TYPE_DOCK");
        for (const std::uint32_t window : Values(root_, "_NET_CLIENT_LIST")) {
            const auto types = Values(window, "_NET_WM_WINDOW_TYPE");
            if (std::find(types.begin(), types.end(), dock) != types.end()) return true;
        }
        return false;
    }

    bool SelectionOwned(const char* name) {
        auto cookie = xcb_get_selection_owner(connection_, Atom(name));
        std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
            xcb_get_selection_owner_reply(connection_, cookie, nullptr), &std::free);
        return reply && reply->owner != XCB_NONE;
    }

    // Waits, on the root window's events, until the condition holds; false when patience runs out.
    bool AwaitOnRoot(const std::function<bool()>& condition) {
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
        const auto deadline = std::chrono::steady_clock::now() + kStartPatience;
        while (!condition()) {
            // An event read meanwhile may be the one that changed things: look again at once.
            if (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                std::free(event);
                continue;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || xcb_connection_has_error(connection_)) return false;
            pollfd wait{xcb_get_file_descriptor(connection_), POLLIN, 0};
            ::poll(&wait, 1, static_cast<int>(left.count()));
        }
        return true;
    }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
};

std::unique_ptr<XConnection> xConnection;

// The tests' verdicts are in when the desktop is taken down: a program of it that does not stop must
// not hang the run. Past the bound, this says where it stuck and ends the program with the verdict
// (the desktop's programs end with it).
class TearDownBound {
public:
    TearDownBound() : watcher_([this] { Watch(); }) {}
    ~TearDownBound() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        watcher_.join();
    }
    TearDownBound(const TearDownBound&) = delete;
    TearDownBound& operator=(const TearDownBound&) = delete;

    void At(const char* step) { step_.store(step); }

private:
    void Watch() {
        std::unique_lock lock(mutex_);
        if (ended_.wait_for(lock, kStopPatience, [this] { return done_; })) return;
        std::fprintf(stderr, "\nthe desktop did not stop in time, while %s\n", step_.load());
        std::fflush(stderr);
        ::_exit(::testing::UnitTest::GetInstance()->Passed() ? 0 : 1);
    }

    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::atomic<const char*> step_{""};
    std::thread watcher_;  // last: it starts once the rest is ready
};

class XDesktop : public ::testing::Environment {
public:
    void SetUp() override {
        for (const char* program : kPrograms)
            if (FindOnPath(program).empty())
                missingPrograms += (missingPrograms.empty() ? "" : ", ") + std::string(program);
        if (!missingPrograms.empty()) {
            missingPrograms = "needs a window manager desktop; not installed: " + missingPrograms;
        } else {
            startFailure = Start();
        }
        if (!missingPrograms.empty() || !startFailure.empty()) qputenv("QT_QPA_PLATFORM", "offscreen");
        application_ = gui_testing::NewTestApplication();
    }

    void TearDown() override {
        TearDownBound bound;
        bound.At("closing the application");
        delete application_;
        xConnection.reset();
        bound.At("stopping the desktop's programs");
        while (!programs_.empty()) programs_.pop_back();  // the tray and the window manager before the display
    }

private:
    std::string Start() {
        programs_.push_back(std::make_unique<DesktopProgram>(
            std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"}));
        // Xvfb writes the display's number once it takes connections.
        const std::string number = programs_.back()->AwaitLine([](const std::string& line) {
            return !line.empty() && line.find_first_not_of("0123456789") == std::string::npos;
        });
        if (number.empty()) return "Xvfb did not start: " + programs_.back()->Output();
        const std::string display = ":" + number;
        ::setenv("DISPLAY", display.c_str(), 1);
        xConnection = std::make_unique<XConnection>(display);
        if (!xConnection->Connected()) return "cannot connect to Xvfb on " + display;
        // openbox runs its startup command once it manages windows. A panel trayer shows before then
        // now and then is never managed, so never placed nor shown, and an icon docked in it stays unseen.
        programs_.push_back(
            std::make_unique<DesktopProgram>(std::vector<std::string>{"openbox", "--startup", "echo openbox-running"}));
        if (programs_.back()->AwaitLine([](const std::string& line) { return line == "openbox-running"; }).empty())
            return "openbox did not come up: " + programs_.back()->Output();
        // The panel is as wide as one icon from the start: one that grows when the icon comes now and
        // then stays where its empty self stood, half off the screen.
        programs_.push_back(std::make_unique<DesktopProgram>(std::vector<std::string>{
            "trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "24", "--height", "28",
            "--SetDockType", "true", "--transparent", "false"}));
        if (!xConnection->AwaitOnRoot(
                [] { return xConnection->SelectionOwned("_NET_SYSTEM_TRAY_S0") && xConnection->ManagesADock(); }))
            return "trayer did not come up: " + programs_.back()->Output();
        // Qt on this display, with the tray of the X desktop rather than a session bus's.
        qputenv("QT_QPA_PLATFORM", "xcb");
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("QT_QPA_PLATFORMTHEME");
        return {};
    }

    QApplication* application_ = nullptr;
    std::vector<std::unique_ptr<DesktopProgram>> programs_;
};

[[maybe_unused]] ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new XDesktop);

}  // namespace

const std::string& MissingPrograms() { return missingPrograms; }

const std::string& StartFailure() { return startFailure; }

std::uint32_t ActiveWindow() { return xConnection->Property(xConnection->Root(), "_NET_ACTIVE_WINDOW").value_or(0); }

int WindowState(std::uint32_t window) {
    return static_cast<int>(xConnection->Property(window, "WM_STATE").value_or(0));
}

bool HasProperty(std::uint32_t window, const char* name) { return xConnection->Property(window, name).has_value(); }

FrameExtents FrameOf(std::uint32_t window) {
    const auto values = xConnection->Values(window, "_NET_FRAME_EXTENTS");
    if (values.size() != 4) return {};
    return {static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2]),
            static_cast<int>(values[3])};
}

bool StacksAbove(std::uint32_t a, std::uint32_t b) {
    const auto order = xConnection->Values(xConnection->Root(), "_NET_CLIENT_LIST_STACKING");
    const auto at = [&order](std::uint32_t window) {
        return std::find(order.begin(), order.end(), window) - order.begin();
    };
    return at(a) < static_cast<long>(order.size()) && at(b) < at(a);
}

std::uint32_t WindowAt(QPoint point) { return xConnection->WindowAt(point); }

bool Xdotool(const std::string& arguments) {
    const auto run = testing_support::RunCommand("xdotool " + arguments);
    EXPECT_EQ(run.exitCode, 0) << "xdotool " << arguments << ": " << run.output;
    return run.exitCode == 0;
}

bool ClickAt(QPoint point, int button) {
    return Xdotool("mousemove " + std::to_string(point.x()) + " " + std::to_string(point.y()) + " click " +
                   std::to_string(button));
}

}  // namespace wm_testing
