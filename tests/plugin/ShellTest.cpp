/*
 * Tests the shell inside the test program, without a real database. Each new form gets hooks that
 * write its connection and disconnection to the same list as the host notices, so one list shows
 * the order of them all. The hooks are installed before a window opens and refer to the fixture,
 * so the windows must be closed and deleted while it still exists. Message boxes are recorded for
 * the tests to examine.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>

#include "HostRecorder.h"
#include "platform/core/Exception.h"
#include "platform/ui/MessageBox.h"
#include "platform/widgets/DatePicker.h"
#include "plugin/ModuleState.h"
#include "plugin/PluginShell.h"
#include "support/widgets/QtTestApp.h"
#include "viewer/form/FormPrincipal.h"

namespace {

class PluginShell : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureQApplication(); }
    void SetUp() override {
        HostCalls().clear();
        host.resize(800, 500);
        ShowAndActivate(&host);
        TFormPrincipal::OnCreate() = [this](TFormPrincipal& form) {
            form.Hooks.ConnectDatabase = [this](TFormPrincipal&, const AnsiString& db, const AnsiString& user,
                                                const AnsiString& password) {
                HostCalls().push_back("connect " + db + " " + user + " " + password);
                // The flag is read when the connection is made, so a test sets it before calling
                // open.
                if (failConnect) throw EIBError("AIBOKV: Unable to complete network request to host");
            };
            form.Hooks.DisconnectDatabase = [](TFormPrincipal&) { HostCalls().push_back("disconnect"); };
        };
    }
    void TearDown() override {
        // Cleared first, so that no later form can receive a hook pointing to a fixture that is
        // gone.
        TFormPrincipal::OnCreate() = nullptr;
        for (QWidget* w : host.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    TFormPrincipal* open(int32_t id = 5) {
        return OpenPluginWindow("T\xEDtulo", static_cast<uintptr_t>(host.winId()), id, "/dados/base.fdb",
                                "ANA", "p\xE1ss");
    }

    bool failConnect = false;
    RecordingMessageBoxes boxes;
    // Uses boxes, so it must be declared after it.
    ScopedMessageBoxes guard{boxes};
    QWidget host;
};

TEST_F(PluginShell, SuccessfulOpenConnectsStylesAndDatesTheWindow) {
    QPointer<TFormPrincipal> form = open();
    ASSERT_FALSE(form.isNull());
    EXPECT_TRUE(boxes.Boxes.empty());
    EXPECT_EQ(form->Caption(), AnsiString("T\xEDtulo"));
    EXPECT_EQ(HostCalls(), (std::vector<std::string>{"open 5", "connect /dados/base.fdb ANA p\xE1ss"}));
    EXPECT_EQ(form->Grade->Column(0).TitleColor, QColor(0x56, 0x7D, 0xB0));
    // The form is built with 9 December 2014, 11:58; a successful opening replaces the date and
    // keeps the time.
    EXPECT_EQ(form->D1->DateTime(), QDateTime(QDate::currentDate(), QTime(11, 58)));
    EXPECT_EQ(form->D2->date(), QDate::currentDate());
    EXPECT_EQ(PluginWindowHandle, static_cast<uintptr_t>(form->winId()));
    EXPECT_EQ(HostLibId, 5);

    form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(PluginWindowHandle, 0u);
    // The database is disconnected before the host hears of the close.
    EXPECT_EQ(HostCalls(), (std::vector<std::string>{"open 5", "connect /dados/base.fdb ANA p\xE1ss",
                                                     "disconnect", "closed 5"}));
}

// The host is told of the opening before the connection is tried, so even a failed one owes the
// host exactly one closing notice. The window stays visible, but without the title colour and with
// its original date.
TEST_F(PluginShell, FailedConnectionShowsOneBoxAndKeepsTheWindowAsBuilt) {
    failConnect = true;
    QPointer<TFormPrincipal> form = open();
    ASSERT_FALSE(form.isNull());
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Title, AnsiString("Informa\xE7\xE3o"));
    EXPECT_EQ(boxes.Boxes[0].Text, AnsiString("AIBOKV: Unable to complete network request to host"));
    EXPECT_EQ(boxes.Boxes[0].Icon, TMsgIcon::Information);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->Grade->Column(0).TitleColor.isValid());
    EXPECT_EQ(form->D1->DateTime(), QDateTime(QDate(2014, 12, 9), QTime(11, 58)));
    EXPECT_EQ(HostCalls(), (std::vector<std::string>{"open 5", "connect /dados/base.fdb ANA p\xE1ss"}));

    form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(HostCalls().back(), "closed 5");
    EXPECT_EQ(std::count(HostCalls().begin(), HostCalls().end(), "closed 5"), 1);
    // Closing after the failure must not show a second box.
    EXPECT_EQ(boxes.Boxes.size(), 1u);
}

TEST_F(PluginShell, UnknownHostWindowIsReportedAndOpensNothing) {
    // Set to a known value, so the later check does not depend on earlier tests.
    PluginWindowHandle = 0;
    TFormPrincipal* form = OpenPluginWindow("x", 0x7FFFFFF0u, 9, "", "", "");
    EXPECT_EQ(form, nullptr);
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text, AnsiString("Janela do host inv\xE1lida"));
    // The host window is checked before any notice is sent, so there is no opening to pair with a
    // close.
    EXPECT_TRUE(HostCalls().empty());
    EXPECT_EQ(PluginWindowHandle, 0u);
    // With no window open this must simply return.
    RefitPluginWindow();
}

// Each Windows-1252 character becomes one UTF-16 unit, so the accented letter at index 5 is 00F3
// and the length is 10. A second write replaces the first, the test frees only the final string,
// and a null slot is accepted.
TEST_F(PluginShell, OleTextGoesIntoTheSlotAsUtf16) {
    BSTR slot = nullptr;
    WriteOleString(&slot, "Relat\xF3rios");
    ASSERT_EQ(SysStringLen(slot), 10u);
    EXPECT_EQ(slot[5], 0x00F3);
    WriteOleString(&slot, "");
    EXPECT_EQ(SysStringLen(slot), 0u);
    SysFreeString(slot);
    WriteOleString(nullptr, "x");
}

} // namespace
