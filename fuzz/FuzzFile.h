// A fuzz input as a file, for readers that only open files by name: the bytes go into an
// anonymous in-memory file, reached through its /proc/self/fd path, so no disk is touched.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

class TFuzzFile {
public:
    TFuzzFile(const uint8_t* data, size_t size) {
        FFd = memfd_create("tv-fuzz", 0);
        if (FFd < 0) std::abort();
        for (size_t done = 0; done < size;) {
            const ssize_t n = write(FFd, data + done, size - done);
            if (n <= 0) std::abort();
            done += static_cast<size_t>(n);
        }
        FPath = "/proc/self/fd/" + std::to_string(FFd);
    }
    ~TFuzzFile() { close(FFd); }
    TFuzzFile(const TFuzzFile&) = delete;
    TFuzzFile& operator=(const TFuzzFile&) = delete;

    const std::string& Path() const { return FPath; }

private:
    int FFd = -1;
    std::string FPath;
};
