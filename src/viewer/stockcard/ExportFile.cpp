#include "viewer/stockcard/ExportFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

// The mode a new file gets from open(…, 0666) under the process's umask.
mode_t newFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

void ThrowFileError(const char* action, const std::string& path, int error) {
    throw EExportError(AnsiString("N\xE3o foi poss\xEDvel ") + action + " o arquivo \"" +
                       cp1252::fromUtf8(path) + "\": " + cp1252::fromUtf8(std::strerror(error)));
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

TExportFile::TExportFile(std::string target) : FTarget(std::move(target)), FSink(-1, FTarget) {
    if (FTarget.empty()) throw EExportError("Nenhum arquivo de destino foi indicado.");
    const std::filesystem::path path(FTarget);
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) ThrowFileError("gravar", FTarget, EISDIR);
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    std::string pattern = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    FFd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (FFd < 0) ThrowFileError("criar", FTarget, errno);
    FTempPath = pattern;
    ::fchmod(FFd, newFileMode());
    FSink = TFdSink(FFd, FTarget);
}

TExportFile::~TExportFile() {
    if (FFd >= 0) ::close(FFd);
    if (!FCommitted && !FTempPath.empty()) ::unlink(FTempPath.c_str());
}

void TExportFile::CloseForPath() {
    FSink.Flush();
    if (FFd >= 0 && ::close(FFd) != 0) {
        FFd = -1;
        ThrowFileError("gravar", FTarget, errno);
    }
    FFd = -1;
}

void TExportFile::Commit() {
    if (FFd >= 0) {
        FSink.Flush();
        if (::fsync(FFd) != 0 && errno != EINVAL && errno != EROFS) ThrowFileError("gravar", FTarget, errno);
        CloseForPath();
    } else {
        // Written by another writer through the path: make sure it reached the disk.
        const int fd = ::open(FTempPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) ThrowFileError("gravar", FTarget, errno);
        const int rc = ::fsync(fd);
        const int error = errno;
        ::close(fd);
        if (rc != 0 && error != EINVAL && error != EROFS) ThrowFileError("gravar", FTarget, error);
    }
    if (::rename(FTempPath.c_str(), FTarget.c_str()) != 0) ThrowFileError("gravar", FTarget, errno);
    FCommitted = true;
}
