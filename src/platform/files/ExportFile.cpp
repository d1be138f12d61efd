#include "platform/files/ExportFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

constexpr int kNameTries = 64;
bool tryUnnamed = true;

// The umask, read without changing it (Linux 4.7 and later show it); else set and put back.
mode_t currentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// ".<name>.<12 random letters>".
std::string randomName(const std::string& name) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[12];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        for (unsigned char& b : bytes)
            b = static_cast<unsigned char>(std::rand());
    std::string out = "." + name + ".";
    for (const unsigned char b : bytes)
        out += kLetters[b % (sizeof kLetters - 1)];
    return out;
}

void throwLinkRefused(const std::string& path) {
    throw EExportError("O arquivo \"" + cp1252::fromUtf8(path) +
                       "\" \xE9 um link simb\xF3lico e n\xE3o ser\xE1 substitu\xED"
                       "do. Escolha outro nome.");
}

} // namespace

TExportFile::TExportFile(std::string target) : FTarget(std::move(target)), FSink(-1, FTarget) {
    if (FTarget.empty()) throw EExportError("Nenhum arquivo de destino foi indicado.");
    const size_t slash = FTarget.find_last_of('/');
    const std::string folder = slash == std::string::npos
                                   ? std::string(".")
                                   : (slash == 0 ? std::string("/") : FTarget.substr(0, slash));
    FName = slash == std::string::npos ? FTarget : FTarget.substr(slash + 1);
    if (FName.empty() || FName == "." || FName == "..") ThrowFileError("gravar", FTarget, EISDIR);

    FFolder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (FFolder < 0 && errno == EACCES) FFolder = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (FFolder < 0) ThrowFileError("criar", FTarget, errno);

    struct stat st {};
    if (::fstatat(FFolder, FName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode)) throwLinkRefused(FTarget);
        if (S_ISDIR(st.st_mode)) ThrowFileError("gravar", FTarget, EISDIR);
        if (!S_ISREG(st.st_mode)) {
            // A device, a pipe or a socket is written in place: it cannot be replaced by a file.
            FFd = ::openat(FFolder, FName.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
            if (FFd < 0) ThrowFileError("gravar", FTarget, errno);
            FInPlace = true;
            FTempPath = FTarget;
            FSink = TFdSink(FFd, FTarget);
            return;
        }
        FReplaces = true;
        FMode = st.st_mode & 0777;
        FGroup = st.st_gid;
    } else if (errno != ENOENT) {
        ThrowFileError("gravar", FTarget, errno);
    } else {
        FMode = 0666 & ~currentUmask();
    }

    // Owner-only while it is written; the final mode is set when it is complete.
    FFd = tryUnnamed ? ::openat(FFolder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600) : -1;
    if (FFd >= 0 && ::access("/proc/self/fd", X_OK) == 0) {
        FUnnamed = true;
        FTempPath = "/proc/self/fd/" + std::to_string(FFd);
    } else {
        if (FFd >= 0) ::close(FFd);
        FFd = -1;
        for (int i = 0; i < kNameTries && FFd < 0; ++i) {
            FTempName = randomName(FName);
            FFd = ::openat(FFolder, FTempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           0600);
            if (FFd < 0 && errno != EEXIST) break;
        }
        if (FFd < 0) {
            const int error = errno;
            FTempName.clear();
            ThrowFileError("criar", FTarget, error);
        }
        FTempPath = folder + "/" + FTempName;
    }
    FSink = TFdSink(FFd, FTarget);
}

TExportFile::~TExportFile() {
    if (FFd >= 0) ::close(FFd);
    if (!FCommitted && !FTempName.empty() && FFolder >= 0) ::unlinkat(FFolder, FTempName.c_str(), 0);
    if (FFolder >= 0) ::close(FFolder);
}

void TExportFile::TryUnnamedFiles(bool on) {
    tryUnnamed = on;
}

void TExportFile::Commit() {
    if (FCommitted) return;
    FSink.Flush();
    if (FInPlace) {
        const int rc = ::close(FFd);
        FFd = -1;
        if (rc != 0 && errno != EINTR) ThrowFileError("gravar", FTarget, errno);
        FCommitted = true;
        return;
    }
    if (FReplaces) {
        // The group first: changing it may clear the set-group-ID bit that the mode then puts back.
        if (::fchown(FFd, static_cast<uid_t>(-1), static_cast<gid_t>(FGroup)) != 0) {
            // Not a member of that group: the file keeps ours.
        }
    }
    if (::fchmod(FFd, static_cast<mode_t>(FMode)) != 0) ThrowFileError("gravar", FTarget, errno);
    if (::fsync(FFd) != 0 && errno != EINVAL && errno != EROFS) ThrowFileError("gravar", FTarget, errno);
    linkIn();
    const int rc = ::close(FFd);
    FFd = -1;
    if (rc != 0 && errno != EINTR) ThrowFileError("gravar", FTarget, errno);
    FCommitted = true;
    // The new name on disk too (a folder opened only as a path cannot be synced: it is skipped).
    ::fsync(FFolder);
}

void TExportFile::linkIn() {
    if (FUnnamed) {
        // Straight in when nothing is there; else under a random name that then replaces it.
        if (!FReplaces &&
            ::linkat(AT_FDCWD, FTempPath.c_str(), FFolder, FName.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return;
        if (!FReplaces && errno != EEXIST) ThrowFileError("gravar", FTarget, errno);
        for (int i = 0; i < kNameTries; ++i) {
            FTempName = randomName(FName);
            if (::linkat(AT_FDCWD, FTempPath.c_str(), FFolder, FTempName.c_str(), AT_SYMLINK_FOLLOW) == 0)
                break;
            const int error = errno;
            FTempName.clear();
            if (error != EEXIST) ThrowFileError("gravar", FTarget, error);
        }
        if (FTempName.empty()) ThrowFileError("gravar", FTarget, EEXIST);
    }
    // rename() replaces whatever is at the name, a link planted since included, never what a link names.
    if (::renameat(FFolder, FTempName.c_str(), FFolder, FName.c_str()) != 0)
        ThrowFileError("gravar", FTarget, errno);
    FTempName.clear();
}
