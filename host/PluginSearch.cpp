#include "PluginSearch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "BuildTree.h"
#include "PluginModule.h"

#ifndef TV_PLUGINDIR_FROM_BINDIR
#define TV_PLUGINDIR_FROM_BINDIR "../lib/tesvarin/plugins"
#endif

namespace {

bool ownedByRootOrUser(const struct stat& st) {
    return st.st_uid == 0 || st.st_uid == geteuid();
}

bool writableByOthers(const struct stat& st) {
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

QString owner(const struct stat& st) {
    return QStringLiteral("belongs to uid %1, neither root nor the user").arg(st.st_uid);
}

} // namespace

QStringList DefaultPluginFolders(const QString& exeDir) {
    const QDir base(exeDir);
    QStringList folders{QDir::cleanPath(base.absoluteFilePath(QStringLiteral(TV_PLUGINDIR_FROM_BINDIR)))};
    if (RunsWhereBuilt(exeDir)) folders.append(BuildTreePluginFolder());
    return folders;
}

QString UntrustedFolderReason(const QString& folder) {
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty()) return QStringLiteral("%1: no such folder").arg(folder);
    bool first = true;
    for (QString dir = canonical;; dir = QFileInfo(dir).path()) {
        struct stat st {};
        if (lstat(QFile::encodeName(dir).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return QStringLiteral("%1: cannot be checked").arg(dir);
        if (!ownedByRootOrUser(st)) return QStringLiteral("folder %1 %2").arg(dir, owner(st));
        if (writableByOthers(st) && (first || (st.st_mode & S_ISVTX) == 0))
            return QStringLiteral("folder %1 is writable by group or others").arg(dir);
        if (dir == QStringLiteral("/")) break;
        first = false;
    }
    return {};
}

QString UntrustedFileReason(const QString& path) {
    if (!path.endsWith(QStringLiteral(".so"))) return QStringLiteral("%1: not named *.so").arg(path);
    struct stat st {};
    if (lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("%1: cannot be checked").arg(path);
    if (!S_ISREG(st.st_mode)) return QStringLiteral("%1: not a regular file").arg(path);
    if (!ownedByRootOrUser(st)) return QStringLiteral("%1 %2").arg(path, owner(st));
    if (writableByOthers(st)) return QStringLiteral("%1: writable by group or others").arg(path);
    return {};
}

std::vector<std::unique_ptr<TPluginModule>> FindPluginModules(const QStringList& folders,
                                                              QStringList* problems) {
    std::vector<std::unique_ptr<TPluginModule>> modules;
    std::set<QString> seen;
    auto problem = [&](const QString& text) {
        if (problems) problems->append(text);
    };
    for (const QString& folder : folders) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (canonical.isEmpty() || !QFileInfo(canonical).isDir()) continue;
        if (const QString reason = UntrustedFolderReason(canonical); !reason.isEmpty()) {
            problem(reason);
            continue;
        }
        // Symbolic links are listed too, so that the check can name them.
        const QDir dir(canonical);
        const QStringList names =
            dir.entryList({QStringLiteral("*.so")}, QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
        for (const QString& name : names) {
            const QString path = dir.filePath(name);
            if (!seen.insert(path).second) continue;
            if (const QString reason = UntrustedFileReason(path); !reason.isEmpty()) {
                problem(reason);
                continue;
            }
            QString error;
            if (auto module = TPluginModule::Load(path, &error)) {
                modules.push_back(std::move(module));
            } else {
                problem(error);
            }
        }
    }
    return modules;
}
