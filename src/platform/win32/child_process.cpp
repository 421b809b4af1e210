/*
 * Quotes each argument so that the child's C runtime splits the command line back into the same
 * list, makes a job that ends its processes when it closes, and builds the attribute list that
 * limits which handles a child inherits. An InheritedHandles object owns both the handle array and
 * the buffer the list lives in, and the list points into both. The object must therefore outlive
 * any process start that uses List(), and it cannot be copied.
 */
#include "platform/win32/child_process.h"

#include <algorithm>

namespace platform::win32 {
namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v'; }

// An argument with no blank and no quote mark goes in as it is; any other argument, an empty one
// included, is quoted. Backslashes are only counted until the next character shows whether they
// escape it. Before a quote mark, n backslashes become 2n+1, so one backslash followed by a quote
// mark goes out as three backslashes and the quote mark. Before anything else they go out
// unchanged.
void AppendQuoted(std::wstring& line, const std::wstring& argument) {
    if (!argument.empty() &&
        std::none_of(argument.begin(), argument.end(), [](wchar_t c) { return IsBlank(c) || c == L'"'; })) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') backslashes = backslashes * 2 + 1;
        line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    // Before the closing quote mark every backslash is doubled, or it would escape it.
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

}  // namespace

std::wstring CommandLine(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return {};
    // A file name never holds a quote mark; one in the name would end it early.
    std::wstring name = Wide(arguments.front());
    std::erase(name, L'"');
    std::wstring line = L"\"" + name + L"\"";
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        line += L' ';
        AppendQuoted(line, Wide(arguments[i]));
    }
    return line;
}

Handle KillOnCloseJob() {
    Handle job(::CreateJobObjectW(nullptr, nullptr));
    if (!job.Valid()) return job;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
        return Handle();
    return job;
}

InheritedHandles::InheritedHandles(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    // The first call only asks for the size and fails with that size filled in. The second call
    // builds the list in storage_, which is never resized afterwards, so the list stays where it
    // was built.
    if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
    if (!::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                     handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
        // The error code is kept across the delete so that a null List() still reports why the
        // update failed.
        const DWORD code = ::GetLastError();
        ::DeleteProcThreadAttributeList(list);
        ::SetLastError(code);
        return;
    }
    // Set only once the list holds the handles; after a failure list_ stays null, so the
    // destructor never deletes a list a second time.
    list_ = list;
}

InheritedHandles::~InheritedHandles() {
    if (list_) ::DeleteProcThreadAttributeList(list_);
}

}  // namespace platform::win32
