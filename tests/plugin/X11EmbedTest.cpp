// The window on the real X11 desktop platform (Qt's xcb), embedded in a host window that is no Qt
// widget of this process: a plain xcb window that the test makes on a connection of its own, on
// an Xvfb that the test starts for itself.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <functional>
#include <memory>

#include "HostRecorder.h"
#include "WindowChecks.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/ReportPreview.h"
#include "platform/ui/MessageBox.h"
#include "plugin/ModuleState.h"
#include "plugin/PluginShell.h"
#include "support/widgets/QtTestApp.h"
#include "support/x11/ForeignWindow.h"
#include "support/x11/XvfbServer.h"
#include "viewer/form/FormPrincipal.h"

namespace {

// One X server and one QApplication on it for the whole program; every other test program keeps
// the offscreen platform.
class X11Session : public ::testing::Environment {
public:
    void SetUp() override {
        try {
            Server = std::make_unique<tvtest::XvfbServer>();
        } catch (const std::exception& e) {
            FAIL() << e.what();
        }
        setenv("DISPLAY", Server->display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        EnsureQApplication();
    }
    void TearDown() override {
        DeleteQApplication(); // while its X server is still there
        Server.reset();
    }

    static inline std::unique_ptr<tvtest::XvfbServer> Server;
};

const auto* const session = ::testing::AddGlobalTestEnvironment(new X11Session);

QList<TFormPrincipal*> openForms() {
    QList<TFormPrincipal*> forms;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* form = dynamic_cast<TFormPrincipal*>(w)) forms << form;
    return forms;
}

// How long a test waits for the X server and Qt: what they do is asynchronous, and on a loaded
// machine the X server or this process may not run for seconds. Waits end as soon as their
// condition holds.
constexpr int kPatienceMs = 30000;

// Pumps events until the condition holds, at most for kPatienceMs; whether it came to hold.
bool eventually(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > kPatienceMs) return false;
        Pump(10);
    }
    return true;
}

class X11Embedding : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        HostCalls().clear();
        PluginWindowHandle = 0;
        host = std::make_unique<tvtest::ForeignWindow>(X11Session::Server->display(), 640, 480);
        TFormPrincipal::OnCreate() = [](TFormPrincipal& form) {
            form.Hooks.ConnectDatabase = [](TFormPrincipal&, const AnsiString& db, const AnsiString&,
                                            const AnsiString&) { HostCalls().push_back("connect " + db); };
            form.Hooks.DisconnectDatabase = [](TFormPrincipal&) { HostCalls().push_back("disconnect"); };
        };
    }
    void TearDown() override {
        TFormPrincipal::OnCreate() = nullptr;
        for (TFormPrincipal* form : openForms())
            form->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Pump();
    }
    TFormPrincipal* open(uintptr_t parent) {
        TFormPrincipal* form = OpenPluginWindow("Movimento", parent, 7, "/dados/base.fdb", "ANA", "x");
        Pump(50);
        return form;
    }
    // The window's geometry as the X server has it, relative to its X parent.
    tvtest::XGeometry xGeometry(QWidget* form) const { return host->geometryOf(form->winId()); }

    RecordingMessageBoxes boxes;
    ScopedMessageBoxes guard{boxes};
    std::unique_ptr<tvtest::ForeignWindow> host;
};

TEST_F(X11Embedding, WindowFillsTheForeignHostWindowAndFollowsItOnNewPosition) {
    QPointer<TFormPrincipal> form = open(host->id());
    ASSERT_FALSE(form.isNull());
    EXPECT_TRUE(boxes.Boxes.empty());
    EXPECT_EQ(HostCalls(), (std::vector<std::string>{"open 7", "connect /dados/base.fdb"}));
    // Qt's requests reach the X server on a connection of their own: what it did with them is
    // seen once it has got to them.
    EXPECT_TRUE(eventually([&] { return host->parentOf(form->winId()) == host->id(); }))
        << host->parentOf(form->winId());
    EXPECT_TRUE(eventually([&] { return host->viewable(form->winId()); }));
    EXPECT_EQ(form->geometry(), QRect(0, 0, 640, 480));
    EXPECT_TRUE(eventually([&] { return xGeometry(form) == tvtest::XGeometry{0, 0, 640, 480}; }));
    // Typing goes to the code box.
    EXPECT_TRUE(eventually([&] { return host->inputFocus() == form->winId(); })) << host->inputFocus();
    ASSERT_TRUE(eventually([] { return QApplication::focusWidget() != nullptr; }));
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("eCodigo"));

    // The host resizes its window, smaller and then larger than the design size, and calls
    // NewPosition each time.
    for (const QSize size : {QSize(500, 300), QSize(1100, 760)}) {
        host->resize(size.width(), size.height());
        RefitPluginWindow();
        EXPECT_EQ(form->geometry(), QRect(QPoint(0, 0), size));
        EXPECT_TRUE(eventually([&] {
            return xGeometry(form) == tvtest::XGeometry{0, 0, size.width(), size.height()};
        }));
        EXPECT_TRUE(eventually([&] { return host->viewable(form->winId()); }));
    }
    ASSERT_NO_FATAL_FAILURE(ExpectConsultarAtTheRightEdge(*form, 1100));

    ExpectCloseFreesTheWindow(form);
    EXPECT_EQ(HostCalls().back(), "closed 7");
    EXPECT_TRUE(host->exists(host->id()));
    RefitPluginWindow(); // nothing open any more
}

