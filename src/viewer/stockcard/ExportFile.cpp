/*
 * Writes an export so that a regular target is replaced in one step. The TExportFile constructor
 * either opens a special file directly or creates a temporary one beside the target; bytes then
 * arrive through its TFdSink, or from another writer using the path after CloseForPath. Commit
 * syncs the temporary file and renames it, and the destructor deletes it when Commit was not
 * reached or failed.
 */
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
    // The umask can be read only by setting it, so it is set to 0 and put straight back. With a
    // umask of 022 the result is 0666 & ~022 = 0644.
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
    // write may take fewer bytes than asked: if it takes 6 of 10, the next turn sends the 4 from
    // offset 6.
    while (done < FBuffer.size()) {
        const ssize_t n = ::write(FFd, FBuffer.data() + done, FBuffer.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            // Dropping the buffer keeps a later Flush from sending the same bytes again.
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
    std::error_code ec;
    std::filesystem::path path(FTarget);
    // A link is followed, so that the file it names is replaced and the link stays.
    if (std::filesystem::is_symlink(path, ec)) {
        const auto resolved = std::filesystem::weakly_canonical(path, ec);
        if (!ec) path = resolved;
    }
    const auto status = std::filesystem::status(path, ec);
    if (std::filesystem::is_directory(status)) ThrowFileError("gravar", FTarget, EISDIR);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        // A device, a pipe or a socket is written in place: it cannot be replaced by a file.
        FFd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (FFd < 0) ThrowFileError("gravar", FTarget, errno);
        FInPlace = true;
        FTempPath = path.string();
        FFinalPath = path.string();
        FSink = TFdSink(FFd, FTarget);
        return;
    }
    FFinalPath = path.string();
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    // The target's own folder keeps both names on one file system, which rename needs. For
    // "/a/card.csv" the pattern is "/a/.card.csv.XXXXXX"; mkostemp fills in the X's within this
    // string, so afterwards it holds the real name.
    std::string pattern = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    // mkostemp creates the file readable and writable by its owner alone, hence the fchmod below.
    FFd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (FFd < 0) ThrowFileError("criar", FTarget, errno);
    FTempPath = pattern;
    ::fchmod(FFd, newFileMode());
    FSink = TFdSink(FFd, FTarget);
}

TExportFile::~TExportFile() {
    if (FFd >= 0) ::close(FFd);
    if (!FCommitted && !FInPlace && !FTempPath.empty()) ::unlink(FTempPath.c_str());
}

void TExportFile::CloseForPath() {
    FSink.Flush();
    if (FFd >= 0 && ::close(FFd) != 0) {
        // Cleared on failure too, so that the destructor does not close the same descriptor again.
        FFd = -1;
        ThrowFileError("gravar", FTarget, errno);
    }
    FFd = -1;
}

void TExportFile::Commit() {
    if (FInPlace) {
        if (FFd >= 0) CloseForPath();
        FCommitted = true;
        return;
    }
    if (FFd >= 0) {
        FSink.Flush();
        // EINVAL and EROFS come from files that do not support syncing, so they do not fail the
        // export.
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
    // Renaming comes after the sync and close, so an error in either leaves the old target
    // untouched.
    if (::rename(FTempPath.c_str(), FFinalPath.c_str()) != 0) ThrowFileError("gravar", FTarget, errno);
    FCommitted = true;
}
