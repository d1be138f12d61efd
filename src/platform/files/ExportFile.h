// The one way a file the user chose is written: the bytes go to a file without a name in the
// target's folder (O_TMPFILE), which is linked in under the chosen name only once it is complete
// and on disk, so that neither a failure nor a killed process leaves half a file or a stray
// temporary one. Where the file system has no unnamed files, a temporary name of its own beside
// the target is made with O_EXCL and a random name, and renamed over it. A link at the target is
// refused (the file it names is never touched); a file that is replaced keeps its mode and group;
// a new file gets the mode the umask gives.
#pragma once

#include <string>

#include "platform/files/ByteSink.h"

class TExportFile {
public:
    // Paths are in the file system's encoding (UTF-8). Raises EExportError, naming the target,
    // when the file cannot be made.
    explicit TExportFile(std::string target);
    // Without Commit, nothing appears under the target (and a temporary name is removed).
    ~TExportFile();
    TExportFile(const TExportFile&) = delete;
    TExportFile& operator=(const TExportFile&) = delete;

    const std::string& Target() const { return FTarget; }
    // A name another writer may open (and truncate) to write the file itself: /proc/self/fd/N for
    // an unnamed file, the temporary name otherwise, the target for a device or a pipe.
    const std::string& TempPath() const { return FTempPath; }
    // The descriptor of the file being written, open for writing until Commit.
    int Descriptor() const { return FFd; }
    // Writes into the file (for writers that take bytes).
    TByteSink& Sink() { return FSink; }
    // Flushes, writes the file to disk and puts it under the target's name.
    void Commit();

    // Whether files without a name are tried (true unless a test turns it off to check the
    // named temporary file that other file systems get).
    static void TryUnnamedFiles(bool on);

private:
    void linkIn();

    std::string FTarget;
    std::string FTempPath;
    std::string FName;     // the target's last component
    std::string FTempName; // the temporary name in the folder, if the file has one
    int FFolder = -1;
    int FFd = -1;
    bool FInPlace = false;
    bool FUnnamed = false;
    bool FReplaces = false; // an existing file is replaced: its mode and group are kept
    unsigned FMode = 0;
    unsigned FGroup = 0;
    TFdSink FSink;
    bool FCommitted = false;
};
