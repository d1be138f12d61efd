// Where the host looks for plug-in modules and which files there it trusts enough to load: the
// checks run before a file is opened as a library, since loading runs the library's code.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TPluginModule;

// The folders searched when none is named (--plugins): the installed plug-in folder, relative to
// the executable's folder exeDir, and, for the executable where the build made it, the build
// tree's plug-in folder. Never the executable's own folder.
QStringList DefaultPluginFolders(const QString& exeDir);

// Whether a plug-in folder may be searched: it and every folder above it belong to root or to
// the user running the host, and none can be written by group or others (a folder above with the
// sticky bit, such as /tmp, may). Empty when it may, else why not.
QString UntrustedFolderReason(const QString& folder);

// Whether a file in a trusted folder may be loaded: a regular file (no symbolic link) named *.so,
// belonging to root or to the user, not writable by group or others. Empty when it may.
QString UntrustedFileReason(const QString& path);

// Every plug-in module (*.so exporting the six entry points) in the folders, in folder order and
// then by file name; a file found in two folders is loaded once. Files that are no plug-in or
// that fail the checks above are skipped and described in *problems (a folder that does not
// exist is passed over in silence).
std::vector<std::unique_ptr<TPluginModule>> FindPluginModules(const QStringList& folders,
                                                              QStringList* problems);
