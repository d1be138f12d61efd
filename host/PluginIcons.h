// The pictures the host shows for the icon numbers its plug-ins report.
#pragma once

#include <QIcon>

QIcon PluginIcon(int number);
