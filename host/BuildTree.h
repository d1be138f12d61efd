// Whether the host runs where the build made it: there it finds the build tree's plug-in folder
// and the demo database, which an installed host never looks for.
#pragma once

#include <QString>

// True when exeDir is the build tree's host folder.
bool RunsWhereBuilt(const QString& exeDir);

// The build tree's plug-in folder (src/plugin in the build).
QString BuildTreePluginFolder();
