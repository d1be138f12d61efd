// The wait window shown while a request to the web server runs, behind an interface so that
// tests can count windows instead of opening them. In the product the installed service is the
// Qt one: a small yellow "Conectando ao WebServer" window near the bottom left of the screen.
#pragma once

#include <memory>

class IWaitWindow {
public:
    // Closes the window.
    virtual ~IWaitWindow() = default;
};

class IWaitWindows {
public:
    virtual ~IWaitWindows() = default;
    // Creates the window, shown and painted before this returns.
    virtual std::unique_ptr<IWaitWindow> Create() = 0;
};

// The installed service; the default (UiDefaults.h: the Qt one in a program with tv_ui, none
// without) unless another was installed.
IWaitWindows& WaitWindows();
// Installs a service (not owned); nullptr restores the default.
void SetWaitWindows(IWaitWindows* windows);

// Counts windows instead of showing them; it must outlive the windows it creates.
class RecordingWaitWindows : public IWaitWindows {
public:
    int Shown = 0; // windows created so far
    int Open = 0;  // windows not yet destroyed

    std::unique_ptr<IWaitWindow> Create() override {
        ++Shown;
        ++Open;
        return std::make_unique<TWindow>(*this);
    }

private:
    class TWindow : public IWaitWindow {
    public:
        explicit TWindow(RecordingWaitWindows& owner) : FOwner(owner) {}
        ~TWindow() override { --FOwner.Open; }

    private:
        RecordingWaitWindows& FOwner;
    };
};

// Installs a service for the lifetime of the guard and then puts the previous one back.
class ScopedWaitWindows {
public:
    explicit ScopedWaitWindows(IWaitWindows& windows) : FPrevious(&WaitWindows()) {
        SetWaitWindows(&windows);
    }
    ~ScopedWaitWindows() { SetWaitWindows(FPrevious); }
    ScopedWaitWindows(const ScopedWaitWindows&) = delete;
    ScopedWaitWindows& operator=(const ScopedWaitWindows&) = delete;

private:
    IWaitWindows* FPrevious;
};
