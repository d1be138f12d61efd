#include "platform/ini/IniFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// Writes a settings file into a fresh temporary directory and removes it afterwards.
class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tv_ini_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        FDir = tmpl;
        FPath = (FDir / "OKV.ini").string();
    }
    void TearDown() override { std::filesystem::remove_all(FDir); }

    void Write(const std::string& content) {
        std::ofstream out(FPath, std::ios::binary);
        out << content;
    }

    std::filesystem::path FDir;
    std::string FPath;
};

TEST_F(IniFileTest, MissingFileSectionOrKeyGivesDefaults) {
    TIniFile missing(FPath);
    EXPECT_EQ(missing.ReadString("General", "URLBase", "def"), "def");
    EXPECT_EQ(missing.ReadInteger("General", "ProxyPorta", 7), 7);
    EXPECT_TRUE(missing.ReadBool("General", "WebServerActive", true));

    Write("[Other]\nURLBase=http://x\n[General]\nProxyHost=p\n");
    TIniFile ini(FPath);
    EXPECT_EQ(ini.ReadString("General", "URLBase", ""), "");
    EXPECT_EQ(ini.ReadString("Absent", "ProxyHost", "d"), "d");
    EXPECT_EQ(ini.ReadString("Other", "URLBase", ""), "http://x");
}

TEST_F(IniFileTest, ParsesLineEndsBlanksCommentsAndCase) {
    Write("; a comment\r\n"
          "  [ general ]  \r\n"
          "URLBase = http://127.0.0.1:8080/okv \r\n"
          "; ProxyHost=commented\r\n"
          "\tProxyHost\t=\tproxy.local\t\n"
          "NoEquals line\n"
          "Empty=\n"
          "Query=a=b\n"
          "URLBase=second occurrence\n"
          "LastLine=no newline at the end");
    TIniFile ini(FPath);
    EXPECT_EQ(ini.ReadString("GENERAL", "urlbase", ""), "http://127.0.0.1:8080/okv");
    EXPECT_EQ(ini.ReadString("General", "ProxyHost", ""), "proxy.local");
    EXPECT_EQ(ini.ReadString("General", "Empty", "d"), "");
    EXPECT_EQ(ini.ReadString("General", "Query", ""), "a=b");
    EXPECT_EQ(ini.ReadString("General", "LastLine", ""), "no newline at the end");
    EXPECT_EQ(ini.ReadString("General", "NoEquals line", "d"), "d");
}

TEST_F(IniFileTest, KeepsWindows1252BytesAndCutsLongValues) {
    Write("[General]\nProxySenha=s\xE9nha \xE7\nLong=" + std::string(3000, 'x') + "\n");
    TIniFile ini(FPath);
    EXPECT_EQ(ini.ReadString("General", "ProxySenha", ""), "s\xE9nha \xE7");
    EXPECT_EQ(ini.ReadString("General", "Long", ""), std::string(2047, 'x'));
}

TEST_F(IniFileTest, SkipsUtf8ByteOrderMark) {
    Write("\xEF\xBB\xBF[General]\nWebServerActive=1\n");
    EXPECT_TRUE(TIniFile(FPath).ReadBool("General", "WebServerActive", false));
}

TEST_F(IniFileTest, ReadsIntegersAndBooleans) {
    struct Case {
        const char* Text;
        int32_t Integer; // read with the default -99
        bool Bool;       // read with the default false
    };
    const Case cases[] = {
        {"8080", 8080, true},
        {"0", 0, false},
        {"1", 1, true},
        {"-12", -12, true},
        {"0x1", 1, true},
        {"0X1f", 31, true},
        {"$FF", 255, true},
        {"-$10", -16, true},
        {"0xFFFFFFFF", -1, true},
        {"2147483647", 2147483647, true},
        {"-2147483648", INT32_MIN, true},
        {"2147483648", -99, false},
        {"0x100000000", -99, false},
        {"99999999999999999999", -99, false},
        {"abc", -99, false},
        {"true", -99, false},
        {"yes", -99, false},
        {"", -99, false},
        {"12abc", -99, false},
        {"1 2", -99, false},
        {"1.5", -99, false},
        {"-", -99, false},
        {"0x", -99, false},
        {"$", -99, false},
        {"+5", -99, false},
        {"--1", -99, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        Write(std::string("[General]\nValue=") + c.Text + "\n");
        TIniFile ini(FPath);
        EXPECT_EQ(ini.ReadInteger("General", "Value", -99), c.Integer);
        EXPECT_EQ(ini.ReadBool("General", "Value", false), c.Bool);
    }
}

TEST_F(IniFileTest, BooleanWordsGiveTheDefault) {
    Write("[General]\nA=true\nB=yes\nC=false\n");
    TIniFile ini(FPath);
    EXPECT_TRUE(ini.ReadBool("General", "A", true));
    EXPECT_FALSE(ini.ReadBool("General", "B", false));
    EXPECT_TRUE(ini.ReadBool("General", "C", true));
}

TEST_F(IniFileTest, ReadsTheFileOnceWhenMade) {
    Write("[General]\nURLBase=first\n");
    TIniFile ini(FPath);
    Write("[General]\nURLBase=second\n");
    EXPECT_EQ(ini.ReadString("General", "URLBase", ""), "first");
    EXPECT_EQ(TIniFile(FPath).ReadString("General", "URLBase", ""), "second");
}

TEST_F(IniFileTest, DirectoryInPlaceOfTheFileGivesDefaults) {
    TIniFile ini(FDir.string());
    EXPECT_EQ(ini.ReadInteger("General", "ProxyPorta", 3), 3);
}

} // namespace
