#include "PluginModule.h"

#include <QFile>

#include <dlfcn.h>

#include "platform/core/Cp1252.h"

namespace {

std::string ansi(const QString& text) {
    return cp1252::fromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                 static_cast<size_t>(text.size())));
}

} // namespace

QString ReadOleText(void (*proc)(BSTR*)) {
    // The slot starts as null in case the procedure writes nothing. The length comes from the
    // string itself, so embedded zero characters do not cut the text, and the copy must be made
    // before the free.
    BSTR slot = nullptr;
    proc(&slot);
    QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(slot), SysStringLen(slot));
    SysFreeString(slot);
    return text;
}

std::unique_ptr<TPluginModule> TPluginModule::Load(const QString& path, QString* error) {
    // RTLD_NOW makes unresolved functions fail here and not at a later call; RTLD_LOCAL keeps the
    // equally named exports of different plug-ins apart.
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (error) *error = QString::fromLocal8Bit(dlerror());
        return nullptr;
    }
    auto categoryIcon = reinterpret_cast<TIconProc>(dlsym(handle, "CategoryIcon"));
    auto selectIcon = reinterpret_cast<TIconProc>(dlsym(handle, "SelectIcon"));
    auto category = reinterpret_cast<TTextProc>(dlsym(handle, "Category"));
    auto description = reinterpret_cast<TTextProc>(dlsym(handle, "Description"));
    auto newPosition = reinterpret_cast<TNewPositionProc>(dlsym(handle, "NewPosition"));
    auto callProc = reinterpret_cast<TCallProc>(dlsym(handle, "CallProc"));
    if (!categoryIcon || !selectIcon || !category || !description || !newPosition || !callProc) {
        dlclose(handle);
        if (error) *error = QStringLiteral("%1: not a plug-in module (entry points missing)").arg(path);
        return nullptr;
    }
    auto module = std::unique_ptr<TPluginModule>(new TPluginModule);
    module->FPath = path;
    module->FCategoryIcon = categoryIcon();
    module->FSelectIcon = selectIcon();
    module->FCategory = ReadOleText(category);
    module->FDescription = ReadOleText(description);
    module->FNewPosition = newPosition;
    module->FCallProc = callProc;
    return module;
}

void TPluginModule::CallProc(const QString& title, uintptr_t parentWindow, int32_t hostLibId,
                             const QString& databaseName, const QString& userName,
                             const QString& password) const {
    // These locals own the converted bytes, so the pointers handed over are valid only until this
    // method returns.
    const std::string t = ansi(title), db = ansi(databaseName), u = ansi(userName), p = ansi(password);
    FCallProc(t.c_str(), parentWindow, hostLibId, 0, db.c_str(), u.c_str(), p.c_str(), "");
}

void TPluginModule::NewPosition() const {
    FNewPosition();
}
