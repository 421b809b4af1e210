#pragma once
// How many files the process may hold open at once.

#include <cstdint>

namespace platform {

// Raises the process's own limit on open files toward wanted, never beyond what the system
// allows it and never lowering it; returns the limit then in force (wanted when there is none).
std::uint64_t RaiseOpenFileLimit(std::uint64_t wanted);

}  // namespace platform
