#pragma once
// How many processors this process may run on: the machine's, or fewer when it was confined to
// some (taskset, a container's CPU set). At least 1.

namespace platform {

int UsableProcessors();

}  // namespace platform
