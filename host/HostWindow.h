// The host's main window: plug-ins listed under their category menus, each opened plug-in in a
// page of its own, the close request (menu and Ctrl+W), the database for the next windows
// (Arquivo > Base de dados), the current plug-in window's own entries for the host's menu (Janela),
// refitting on resize and the list of open plug-ins in the status bar.
#pragma once

#include <QMainWindow>

#include <memory>
#include <vector>

#include "HostOptions.h"
#include "PluginModule.h"

class QLabel;
class QMenu;
class QTabWidget;

// A plug-in window offers an action of its own in the host's Janela menu by giving it this
// dynamic property, true; the menu lists those of the current page's windows when it opens.
inline constexpr const char* kHostMenuProperty = "tesvarinHostMenu";

class THostWindow : public QMainWindow {
public:
    THostWindow(THostOptions options, std::vector<std::unique_ptr<TPluginModule>> modules);
    ~THostWindow() override;

    const std::vector<std::unique_ptr<TPluginModule>>& Modules() const { return FModules; }
    // The module's index for a description (ignoring case), or -1.
    int FindModule(const QString& description) const;
    // The host's identifier of a module.
    static int32_t HostLibIdOf(int index) { return index + 1; }
    // Opens the module's window in a new page; returns that page.
    QWidget* OpenPlugin(int index);
    // Asks the plug-in windows of the current page to close.
    void CloseCurrentPlugin();
    // Asks every plug-in window to close.
    void CloseAllPlugins();
    QTabWidget* Pages() const { return FPages; }
    QLabel* OpenLibsLabel() const { return FOpenLibs; }
    QMenu* WindowMenu() const { return FWindowMenu; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void showOpenLibs();
    void dropEmptyPages();

    THostOptions FOptions;
    std::vector<std::unique_ptr<TPluginModule>> FModules;
    QTabWidget* FPages;
    QLabel* FOpenLibs;
    QMenu* FWindowMenu = nullptr;
};
