// Where the stock card's exports go: a byte sink over a file descriptor that reports every
// failure (full disk, closed pipe) as an error, and a file written under a temporary name in
// its own folder and renamed over the chosen name only when it is complete, so that a failure
// never leaves half a file under that name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/Exception.h"

// A failed export: the message names the file and the reason, in Portuguese.
class EExportError : public Exception {
    using Exception::Exception;
};

class TByteSink {
public:
    virtual ~TByteSink() = default;
    virtual void Write(std::string_view bytes) = 0;
    // Writes out what is buffered; errors pass as EExportError.
    virtual void Flush() = 0;
};

// Buffered writes to a descriptor it does not own. The name is what messages call it.
class TFdSink : public TByteSink {
public:
    TFdSink(int fd, std::string name) : FFd(fd), FName(std::move(name)) {}
    ~TFdSink() override = default;
    void Write(std::string_view bytes) override {
        FBuffer.append(bytes);
        if (FBuffer.size() >= kFlushAt) Flush();
    }
    void Flush() override;
    uint64_t Written() const { return FWritten; }

private:
    static constexpr size_t kFlushAt = 1 << 20;
    int FFd;
    std::string FName;
    std::string FBuffer;
    uint64_t FWritten = 0;
};

// The error for a file operation that failed with errno: "Não foi possível <action> o arquivo
// "<path>": <reason>".
[[noreturn]] void ThrowFileError(const char* action, const std::string& path, int error);

// A file being written: created empty under a temporary name beside the target (with the
// permissions a new file gets), renamed over the target by Commit. Destroyed without Commit it
// removes the temporary file. A target that is a link has the file it names replaced; one that
// is a device, a pipe or a socket is written in place (TempPath() is then the target). Paths are
// in the file system's encoding (UTF-8).
class TExportFile {
public:
    explicit TExportFile(std::string target);
    ~TExportFile();
    TExportFile(const TExportFile&) = delete;
    TExportFile& operator=(const TExportFile&) = delete;

    const std::string& Target() const { return FTarget; }
    const std::string& TempPath() const { return FTempPath; }
    // Writes into the temporary file (for writers that take bytes).
    TByteSink& Sink() { return FSink; }
    // Closes the descriptor for a writer that opens the temporary file by its path itself.
    void CloseForPath();
    // Flushes, writes the file to disk, closes and renames it over the target.
    void Commit();

private:
    std::string FTarget;
    std::string FFinalPath; // the target, its link followed
    std::string FTempPath;
    bool FInPlace = false;
    int FFd = -1;
    TFdSink FSink;
    bool FCommitted = false;
};
