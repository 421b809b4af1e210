#pragma once
// Marks the entry points a shared library built here exports; the rest of it stays hidden.

#ifdef _WIN32
#define FABRANO_EXPORT __declspec(dllexport)
#else
#define FABRANO_EXPORT __attribute__((visibility("default")))
#endif
