/*
 * Replaces the running program with another through execv, arguments passed as given; returns only
 * by throwing.
 */
#include "platform/program_handover.h"

#include <unistd.h>

#include <cerrno>

#include "platform/error.h"
#include "platform/posix/descriptor.h"

namespace platform {

void HandOverTo(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    // Reached only when execv failed; errno tells why.
    throw SystemFailure(Operation::Execute, program, errno);
}

}  // namespace platform
