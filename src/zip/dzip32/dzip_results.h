#pragma once
// What libdzip32's entry point "dzip" returns, and the messages it sends through the record's
// message callback (lpsz1: the item, file or archive, lpsz2: the reason).

#include <cstdint>

namespace compression {

inline constexpr std::int32_t kDzipSuccess = 0;
inline constexpr std::int32_t kDzipNothingToDo = 1;          // nothing matched, or all of it was left out
inline constexpr std::int32_t kDzipBadCommand = 2;           // no record, wrong size, no archive or item list
inline constexpr std::int32_t kDzipUnsupportedFunction = 3;  // every code but 4
inline constexpr std::int32_t kDzipReadError = 4;            // an item that exists could not be read
inline constexpr std::int32_t kDzipWriteError = 5;           // the archive could not be opened or written
inline constexpr std::int32_t kDzipCancelled = 6;            // a status callback asked to stop

// Extra1: how many threads deflate, at most kDzipMostThreads; 0 (the default) as many as there are
// processors the caller may run on. The archive is the same byte for byte whatever the count.
inline constexpr std::int32_t kDzipMostThreads = 32;
// Extra2 flag: an item still being written (a platform::FileBeingWritten holds it) is read as it
// grows and taken as whole once its writer lets it go; a caller whose writer failed cancels
// through a status callback, which is asked while the library waits.
inline constexpr std::int32_t kDzipFollowWriters = 1;

// The one function code the library carries out: add the item list to the archive.
inline constexpr std::int32_t kDzipAddFunction = 4;

inline constexpr std::int32_t kDzipMessageItemSkipped = 1;
inline constexpr std::int32_t kDzipMessageReadError = 2;
inline constexpr std::int32_t kDzipMessageWriteError = 3;
// A file found among the items but not packed: a link, a pipe, socket or device, a file that
// cannot be read (also one gone by the time it is written), or a folder that cannot be listed or
// searched. The archive is made without it.
inline constexpr std::int32_t kDzipMessageFileLeftOut = 4;

}  // namespace compression
