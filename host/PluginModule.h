// A plug-in module loaded by the host: its six entry points, the texts and icon numbers it is
// listed with (PluginSearch.h finds and checks the files).
#pragma once

#include <QString>

#include <cstdint>
#include <memory>

#include "platform/ole/OleString.h"

class TPluginModule {
public:
    // Loads the module and resolves its entry points; nullptr and *error when it is no plug-in.
    // Loading runs the library's code: FindPluginModules checks a file before it comes here.
    static std::unique_ptr<TPluginModule> Load(const QString& path, QString* error);
    // The module stays loaded for the life of the process: windows and objects it created may
    // outlive this object.
    ~TPluginModule() = default;

    const QString& Path() const { return FPath; }
    const QString& Description() const { return FDescription; }
    const QString& Category() const { return FCategory; }
    int SelectIcon() const { return FSelectIcon; }
    int CategoryIcon() const { return FCategoryIcon; }

    // The texts are Windows-1252 on the way in, as the module expects.
    void CallProc(const QString& title, uintptr_t parentWindow, int32_t hostLibId,
                  const QString& databaseName, const QString& userName, const QString& password) const;
    void NewPosition() const;

private:
    using TIconProc = int32_t (*)();
    using TTextProc = void (*)(BSTR*);
    using TNewPositionProc = void (*)();
    using TCallProc = void (*)(const char*, uintptr_t, int32_t, int32_t, const char*, const char*,
                               const char*, const char*);

    QString FPath, FDescription, FCategory;
    int FSelectIcon = 0, FCategoryIcon = 0;
    TNewPositionProc FNewPosition = nullptr;
    TCallProc FCallProc = nullptr;
};

// Reads an OLE text result: calls the function with a slot, takes the text, frees the string.
QString ReadOleText(void (*proc)(BSTR*));
