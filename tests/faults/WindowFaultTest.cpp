// The window, loaded as a host loads the plug-in module, on a Firebird server of the test's own
// that is restarted, has its attachment killed or is paused between two Consultar clicks: the
// click after each fault lists the movements. A paused server ends the click within the time
// limit that the settings file gives, with a box that says why, and the window is drawn under
// the wait cursor while it waits.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QCursor>
#include <QDateTimeEdit>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>

#include "platform/core/Exception.h"
#include "platform/firebird/IBDatabase.h"
#include "platform/firebird/IBTransaction.h"
#include "plugin/HostRecorder.h"
#include "support/common/TempDir.h"
#include "support/firebird/PrivateServer.h"
#include "support/widgets/QtTestApp.h"
#include "viewer/ViewerFixture.h"

namespace {

using CallProcFn = void (*)(const char*, uintptr_t, int32_t, int32_t, const char*, const char*, const char*,
                            const char*);

constexpr int kStallSeconds = 3;

enum class Fault { Restart, KillAttachment, Pause };

struct Case {
    const char* Name;
    Fault What;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.Name;
}

// Ends every other attachment to the database, as an administrator does from a connection of
// their own (the user holds the database's administrator role).
void KillOtherAttachments(const std::string& name, const std::string& user, const std::string& password) {
    TIBDatabase killer("Killer");
    killer.DatabaseName = name;
    killer.Params.Add("user_name=" + user);
    killer.Params.Add("password=" + password);
    killer.Params.Add("sql_role_name=RDB$ADMIN");
    killer.Open();
    TIBTransaction transaction("Kill");
    transaction.SetDefaultDatabase(&killer);
    transaction.StartTransaction();
    fbclient::Status status;
    killer.Attachment()->execute(&status, transaction.Handle(), 0,
                                 "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION",
                                 3, nullptr, nullptr, nullptr, nullptr);
    transaction.Commit();
    killer.Close();
}

// Counts the window's paint events, and those painted under the wait cursor.
class TPaintsWhileWaiting : public QObject {
public:
    int Count = 0, WaitCursor = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++Count;
            const QCursor* cursor = QGuiApplication::overrideCursor();
            if (cursor && cursor->shape() == Qt::WaitCursor) ++WaitCursor;
        }
        return QObject::eventFilter(watched, event);
    }
};

class WindowUnderFaults : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() {
        EnsureQApplication();
        settingsDir = new tvtest::TempDir("tv-faults-ini");
        std::ofstream(settingsDir->file("OKV.ini"))
            << "[General]\r\nDatabaseStallTimeout=" << kStallSeconds << "\r\n";
        setenv("OKV_INI", settingsDir->file("OKV.ini").c_str(), 1);
        void* handle = dlopen(TV_PLUGIN_MODULE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        callProc = reinterpret_cast<CallProcFn>(dlsym(handle, "CallProc"));
        ASSERT_NE(callProc, nullptr);
    }
    static void TearDownTestSuite() {
        delete settingsDir;
        settingsDir = nullptr;
    }
    void TearDown() override {
        for (QWidget* w : host.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    template <class T> T* part(const char* name) const {
        T* w = form ? form->findChild<T*>(QString::fromLatin1(name)) : nullptr;
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Clicks Consultar for product 1001 in March 2024; the rows the grid lists.
    int consultar() {
        part<QLineEdit>("eCodigo")->setText(QStringLiteral("1001"));
        part<QDateTimeEdit>("D1")->setDate(QDate(2024, 3, 1));
        part<QDateTimeEdit>("D2")->setDate(QDate(2024, 3, 31));
        part<QAbstractButton>("BtConsultar")->click();
        Pump();
        return part<QTableView>("Grade")->model()->rowCount();
    }
    std::string boxTexts() const {
        std::string out;
        for (const auto& b : boxes.Boxes)
            out += b.Text.toStdString() + "\n";
        return out;
    }

    static inline CallProcFn callProc = nullptr;
    static inline tvtest::TempDir* settingsDir = nullptr;
    tvviewer::TBoxWatcher boxes;
    QWidget host;
    QPointer<QWidget> form;
};

TEST_P(WindowUnderFaults, TheClickAfterTheFaultListsTheMovements) {
    const Case& c = GetParam();
    tvtest::PrivateServer server;
    ASSERT_TRUE(server.available()) << server.problem();
    const auto db = tvviewer::MakeMovementDatabase();
    db->exec({"GRANT RDB$ADMIN TO " + server.info().user()});
    const std::string name = server.info().databaseName(db->path());
    const std::string& user = server.info().user();
    const std::string& password = server.info().password();

    host.resize(1000, 600);
    ShowAndActivate(&host);
    callProc("Movimento", static_cast<uintptr_t>(host.winId()), 42, 0, name.c_str(), user.c_str(),
             password.c_str(), "");
    Pump();
    form = host.findChild<QWidget*>(QStringLiteral("TFormPrincipal"));
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(consultar(), 4);
    ASSERT_TRUE(boxes.Boxes.empty()) << boxTexts();

    switch (c.What) {
    case Fault::Restart:
        ASSERT_TRUE(server.Restart()) << server.problem();
        break;
    case Fault::KillAttachment:
        try {
            KillOtherAttachments(name, user, password);
        } catch (const std::exception& e) {
            FAIL() << "killing the attachment: " << e.what();
        }
        break;
    case Fault::Pause: {
        server.Pause();
        TPaintsWhileWaiting paints;
        form->installEventFilter(&paints);
        const auto started = std::chrono::steady_clock::now();
        consultar();
        const double waited =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        form->removeEventFilter(&paints);
        std::printf("a click on a paused server ended after %.1f s (limit %d s), the window painted %d "
                    "times meanwhile\n",
                    waited, kStallSeconds, paints.Count);
        EXPECT_LT(waited, kStallSeconds + 3.0);
        // While it waits the window is drawn, under the wait cursor.
        EXPECT_GE(paints.Count, kStallSeconds);
        EXPECT_EQ(paints.WaitCursor, paints.Count);
        ASSERT_EQ(boxes.Boxes.size(), 1u) << boxTexts();
        EXPECT_TRUE(boxes.Boxes[0].Text.contains(QStringLiteral("n\u00E3o respondeu em 3 segundos")))
            << boxTexts();
        boxes.Boxes.clear();
        server.Resume();
        break;
    }
    }
    EXPECT_EQ(consultar(), 4) << "the first click after the fault";
    EXPECT_TRUE(boxes.Boxes.empty()) << boxTexts();
    EXPECT_EQ(consultar(), 4);
}

const Case kCases[] = {
    {"ServerRestarted", Fault::Restart},
    {"AttachmentKilled", Fault::KillAttachment},
    {"ServerPaused", Fault::Pause},
};

INSTANTIATE_TEST_SUITE_P(Cases, WindowUnderFaults, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
