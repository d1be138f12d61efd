// The screenshot run: open a plug-in, look up a product over a date range, save the host
// window as a PNG file.
#pragma once

#include <QString>

class THostWindow;
struct THostOptions;

// Returns the process exit code; *message tells what went wrong.
int RunScreenshot(THostWindow& window, const THostOptions& options, QString* message);

// While active, closes every modal box as soon as it appears (nobody is there to answer it),
// writing its text to the standard error.
void DismissModalBoxes(bool active);
