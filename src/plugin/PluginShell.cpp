#include "plugin/PluginShell.h"

#include <QApplication>
#include <QDate>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PaintWhileBlocked.h"
#include "platform/widgets/DatePicker.h"
#include "plugin/ForeignHostWindow.h"
#include "plugin/HostNotices.h"
#include "plugin/ModuleState.h"
#include "viewer/form/FormPrincipal.h"
#include "viewer/workbench/Workbench.h"

namespace {

AnsiString text(const char* value) {
    return value ? AnsiString(value) : AnsiString();
}

// The client area the window fills: the host widget's, or the foreign window's as the X server
// has it now (Qt does not follow the size of a window it did not make).
QRect clientAreaOf(const QWidget* window) {
    if (const QWidget* parent = window->parentWidget()) return parent->rect();
    return ForeignClientAreaOf(window).value_or(window->geometry());
}

// The window, as a visible child filling the host window's client area.
TFormPrincipal* createWindow(uintptr_t parentWindow) {
    QWidget* host = parentWindow ? QWidget::find(static_cast<WId>(parentWindow)) : nullptr;
    if (host) {
        auto* form = new TFormPrincipal(host);
        form->setGeometry(host->rect());
        form->show();
        return form;
    }
    // A window of another toolkit.
    if (parentWindow && ForeignHostWindowsAvailable()) return EmbedInForeignWindow(parentWindow);
    if (parentWindow) throw Exception("Janela do host inv\xE1lida");
    auto* form = new TFormPrincipal(nullptr);
    form->showMaximized();
    return form;
}

// The native ids of the module's open windows, oldest first. PluginWindowHandle names the most
// recent of them, and NewPosition refits each.
std::vector<uintptr_t>& openWindows() {
    static std::vector<uintptr_t> handles;
    return handles;
}

AnsiString messageOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Erro desconhecido";
    }
}

} // namespace

TFormPrincipal* OpenPluginWindow(const char* title, uintptr_t parentWindow, int32_t hostLibId,
                                 const char* databaseName, const char* userName, const char* password) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::fputs("Tesvarin: the host runs no Qt Widgets application; no window can be opened.\n", stderr);
        return nullptr;
    }
    // A server that takes its time leaves the window drawn under the wait cursor.
    InstallPaintWhileBlocked();
    TFormPrincipal* form = nullptr;
    try {
        form = createWindow(parentWindow);
        form->UseModuleState(SelectedProductCode, LastSortField);
        InstallWorkbench(*form);
        const uintptr_t handle = static_cast<uintptr_t>(form->winId());
        PluginWindowHandle = handle;
        openWindows().push_back(handle);
        QObject::connect(form, &QObject::destroyed, [handle] {
            auto& open = openWindows();
            open.erase(std::remove(open.begin(), open.end(), handle), open.end());
            if (PluginWindowHandle == handle) PluginWindowHandle = open.empty() ? 0 : open.back();
        });
        HostLibId = hostLibId;
        NotifyHostOpened();
        // Only a window the host was told about is reported closed, with the identifier it was
        // opened with.
        form->Hooks.NotifyHostClosed = [hostLibId](TFormPrincipal&) { NotifyHostClosed(hostLibId); };
        form->SetCaption(text(title));
        form->ConnectDatabase(text(databaseName), text(userName), text(password));
        form->StyleGridTitles();
        const QDate today = QDate::currentDate();
        form->D1->SetDate(today);
        form->D2->SetDate(today);
        form->show();
        form->raise();
    } catch (...) {
        const AnsiString message = messageOf(std::current_exception());
        try {
            ShowInformationBox(message);
        } catch (...) {
            // Nothing may reach the host.
        }
    }
    return form;
}

void RefitPluginWindow() {
    if (!PluginWindowHandle) return;
    // Every open window, each in its own host window; the most recent is PluginWindowHandle.
    std::vector<uintptr_t> handles = openWindows();
    if (std::find(handles.begin(), handles.end(), PluginWindowHandle) == handles.end())
        handles.push_back(PluginWindowHandle);
    for (const uintptr_t handle : handles) {
        QWidget* window = QWidget::find(static_cast<WId>(handle));
        if (!window) continue;
        // Hiding and showing maximised again only fits the window to the client area anew; the
        // window does not become visible anew, so its show handler does not run again.
        window->setGeometry(clientAreaOf(window));
        if (!window->isVisible()) window->show();
    }
}

void WriteOleString(BSTR* slot, const AnsiString& value) {
    if (!slot) return;
    const std::u16string utf16 = cp1252::toUtf16(value);
    SysReAllocStringLen(slot, reinterpret_cast<const uint16_t*>(utf16.data()),
                        static_cast<uint32_t>(utf16.size()));
}
