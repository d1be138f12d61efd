// Bytes on their way to a file: a sink that reports every failure (full disk, closed pipe) as
// an error, and the errors of file operations in the words the user reads.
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
    // What messages call the file the bytes go to; empty when it has no name.
    virtual std::string Name() const { return std::string(); }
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
    std::string Name() const override { return FName; }
    uint64_t Written() const { return FWritten; }

private:
    static constexpr size_t kFlushAt = 1 << 20;
    int FFd;
    std::string FName;
    std::string FBuffer;
    uint64_t FWritten = 0;
};

// The error for a file operation that failed with errno: "Não foi possível <action> o arquivo
// "<path>": <reason>". The path is in the file system's encoding (UTF-8).
[[noreturn]] void ThrowFileError(const char* action, const std::string& path, int error);
