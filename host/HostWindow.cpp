#include "HostWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include <map>

#include "DatabaseDialog.h"
#include "HostLibRegistry.h"
#include "PluginIcons.h"

namespace {

const char* const kModuleProperty = "tvModuleIndex";

// Closes direct children only, leaving widgets deeper down to their own window; a window that
// refuses to close keeps its page.
void closeWindowsOf(QWidget* page) {
    for (QWidget* child : page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->close();
}

} // namespace

THostWindow::THostWindow(THostOptions options, std::vector<std::unique_ptr<TPluginModule>> modules)
    : FOptions(std::move(options)), FModules(std::move(modules)), FPages(new QTabWidget(this)),
      FOpenLibs(new QLabel(this)) {
    setObjectName(QStringLiteral("HostWindow"));
    setWindowTitle(QStringLiteral("Tesvarin Host"));
    resize(1024, 700);
    FPages->setDocumentMode(true);
    setCentralWidget(FPages);
    statusBar()->addPermanentWidget(FOpenLibs);
    buildMenus();
    THostLibRegistry::Instance().OnChanged = [this] { showOpenLibs(); };
    showOpenLibs();
}

THostWindow::~THostWindow() {
    // Closing plug-ins can report back through the registry, which would call into a window that
    // is being destroyed, so the callback goes first.
    THostLibRegistry::Instance().OnChanged = nullptr;
    // The plug-in windows go first, while everything they refer to still exists.
    CloseAllPlugins();
    // Carries out pending deleteLater requests now, as the event loop may not run again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    while (FPages->count() > 0) {
        QWidget* page = FPages->widget(0);
        // removeTab does not delete the page. Deleting it here matters because FModules, a member,
        // is destroyed before the base class would get to its child widgets.
        FPages->removeTab(0);
        delete page;
    }
}

void THostWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&Arquivo"));
    QAction* closeAction =
        file->addAction(QStringLiteral("&Fechar janela"), this, [this] { CloseCurrentPlugin(); });
    closeAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    closeAction->setShortcutContext(Qt::ApplicationShortcut);
    QAction* databaseAction = file->addAction(QStringLiteral("&Base de dados\u2026"), this, [this] {
        TQtDatabasePrompt prompt;
        ChangeHostDatabase(FOptions, UserHostSettingsPath(), prompt);
    });
    databaseAction->setObjectName(QStringLiteral("BaseDeDados"));
    QAction* quitAction = file->addAction(QStringLiteral("&Sair"), this, [this] { close(); });
    quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    // Each plug-in under its category's menu; the menu bar would show a menu's icon in place of
    // its text, so the category menus sit in a "Plug-ins" menu.
    QMenu* plugins = menuBar()->addMenu(QStringLiteral("&Plug-ins"));
    std::map<QString, QMenu*> categories;
    for (size_t i = 0; i < FModules.size(); ++i) {
        const TPluginModule& module = *FModules[i];
        QMenu*& menu = categories[module.Category()];
        if (!menu) {
            menu = plugins->addMenu(PluginIcon(module.CategoryIcon()), module.Category());
            menu->setObjectName(QStringLiteral("Category:") + module.Category());
        }
        QAction* action = menu->addAction(PluginIcon(module.SelectIcon()), module.Description(), this,
                                          [this, i] { OpenPlugin(static_cast<int>(i)); });
        action->setObjectName(QStringLiteral("Plugin:") + module.Description());
    }
    if (FModules.empty())
        plugins->addAction(QStringLiteral("(nenhum plug-in encontrado)"))->setEnabled(false);

    // The entries the current page's plug-in windows offer the host (kHostMenuProperty).
    FWindowMenu = menuBar()->addMenu(QStringLiteral("&Janela"));
    FWindowMenu->setObjectName(QStringLiteral("Janela"));
    connect(FWindowMenu, &QMenu::aboutToShow, this, [this] {
        FWindowMenu->clear();
        if (QWidget* page = FPages->currentWidget())
            for (QAction* action : page->findChildren<QAction*>())
                if (action->property(kHostMenuProperty).toBool()) FWindowMenu->addAction(action);
        if (FWindowMenu->isEmpty())
            FWindowMenu->addAction(QStringLiteral("(nenhuma a\u00E7\u00E3o)"))->setEnabled(false);
    });
}

int THostWindow::FindModule(const QString& description) const {
    for (size_t i = 0; i < FModules.size(); ++i)
        if (FModules[i]->Description().compare(description, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

QWidget* THostWindow::OpenPlugin(int index) {
    if (index < 0 || index >= static_cast<int>(FModules.size())) return nullptr;
    const TPluginModule& module = *FModules[static_cast<size_t>(index)];
    auto* page = new QWidget;
    page->setProperty(kModuleProperty, index);
    FPages->addTab(page, PluginIcon(module.SelectIcon()), module.Description());
    FPages->setCurrentWidget(page);
    // The layout is settled before the module is called, so the parent window it receives already
    // has the page's size.
    if (FPages->layout()) FPages->layout()->activate();
    page->installEventFilter(this);
    const auto parent = static_cast<uintptr_t>(page->winId());
    module.CallProc(module.Description(), parent, HostLibIdOf(index), FOptions.Database, FOptions.User,
                    FOptions.Password);
    return page;
}

void THostWindow::CloseCurrentPlugin() {
    if (QWidget* page = FPages->currentWidget()) closeWindowsOf(page);
}

void THostWindow::CloseAllPlugins() {
    for (int i = 0; i < FPages->count(); ++i)
        closeWindowsOf(FPages->widget(i));
}

void THostWindow::closeEvent(QCloseEvent* event) {
    CloseAllPlugins();
    event->accept();
}

bool THostWindow::eventFilter(QObject* watched, QEvent* event) {
    auto* page = qobject_cast<QWidget*>(watched);
    if (page && FPages->indexOf(page) >= 0) {
        if (event->type() == QEvent::Resize) {
            const int index = page->property(kModuleProperty).toInt();
            if (index >= 0 && index < static_cast<int>(FModules.size()))
                FModules[static_cast<size_t>(index)]->NewPosition();
        } else if (event->type() == QEvent::ChildRemoved) {
            // The event arrives while the child is still being taken out, so the sweep waits for
            // the event loop instead of deleting the page in the middle of that.
            QTimer::singleShot(0, this, [this] { dropEmptyPages(); });
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void THostWindow::dropEmptyPages() {
    // Runs from the last tab down because removing one shifts those after it. removeTab leaves the
    // widget alive, hence deleteLater.
    for (int i = FPages->count() - 1; i >= 0; --i) {
        QWidget* page = FPages->widget(i);
        if (page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty()) {
            FPages->removeTab(i);
            page->deleteLater();
        }
    }
}

void THostWindow::showOpenLibs() {
    QStringList names;
    for (const auto& [id, count] : THostLibRegistry::Instance().OpenLibs()) {
        // Reverses HostLibIdOf. With three modules, identifier 2 counted twice shows the second
        // module's description followed by (2), while identifier 9 has no module and shows as #9.
        const int index = id - 1;
        const QString name = index >= 0 && index < static_cast<int>(FModules.size())
                                 ? FModules[static_cast<size_t>(index)]->Description()
                                 : QStringLiteral("#%1").arg(id);
        names << (count > 1 ? QStringLiteral("%1 (%2)").arg(name).arg(count) : name);
    }
    FOpenLibs->setText(names.isEmpty() ? QStringLiteral("Nenhum plug-in aberto")
                                       : QStringLiteral("Abertos: ") + names.join(QStringLiteral(", ")));
}
