// These run in a program that never makes a QApplication.
#include <gtest/gtest.h>

#include "platform/ui/EventDispatch.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WaitWindow.h"

namespace {

TEST(NoApplicationTest, BoxesWaitWindowsAndTitleStillWork) {
    EXPECT_EQ(ApplicationTitle(), "Tesvarin");
    // Without a QApplication the boxes come out on stderr as title, colon and text. The
    // Windows-1252 byte E7 arrives as the UTF-8 pair C3 A7, and the dispatched error gains its
    // full stop.
    testing::internal::CaptureStderr();
    ShowErrorBox("Falhou\xE7");
    DispatchEvent([] { throw std::runtime_error("escapou"); });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Erro: Falhou\xC3\xA7"), std::string::npos) << err;
    EXPECT_NE(err.find("Tesvarin: escapou."), std::string::npos) << err;
    EXPECT_NE(WaitWindows().Create(), nullptr);
}

} // namespace
