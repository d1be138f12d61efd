// The one place where the system's Windows-1252 text and Qt's QString are converted.
#pragma once

#include <QString>

#include "platform/core/Cp1252.h"

QString toQString(const AnsiString& text);
// Characters that Windows-1252 cannot hold become '?'.
AnsiString fromQString(const QString& text);
