// What the stock investigation's window tests share: a test database, the window opened through
// the plug-in shell in direct or web-server mode (the reference web server in-process), its
// workbench, and keys sent as a user types them.
#pragma once

#include <QApplication>
#include <QKeyEvent>

#include <fstream>
#include <memory>
#include <thread>

#include "FirebirdBackend.h"
#include "WebServer.h"
#include "data/LumoIBDatabase.h"
#include "plugin/ModuleState.h"
#include "plugin/PluginShell.h"
#include "support/firebird/TempDatabase.h"
#include "support/widgets/QtTestApp.h"
#include "viewer/CountingBackend.h"
#include "viewer/LinkedWindow.h"
#include "viewer/workbench/Workbench.h"
#include "viewer/workbench/WorkbenchUi.h"

namespace investigate_test {

class TInvestigateWindow : public ::testing::Test, protected tvviewer::TLinkedWindowParts {
protected:
    static void SetUpTestSuite() { EnsureQApplication(); }
    // The database; called by SetUp of the test.
    void makeDatabase(const std::vector<demodb::Product>& products,
                      const std::vector<demodb::Movement>& movements) {
        db = std::make_unique<tvtest::TempDatabase>(products, movements);
        SelectedProductCode = 0;
        LastSortField.clear();
        ini = ::testing::TempDir() + "/tv-investigate-" + std::to_string(getpid()) + ".ini";
        host.resize(1000, 600);
        ShowAndActivate(&host);
    }
    void TearDown() override {
        closeWindow();
        stopServer();
        std::remove(ini.c_str());
        unsetenv("OKV_INI");
    }
    void stopServer() {
        if (!server) return;
        server->Stop();
        serving.join();
        server.reset();
    }
    void openWindow(bool webMode) {
        if (webMode) {
            if (!server) {
                TServerOptions o;
                o.AllowedDatabases = {db->path()};
                o.EmbeddedWithoutPasswordCheck = true;
                o.LogRequests = false;
                server = std::make_unique<TReferenceWebServer>(o, backend);
                port = server->Bind();
                serving = std::thread([this] { server->Serve(); });
            }
            std::ofstream(ini)
                << "[General]\r\nWebServerActive=1\r\nWebServerShowWait=0\r\nURLBase=http://127.0.0.1:"
                << port << "\r\n";
        } else {
            std::ofstream(ini) << "[General]\r\nWebServerActive=0\r\n";
        }
        setenv("OKV_INI", ini.c_str(), 1);
        form = OpenPluginWindow("Movimento", static_cast<uintptr_t>(host.winId()), 5, db->path().c_str(),
                                "SYSDBA", "");
        ASSERT_FALSE(form.isNull());
        ASSERT_EQ(form->AIBOKV->WebServerMode(), webMode);
        bench = WorkbenchOf(*form);
        ASSERT_NE(bench, nullptr);
    }
    static void key(QWidget* to, int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(to, &press);
    }

    std::unique_ptr<tvtest::TempDatabase> db;
    std::string ini;
    tvviewer::CountingBackend backend;
    std::unique_ptr<TReferenceWebServer> server;
    std::thread serving;
    int port = 0;
    TWorkbench* bench = nullptr;
    RecordingWorkbenchUi ui;
    ScopedWorkbenchUi scopedUi{ui};
};

} // namespace investigate_test
