#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTimeEdit>
#include <QPointer>
#include <QWidget>

#include <dlfcn.h>

#include "HostRecorder.h"
#include "WindowChecks.h"
#include "platform/ole/OleString.h"
#include "support/firebird/TempDatabase.h"
#include "support/widgets/QtTestApp.h"

namespace {

// dlsym gives bare addresses, so the compiler cannot compare these signatures with the module's;
// they must be changed together. CallProc takes the title, the host's window id, the identifier
// used in the notices, an ignored number, the database path, user and password, and an ignored
// text.
struct TModule {
    int32_t (*CategoryIcon)();
    int32_t (*SelectIcon)();
    void (*Category)(BSTR*);
    void (*Description)(BSTR*);
    void (*NewPosition)();
    void (*CallProc)(const char*, uintptr_t, int32_t, int32_t, const char*, const char*, const char*,
                     const char*);
};

// The assertion returns from this function only, so after a missing name the caller still looks up
// the others and reports each one.
template <class T> void resolve(void* handle, const char* name, T& target) {
    target = reinterpret_cast<T>(dlsym(handle, name));
    ASSERT_NE(target, nullptr) << name;
}

class PluginModule : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        EnsureQApplication();
        setenv("OKV_INI", "/nonexistent/OKV.ini", 1); // no settings file: direct mode
        database = new tvtest::TempDatabase();
        // RTLD_NOW makes an unresolved symbol fail here, with a reason from dlerror, instead of at
        // its first call. RTLD_LOCAL keeps the module's symbols from serving later lookups by
        // other libraries.
        handle = dlopen(TV_PLUGIN_MODULE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        resolve(handle, "CategoryIcon", module.CategoryIcon);
        resolve(handle, "SelectIcon", module.SelectIcon);
        resolve(handle, "Category", module.Category);
        resolve(handle, "Description", module.Description);
        resolve(handle, "NewPosition", module.NewPosition);
        resolve(handle, "CallProc", module.CallProc);
    }
    // The module is not unloaded, so its code stays in memory after the last test.
    static void TearDownTestSuite() {
        delete database;
        database = nullptr;
    }
    void SetUp() override {
        HostCalls().clear();
        host.resize(900, 600);
        ShowAndActivate(&host);
    }
    void TearDown() override {
        // Only direct children are closed: they are the plug-in's windows, while anything deeper
        // is a control inside one.
        for (QWidget* w : host.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            w->close();
        // No event loop is running here, so deferred deletions have to be asked for by type.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Gives null when no window of that name appeared in the host, so callers check the result
    // before using it.
    QWidget* openWindow(const char* title = "Movimento", int32_t id = 42) {
        module.CallProc(title, static_cast<uintptr_t>(host.winId()), id, 0, database->path().c_str(),
                        "SYSDBA", "secret", "");
        Pump();
        return host.findChild<QWidget*>(QStringLiteral("TFormPrincipal"));
    }

    // Puts initial into the slot and afterwards frees only what the slot then holds, so the called
    // procedure has to deal with the old string. The length comes from the BSTR itself, not from a
    // terminator.
    static std::u16string text(void (*proc)(BSTR*), BSTR initial) {
        BSTR slot = initial;
        proc(&slot);
        std::u16string result(reinterpret_cast<const char16_t*>(slot), SysStringLen(slot));
        SysFreeString(slot);
        return result;
    }

    static inline tvtest::TempDatabase* database = nullptr;
    static inline void* handle = nullptr;
    static inline TModule module{};
    QWidget host;
};

// Tests run in the order written, so this one has to stay first to meet a module that has not
// opened a window yet.
TEST_F(PluginModule, NewPositionBeforeAnyWindowDoesNothing) {
    module.NewPosition();
    EXPECT_TRUE(host.findChildren<QWidget*>().isEmpty());
}

TEST_F(PluginModule, ListingEntryPointsGiveTheirValuesWhateverTheSlotHeld) {
    // Asking repeatedly must not change the answers.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(module.SelectIcon(), 18);
        EXPECT_EQ(module.CategoryIcon(), 0);
    }
    const uint16_t other[] = {'x', 'y', 'z', 'z', 'y'};
    EXPECT_EQ(text(module.Description, nullptr), u"Tesvarin");
    EXPECT_EQ(text(module.Description, SysAllocStringLen(other, 5)), u"Tesvarin");
    EXPECT_EQ(text(module.Category, nullptr), u"Relat\u00F3rios");
    EXPECT_EQ(text(module.Category, SysAllocStringLen(other, 5)), u"Relat\u00F3rios");
    module.Description(nullptr); // no slot at all: nothing written, no crash
}

TEST_F(PluginModule, CallProcOpensTheReadyWindowInsideTheHostWidget) {
    // A QPointer turns null when its widget is deleted, which lets the test see the window free
    // itself.
    QPointer<QWidget> form = openWindow();
    ASSERT_FALSE(form.isNull());
    EXPECT_EQ(form->parentWidget(), &host);
    EXPECT_EQ(form->geometry(), host.rect());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Movimento"));
    EXPECT_EQ(HostCalls(), std::vector<std::string>{"open 42"});
    for (const char* name : {"D1", "D2"}) {
        auto* picker = form->findChild<QDateTimeEdit*>(QString::fromLatin1(name));
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->date(), QDate::currentDate());
    }
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("eCodigo"));
    // Styled titles: #567DB0 just inside the first title.
    QWidget* grid = form->findChild<QWidget*>(QStringLiteral("Grade"));
    ASSERT_NE(grid, nullptr);
    // The grab is an image of the whole form, so the point inside the grid must be translated to
    // the form's coordinates.
    const QPoint inTitle = grid->mapTo(form.data(), QPoint(4, 8));
    EXPECT_EQ(form->grab().toImage().pixelColor(inTitle), QColor(0x56, 0x7D, 0xB0));

    // Refit after the host window changed size.
    host.resize(1100, 700);
    Pump();
    module.NewPosition();
    EXPECT_EQ(form->geometry(), host.rect());
    // 1100 is the host's new width, so the button must have moved with the refit.
    ASSERT_NO_FATAL_FAILURE(ExpectConsultarAtTheRightEdge(*form, 1100));

    // The host's close request: one "closed" notice, the window frees itself.
    ExpectCloseFreesTheWindow(form);
    EXPECT_EQ(HostCalls(), (std::vector<std::string>{"open 42", "closed 42"}));
    module.NewPosition(); // after the close: nothing to refit
}

