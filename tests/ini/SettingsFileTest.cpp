/*
 * Checks that a non-empty OKV_INI decides the settings path and that a fixed path is used
 * otherwise.
 */
#include "platform/ini/SettingsFile.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(SettingsFilePathTest, EnvironmentVariableOrFixedDefault) {
    setenv("OKV_INI", "/tmp/elsewhere/OKV.ini", 1);
    EXPECT_EQ(SettingsFilePath(), "/tmp/elsewhere/OKV.ini");
    // Set but empty counts as unset.
    setenv("OKV_INI", "", 1);
    EXPECT_EQ(SettingsFilePath(), "/etc/okv/OKV.ini");
    unsetenv("OKV_INI");
    EXPECT_EQ(SettingsFilePath(), "/etc/okv/OKV.ini");
}

} // namespace
