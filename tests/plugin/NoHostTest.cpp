// This test program exports neither SetLibOpen nor ResetLibOpen.
#include <gtest/gtest.h>

#include <QPointer>

#include "WindowChecks.h"
#include "platform/ui/MessageBox.h"
#include "plugin/PluginShell.h"
#include "support/firebird/TempDatabase.h"
#include "support/widgets/QtTestApp.h"
#include "viewer/form/FormPrincipal.h"

namespace {

// With no procedures to call, the notices must be skipped quietly: the window still opens, is
// refitted and frees itself, and no message box appears.
TEST(HostWithoutNotices, WindowOpensWorksAndClosesSilently) {
    EnsureQApplication();
    setenv("OKV_INI", "/nonexistent/OKV.ini", 1); // no settings file: direct mode
    tvtest::TempDatabase database;
    RecordingMessageBoxes boxes;
    // Declared after the recorder it refers to, so it is destroyed first.
    ScopedMessageBoxes guard(boxes);
    QWidget host;
    host.resize(640, 480);
    ShowAndActivate(&host);
    QPointer<TFormPrincipal> form =
        OpenPluginWindow("t", static_cast<uintptr_t>(host.winId()), 3, database.path().c_str(), "SYSDBA", "");
    ASSERT_FALSE(form.isNull());
    EXPECT_TRUE(form->isVisible());
    // A failed connection leaves this colour unset, so it also shows that the database was
    // reached.
    EXPECT_EQ(form->Grade->Column(8).TitleColor, QColor(0x56, 0x7D, 0xB0));
    RefitPluginWindow();
    ExpectCloseFreesTheWindow(form);
    EXPECT_TRUE(boxes.Boxes.empty());
}

} // namespace
