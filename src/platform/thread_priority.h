#pragma once
// Yielding the processor and the disk: the calling thread steps back behind everything else the
// machine runs (the database server's users first), as the tools that read a whole database do.

namespace platform {

// Lowers the calling thread, and only it, to a nice value of at least 10 and the lowest level of
// the best-effort I/O class. Only ever lowers: a thread already running lower keeps its place (an
// idle I/O class stays idle). Best effort: what the system refuses is left as it was. Safe to call
// in a child between fork and exec (no allocation, no lock).
void LowerThisThreadPriority();

}  // namespace platform
