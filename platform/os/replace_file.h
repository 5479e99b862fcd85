#pragma once
// Replacing a file without ever leaving it half-written.
//
// The new content goes into a temporary file made (mkstemp) in the directory of the file that is
// replaced; every write, the flush to the disk (fsync) and the close are checked; only then is
// the temporary renamed over the target.  A path that is a symbolic link replaces the file the
// link points to (the link stays).  The replaced file's permission bits are kept; a new file
// gets the bits the process's umask allows (0666 less the mask), as a plain create would.
//
// On any failure the temporary is removed, the old file is left as it was, and the answer is
// the system error (errno) of the step that failed, or EIO when the writer reported a failure
// without one.  0 means the target now holds the whole new content.
//
// Not safe against another process replacing the same file at the same moment: the last rename
// wins, as with any editor.
//
// The replaced file is closed on a thread of the process's own after the save has returned, so
// that freeing its blocks (which some file systems make wait for the device) is not part of the
// save; replace_file_wait_released waits for that.
//
// A temporary is locked (flock) while its save runs.  A save killed half-way leaves its
// temporary behind: the next replacement of the same file removes every such temporary that is
// older than a few seconds and no longer locked.

#include <functional>
#include <string>
#include <string_view>

// Writes the new content through `write`, which gets the temporary file's path (the file exists
// and is empty) and must open, fill and close it itself, answering false when something failed.
// 0 or the system error.
int replace_file(const std::string& path, const std::function<bool(const std::string& tempPath)>& write);

// Replaces the file with these bytes.  0 or the system error.
int replace_file_contents(const std::string& path, std::string_view bytes);

// Returns once the files that the replacements so far took the place of are closed by this
// process (their blocks freed unless something else holds them).
void replace_file_wait_released();

// The same replacement in steps, for a writer that fills the temporary over a longer time (a
// print job, page by page): open makes the temporary, the writer fills tempPath(), commit
// renames it over the target.  Anything else (discard, a failed commit, the destructor) removes
// the temporary and leaves the target as it was.  Same rules as replace_file: links followed,
// permission bits kept or taken from the umask.
class FileReplacement {
public:
    FileReplacement() = default;
    ~FileReplacement() { discard(); }
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Makes the empty temporary beside the file `path` names (a replacement still open is
    // discarded first).  0, ENOENT for an empty path, EISDIR when the target is no regular
    // file, or the error of mkstemp (EACCES for a folder without write permission, ENOENT for
    // a missing one).
    int open(const std::string& path);
    bool isOpen() const { return fd_ >= 0; }
    // The temporary's path while open, else empty.
    const std::string& tempPath() const { return temp_; }
    // Sets the bits, flushes the temporary to the disk and renames it over the target.  0 or
    // the system error (EBADF when not open); the replacement is closed either way.
    int commit();
    // Removes the temporary; nothing when not open.
    void discard();

private:
    std::string target_;
    std::string temp_;
    int fd_ = -1;
    unsigned mode_ = 0;
};

// The file a path names after following symbolic links (up to 40 of them); a link whose target
// is relative is resolved against the link's own directory.  The path itself when it is no link
// or does not exist.
std::string resolve_link_target(const std::string& path);
