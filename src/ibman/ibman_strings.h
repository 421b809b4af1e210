/*
 * Holds the manager's user-facing texts as named constants, for messages, window captions and
 * button labels. ProgressWindow tells the OK state from the Cancel state by comparing its button's
 * text with kOkCaption.
 */
#pragma once
// The backup manager's user texts, kept together as the program's resource strings.

namespace ibman {

inline constexpr const char* kServerBusy = "Server busy";
inline constexpr const char* kNotInstalled = "Interbase not installed";
inline constexpr const char* kPipeNotCreated = "Comunication error in creation";
inline constexpr const char* kProcessNotCreated = "Error in backup processing";
// This is shown as the closing line when the tool never started and so has no exit code.
inline constexpr const char* kWithoutResult = "Without result";
inline constexpr const char* kBackupCaption = "Backup";
inline constexpr const char* kRestoreCaption = "Restore test";
inline constexpr const char* kProgressCaption = "Progress";
inline constexpr const char* kCancelCaption = "&Cancel";
inline constexpr const char* kOkCaption = "OK";
inline constexpr const char* kCopyError = "Error in database copy";
inline constexpr const char* kOperationAborted = "Operation aborted";

}  // namespace ibman
