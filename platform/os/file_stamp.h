#pragma once
// What a file on disk is at one moment, for two questions a program asks before it touches a
// file it opened earlier or is about to read:
//
// - Has the file changed since we read or wrote it?  A stamp holds the device, the inode, the
//   size and the modification time (nanoseconds); two stamps of one path differ when another
//   program wrote the file in place (size or time) or replaced it (a new inode: every editor
//   that saves through a temporary, this program included).  The kernel keeps file times to
//   its clock tick (a few milliseconds): an in-place write of the same size within the same
//   tick as the stamp goes unseen.
// - Can the file be read whole?  Only a regular file has an end a reader can count on: a
//   character device (/dev/zero, a terminal) never ends, a FIFO or a socket blocks the open
//   or the read until another program writes.  Those, and a file past the caller's size cap,
//   are refused before anything opens them.
//
// Links are followed (stat), as opening the path would.

#include <cstdio>
#include <string>

struct FileStamp {
    bool exists = false;           // stat succeeded
    bool regular = false;          // a regular file
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long size = 0;            // bytes
    long long modifiedNs = 0;      // modification time, nanoseconds since the epoch

    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file the path names now; exists false when there is none (or stat failed).
FileStamp file_stamp(const std::string& path);

// Whether the file at a path can be read through to its end.
enum class FileReadability {
    Readable,     // a regular file within the cap
    Missing,      // nothing there (or stat failed)
    NotRegular,   // a device, FIFO, socket or directory
    TooLarge,     // a regular file larger than the cap
};
// maxBytes < 0: no cap.
FileReadability file_readability(const std::string& path, long long maxBytes);

// Opens a regular file for reading ("rb"); null for anything else (a FIFO is opened without
// blocking and refused, like a device or a folder) or when the open fails.
std::FILE* open_regular_file(const std::string& path);