TEST_F(X11Embedding, IdThatNamesNoWindowShowsTheBoxAndOpensNothing) {
    tvtest::ForeignWindow gone(X11Session::Server->display(), 200, 100);
    const uint32_t staleId = gone.id();
    gone.destroy();
    const struct {
        const char* what;
        uintptr_t id;
    } cases[] = {
        {"destroyed window", staleId},
        {"id no client was given", 0x7FFFFFF0u},
        {"pixmap", host->createPixmap()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.Boxes.clear();
        HostCalls().clear();
        EXPECT_EQ(open(c.id), nullptr);
        ASSERT_EQ(boxes.Boxes.size(), 1u);
        EXPECT_EQ(boxes.Boxes[0].Title, AnsiString("Informa\xE7\xE3o"));
        EXPECT_EQ(boxes.Boxes[0].Text, AnsiString("Janela do host inv\xE1lida"));
        EXPECT_TRUE(HostCalls().empty());
        EXPECT_TRUE(openForms().isEmpty());
        EXPECT_EQ(PluginWindowHandle, 0u);
        RefitPluginWindow();
    }
}

TEST_F(X11Embedding, HostThatDestroysItsWindowClosesTheEmbeddedWindow) {
    QPointer<TFormPrincipal> form = open(host->id());
    ASSERT_FALSE(form.isNull());
    const WId dead = form->winId();
    host->destroy();
    EXPECT_TRUE(eventually([&] { return form.isNull(); }));
    EXPECT_EQ(HostCalls(),
              (std::vector<std::string>{"open 7", "connect /dados/base.fdb", "disconnect", "closed 7"}));
    EXPECT_EQ(PluginWindowHandle, 0u);
    EXPECT_FALSE(host->exists(dead));
    RefitPluginWindow();
}

TEST_F(X11Embedding, HostQuitLeavesItsEventLoopAndClosesTheEmbeddedWindow) {
    QPointer<TFormPrincipal> form = open(host->id());
    ASSERT_FALSE(form.isNull());
    bool watchdogFired = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        watchdogFired = true;
        QCoreApplication::exit(99);
    });
    watchdog.start(kPatienceMs);
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(watchdogFired);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(HostCalls(),
              (std::vector<std::string>{"open 7", "connect /dados/base.fdb", "disconnect", "closed 7"}));
    EXPECT_TRUE(host->exists(host->id()));
}

TEST_F(X11Embedding, ClosingAnotherWindowDoesNotEndTheHostsEventLoop) {
    // The host has no Qt window of its own on the screen; one of ours, such as a message box,
    // opens and closes while the embedded window stays open.
    QPointer<TFormPrincipal> form = open(host->id());
    ASSERT_FALSE(form.isNull());
    QObject scope; // ends the timers that did not fire
    QWidget box;
    box.resize(200, 100);
    // Each step is timed from the one before, so that a loaded machine cannot run them out of
    // order: a quit that the close set off has 400 ms to come before the test's own exit.
    QTimer::singleShot(0, &scope, [&] { box.show(); });
    QTimer::singleShot(100, &scope, [&] {
        box.close();
        QTimer::singleShot(400, &scope, [] { QCoreApplication::exit(5); });
    });
    EXPECT_EQ(QApplication::exec(), 5);
    ASSERT_FALSE(form.isNull());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(HostCalls(), (std::vector<std::string>{"open 7", "connect /dados/base.fdb"}));

    // Once the host has closed the embedded window, Qt's own rules hold again, and the close
    // itself ends nothing.
    QTimer::singleShot(0, &scope, [&] {
        form->close();
        QTimer::singleShot(300, &scope, [] { QCoreApplication::exit(6); });
    });
    EXPECT_EQ(QApplication::exec(), 6);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(HostCalls().back(), "closed 7");
}

TEST_F(X11Embedding, BoxesAndThePreviewStayAboveTheHostWindow) {
    // Real dialogs this time, closed by a timer once they show.
    QPointer<TFormPrincipal> form = open(host->id());
    ASSERT_FALSE(form.isNull());
    auto pages = std::make_shared<report::TPreparedReport>();
    pages->PageWidth = 210;
    pages->PageHeight = 297;
    pages->AddPage({});
    const struct {
        const char* what;
        std::function<void()> show;
    } cases[] = {
        {"message box",
         [] {
             SetMessageBoxes(nullptr); // the Qt boxes
             ShowInformationBox("Produto n\xE3o encontrado");
         }},
        {"report preview", [&] { report::CreateQtReportPreview()->ShowModal(pages); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Active again, as after the click that opens the dialog.
        form->activateWindow();
        Pump(50);
        uint32_t owner = 0;
        QTimer poll;
        QElapsedTimer shown;
        shown.start();
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog) return;
            if (host->viewable(dialog->winId()))
                owner = host->transientFor(dialog->winId());
            else if (shown.elapsed() < kPatienceMs)
                return;
            dialog->close();
        });
        poll.start(50);
        c.show();
        SetMessageBoxes(&boxes);
        EXPECT_EQ(owner, host->id());
        EXPECT_TRUE(form->isVisible());
    }
}

} // namespace
