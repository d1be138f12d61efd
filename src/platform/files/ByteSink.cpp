#include "platform/files/ByteSink.h"

#include <unistd.h>

#include <cerrno>

#include "platform/core/SysUtils.h"

void ThrowFileError(const char* action, const std::string& path, int error) {
    throw EExportError(AnsiString("N\xE3o foi poss\xEDvel ") + action + " o arquivo \"" +
                       cp1252::fromUtf8(path) + "\": " + SysErrorMessage(error));
}

void TFdSink::Flush() {
    size_t done = 0;
    while (done < FBuffer.size()) {
        const ssize_t n = ::write(FFd, FBuffer.data() + done, FBuffer.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            FBuffer.clear();
            ThrowFileError("gravar", FName, error);
        }
        done += static_cast<size_t>(n);
    }
    FWritten += done;
    FBuffer.clear();
}