// A null title gives an empty caption, and null user and password do not stop the window from
// opening. The two ignored arguments get values unlike those in openWindow.
TEST_F(PluginModule, IgnoredAndMissingArgumentsChangeNothing) {
    module.CallProc(nullptr, static_cast<uintptr_t>(host.winId()), 7, -1, database->path().c_str(), nullptr,
                    nullptr, "whatever");
    Pump();
    QPointer<QWidget> form = host.findChild<QWidget*>(QStringLiteral("TFormPrincipal"));
    ASSERT_FALSE(form.isNull());
    EXPECT_EQ(form->windowTitle(), QString());
    EXPECT_EQ(HostCalls(), std::vector<std::string>{"open 7"});
    form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(HostCalls(), (std::vector<std::string>{"open 7", "closed 7"}));
}

// Closing the older window names its own identifier, so that open and closed notices pair up.
TEST_F(PluginModule, TwoWindowsEachTellTheHostOnceAndEachIsRefitted) {
    QPointer<QWidget> first = openWindow("Um", 1);
    QWidget second;
    second.resize(300, 200);
    ShowAndActivate(&second);
    module.CallProc("Dois", static_cast<uintptr_t>(second.winId()), 2, 0, database->path().c_str(), "", "",
                    "");
    Pump();
    QPointer<QWidget> latest = second.findChild<QWidget*>(QStringLiteral("TFormPrincipal"));
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(latest.isNull());
    second.resize(500, 400);
    module.NewPosition();
    EXPECT_EQ(latest->size(), QSize(500, 400));
    EXPECT_EQ(first->size(), host.size());
    // Each window is refitted, the first one after the latest has closed too.
    latest->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    host.resize(host.width() + 40, host.height() + 30);
    module.NewPosition();
    EXPECT_EQ(first->size(), host.size());
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(HostCalls(), (std::vector<std::string>{"open 1", "open 2", "closed 2", "closed 1"}));
}

} // namespace
