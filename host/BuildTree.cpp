#include "BuildTree.h"

#include <QDir>

bool RunsWhereBuilt(const QString& exeDir) {
#ifdef TV_BUILD_HOST_DIR
    return !exeDir.isEmpty() &&
           QDir::cleanPath(QDir(exeDir).absolutePath()) == QDir::cleanPath(QStringLiteral(TV_BUILD_HOST_DIR));
#else
    (void)exeDir;
    return false;
#endif
}

QString BuildTreePluginFolder() {
#ifdef TV_BUILD_PLUGIN_DIR
    return QStringLiteral(TV_BUILD_PLUGIN_DIR);
#else
    return {};
#endif
}
