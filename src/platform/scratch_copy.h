#pragma once
// Scratch copies: files copied aside for the rest of a run and thrown away with their folder.

#include <string>

namespace platform {

// Copies source to a new file at target, whose folder must be private to the user (a work
// folder). The source is opened as ReadOnlyFile::Open opens it: a link, a pipe, a device or an
// unreadable file is refused with the reason, and nothing waits on a pipe. The kernel copies where
// it can (sharing blocks where the file system can), plain reads and writes where it cannot; a
// source written to meanwhile is copied up to where it ends by then. The copy keeps the source's
// modification time and is readable by the user only. It is not flushed to disk: a scratch copy
// that a crash loses goes with the run that needed it. Throws platform::Error naming the file and
// the reason; a failed copy leaves nothing at target.
void CopyScratchFile(const std::string& source, const std::string& target);

}  // namespace platform
