#include "platform/ui/UiDefaults.h"

#include <cstdio>

#include "platform/ui/MessageBox.h"
#include "platform/ui/WaitWindow.h"

namespace {

// A program without a window system still gets the message.
class TConsoleMessageBoxes : public IMessageBoxes {
public:
    void Show(const AnsiString& title, const AnsiString& text, TMsgIcon) override {
        std::fprintf(stderr, "%s: %s\n", cp1252::toUtf8(title).c_str(), cp1252::toUtf8(text).c_str());
    }
};

class TNoWaitWindows : public IWaitWindows {
public:
    std::unique_ptr<IWaitWindow> Create() override { return nullptr; }
};

IMessageBoxes& consoleMessageBoxes() {
    static TConsoleMessageBoxes boxes;
    return boxes;
}

IWaitWindows& noWaitWindows() {
    static TNoWaitWindows windows;
    return windows;
}

AnsiString noName() {
    return {};
}

TUiDefaults& defaults() {
    static TUiDefaults d{consoleMessageBoxes, noWaitWindows, noName};
    return d;
}

} // namespace

void SetUiDefaults(const TUiDefaults& d) {
    TUiDefaults& current = defaults();
    if (d.MessageBoxes) current.MessageBoxes = d.MessageBoxes;
    if (d.WaitWindows) current.WaitWindows = d.WaitWindows;
    if (d.ApplicationName) current.ApplicationName = d.ApplicationName;
}

const TUiDefaults& UiDefaults() {
    return defaults();
}
