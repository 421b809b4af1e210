#include "gui_win32/single_instance.h"

#include <optional>
#include <vector>

#include "app/desktop/instance_answers.h"
#include "gui_win32/message_pump.h"
#include "platform/canonical_path.h"
#include "platform/error.h"
#include "platform/instance_rendezvous.h"
#include "platform/stable_hash.h"
#include "platform/win32/owner_only.h"
#include "texts/failure_text.h"

namespace gui_win32 {
namespace {

// A launch that finds the settings held waits this long for the answer: the running one answers
// as soon as its message loop turns, which a start-up may hold back a little.
constexpr DWORD kAnswerWaitMs = 30000;
// A launch that meets a process closing down tries again, a few times at the most.
constexpr int kMostClaims = 3;

std::string MeetingName(const std::string& settings) { return "bandeja-" + platform::StableHash(settings); }

// The process at the other end of the pipe, when it runs as this user: a pipe name is open to the
// whole machine, and another user may have made it first to hear or answer our launches.
std::optional<ULONG> UsersServer(HANDLE pipe) {
    ULONG serverId = 0;
    if (!::GetNamedPipeServerProcessId(pipe, &serverId)) return std::nullopt;
    platform::win32::Handle server(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, serverId));
    HANDLE token = nullptr;
    if (!server.Valid() || !::OpenProcessToken(server.Get(), TOKEN_QUERY, &token)) return std::nullopt;
    platform::win32::Handle ownedToken(token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    if (size == 0 || !::GetTokenInformation(token, TokenUser, user.data(), size, &size)) return std::nullopt;
    if (!platform::win32::IsUsersSid(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid)) return std::nullopt;
    return serverId;
}

// Reads one line through an overlapped handle, waiting at most the time; empty when none came.
std::string ReadLine(HANDLE pipe, DWORD milliseconds) {
    platform::win32::Handle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::string line;
    const DWORD deadline = ::GetTickCount() + milliseconds;
    while (line.find('\n') == std::string::npos && line.size() < 64) {
        char part[64];
        OVERLAPPED read{};
        read.hEvent = event.Get();
        DWORD got = 0;
        if (!::ReadFile(pipe, part, sizeof part, nullptr, &read) && ::GetLastError() != ERROR_IO_PENDING) break;
        const DWORD left = deadline - ::GetTickCount();
        if (static_cast<LONG>(left) <= 0 || ::WaitForSingleObject(event.Get(), left) != WAIT_OBJECT_0) {
            ::CancelIo(pipe);
            ::GetOverlappedResult(pipe, &read, &got, TRUE);
            break;
        }
        if (!::GetOverlappedResult(pipe, &read, &got, FALSE)) break;
        line.append(part, got);
    }
    return line;
}

}  // namespace

SingleInstance::SingleInstance(const std::string& configPath) : settings_(platform::CanonicalPath(configPath)) {
    for (int claim = 0; claim < kMostClaims; ++claim)
        if (Claim()) return;
    answeredElsewhere_ = NoAnswer();
}

SingleInstance::~SingleInstance() {
    if (event_.Valid()) RemoveWaitHandle(event_.Get());
    if (pipe_.Valid() && state_ != State::Idle) {
        ::CancelIo(pipe_.Get());
        DWORD ignored = 0;
        ::GetOverlappedResult(pipe_.Get(), &pending_, &ignored, TRUE);
    }
}

bool SingleInstance::Claim() {
    try {
        // Held while this launch decides, so that two launches at once never both listen.
        platform::InstanceRendezvous rendezvous(MeetingName(settings_));
        pipeName_ = rendezvous.SocketPath();
        const std::wstring name = platform::win32::Wide(pipeName_);
        for (;;) {
            platform::win32::Handle running(
                ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
            if (running.Valid()) {
                const auto server = UsersServer(running.Get());
                if (!server)
                    throw platform::Error(platform::Operation::UseSocket, pipeName_,
                                          platform::Problem::OtherUsersObject, platform::ErrorKind::AccessDenied);
                // The running program may bring its window to the front, which this launch's user asked for.
                ::AllowSetForegroundWindow(*server);
                answeredElsewhere_ = Ask(running.Get());
                return answeredElsewhere_.has_value();
            }
            const DWORD error = ::GetLastError();
            // The one listener is busy with another launch: its turn comes. One that stays busy is a
            // program that does not answer, not a reason to start a second one.
            if (error == ERROR_PIPE_BUSY) {
                if (::WaitNamedPipeW(name.c_str(), kAnswerWaitMs)) continue;
                answeredElsewhere_ = NoAnswer();
                return true;
            }
            if (error != ERROR_FILE_NOT_FOUND)
                throw platform::SystemFailure(platform::Operation::UseSocket, pipeName_, static_cast<int>(error));
            break;
        }
        // Nobody listens: this launch does, the first and only instance of the name, open to its
        // user alone.
        platform::win32::NewObjectSecurity security(GENERIC_READ | GENERIC_WRITE);
        pipe_ = platform::win32::Handle(
            ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
                               PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 512,
                               512, 0, security.Attributes()));
        if (!pipe_.Valid())
            throw platform::SystemFailure(platform::Operation::UseSocket, pipeName_,
                                          static_cast<int>(::GetLastError()));
        event_ = platform::win32::Handle(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    } catch (const platform::Error& error) {
        app::TellUnchecked(settings_, texts::FailureText(error));
    }
    return true;
}

std::optional<int> SingleInstance::Ask(HANDLE running) {
    OVERLAPPED write{};
    platform::win32::Handle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    write.hEvent = event.Get();
    DWORD written = 0;
    if (!::WriteFile(running, app::kConfigureRequest, sizeof app::kConfigureRequest - 1, nullptr, &write) &&
        ::GetLastError() != ERROR_IO_PENDING)
        return std::nullopt;  // it went meanwhile
    if (::WaitForSingleObject(event.Get(), kAnswerWaitMs) != WAIT_OBJECT_0) {
        ::CancelIo(running);
        ::GetOverlappedResult(running, &write, &written, TRUE);
        return NoAnswer();
    }
    const std::string answer = ReadLine(running, kAnswerWaitMs);
    if (auto exitCode = app::TellAnswer(settings_, answer)) return exitCode;
    if (answer.empty() && ::GetLastError() == ERROR_BROKEN_PIPE) return std::nullopt;
    return NoAnswer();
}

int SingleInstance::NoAnswer() const { return app::TellNoAnswer(settings_); }

void SingleInstance::Serve(std::function<bool()> configure) {
    configure_ = std::move(configure);
    if (!pipe_.Valid()) return;
    AddWaitHandle(event_.Get(), [this] { Step(); });
    Listen();
}

void SingleInstance::Listen() {
    pending_ = OVERLAPPED{};
    pending_.hEvent = event_.Get();
    request_.clear();
    state_ = State::Connecting;
    if (::ConnectNamedPipe(pipe_.Get(), &pending_)) return;  // the event is set
    const DWORD error = ::GetLastError();
    if (error == ERROR_PIPE_CONNECTED) {
        ::SetEvent(event_.Get());
    } else if (error == ERROR_NO_DATA) {
        ::DisconnectNamedPipe(pipe_.Get());  // a launch came and went before it was heard
        ::SetEvent(event_.Get());
        readFailed_ = true;
    } else if (error != ERROR_IO_PENDING) {
        state_ = State::Idle;  // the pipe broke: later launches go unanswered
    }
}

// One step each time the event is set: the launch connected, its request came in part or whole,
// or it went after the answer.
void SingleInstance::Step() {
    DWORD got = 0;
    const bool completed = !readFailed_ && ::GetOverlappedResult(pipe_.Get(), &pending_, &got, FALSE);
    const bool connected = completed || (!readFailed_ && ::GetLastError() == ERROR_PIPE_CONNECTED);
    readFailed_ = false;
    if (state_ == State::Connecting && !connected) return Listen();
    if (state_ == State::Reading && completed) request_.append(buffer_, got);
    if (state_ == State::Draining || (state_ == State::Reading && !completed) || request_.size() > 64) {
        ::DisconnectNamedPipe(pipe_.Get());
        return Listen();
    }
    if (request_.find('\n') != std::string::npos) {
        Answer(request_ == app::kConfigureRequest && configure_() ? app::kWindowShownAnswer
                                                                  : app::kWindowNotShownAnswer);
        // The pipe is let go once the launch has read the answer and closed its end.
        state_ = State::Draining;
    } else {
        state_ = State::Reading;
    }
    pending_ = OVERLAPPED{};
    pending_.hEvent = event_.Get();
    ::ResetEvent(event_.Get());
    if (!::ReadFile(pipe_.Get(), buffer_, sizeof buffer_, nullptr, &pending_) && ::GetLastError() != ERROR_IO_PENDING) {
        readFailed_ = true;  // the launch went: the next step lets the pipe go
        ::SetEvent(event_.Get());
    }
}

void SingleInstance::Answer(const char* answer) {
    platform::win32::Handle done(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    OVERLAPPED write{};
    write.hEvent = done.Get();
    DWORD written = 0;
    // A few bytes into an empty buffer of 512: written at once.
    if (::WriteFile(pipe_.Get(), answer, static_cast<DWORD>(std::char_traits<char>::length(answer)), nullptr, &write) ||
        ::GetLastError() == ERROR_IO_PENDING)
        ::GetOverlappedResult(pipe_.Get(), &write, &written, TRUE);
}

}  // namespace gui_win32
