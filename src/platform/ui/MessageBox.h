// Modal message boxes with one "OK" button, behind an interface so that tests can record them
// instead of blocking on a dialog. In the product the installed service is the Qt one; without
// tv_ui, a line on standard error (UiDefaults.h).
#pragma once

#include <vector>

#include "platform/core/Cp1252.h"

enum class TMsgIcon { None, Information, Error, Warning };

class IMessageBoxes {
public:
    virtual ~IMessageBoxes() = default;
    // Shows a modal box with the title, the text, the icon and one "OK" button, and returns
    // when the user has closed it.
    virtual void Show(const AnsiString& title, const AnsiString& text, TMsgIcon icon) = 0;
};

// The installed service; the default (UiDefaults.h: the Qt one in a program with tv_ui) unless
// another was installed. A service installed for the calling thread alone comes first.
IMessageBoxes& MessageBoxes();
// Installs a service (not owned); nullptr restores the default.
void SetMessageBoxes(IMessageBoxes* boxes);

// The title of boxes that carry no title of their own: the application's name, or "Tesvarin".
AnsiString ApplicationTitle();

// Title "Informação", information icon.
void ShowInformationBox(const AnsiString& text);
// Title "Erro", error icon.
void ShowErrorBox(const AnsiString& text);
// No icon, the application title.
void ShowPlainMessage(const AnsiString& text);

// Records every box instead of showing it; never blocks.
class RecordingMessageBoxes : public IMessageBoxes {
public:
    struct TBox {
        AnsiString Title, Text;
        TMsgIcon Icon = TMsgIcon::None;
    };
    std::vector<TBox> Boxes;

    void Show(const AnsiString& title, const AnsiString& text, TMsgIcon icon) override {
        Boxes.push_back({title, text, icon});
    }
};

// Installs a service for the lifetime of the guard and then puts the previous one back.
class ScopedMessageBoxes {
public:
    explicit ScopedMessageBoxes(IMessageBoxes& boxes) : FPrevious(&MessageBoxes()) {
        SetMessageBoxes(&boxes);
    }
    ~ScopedMessageBoxes() { SetMessageBoxes(FPrevious); }
    ScopedMessageBoxes(const ScopedMessageBoxes&) = delete;
    ScopedMessageBoxes& operator=(const ScopedMessageBoxes&) = delete;

private:
    IMessageBoxes* FPrevious;
};

// Installs a service for the calling thread alone, for the lifetime of the guard: a worker that
// runs the window's data components off the window's thread keeps their boxes to itself.
class ScopedThreadMessageBoxes {
public:
    explicit ScopedThreadMessageBoxes(IMessageBoxes& boxes);
    ~ScopedThreadMessageBoxes();
    ScopedThreadMessageBoxes(const ScopedThreadMessageBoxes&) = delete;
    ScopedThreadMessageBoxes& operator=(const ScopedThreadMessageBoxes&) = delete;

private:
    IMessageBoxes* FPrevious;
};
