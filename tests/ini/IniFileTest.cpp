/*
 * Checks how TIniFile turns settings text into strings, integers and booleans, and which paths it
 * refuses. Tests write exact bytes to a path in the fixture's temporary directory, build a reader
 * on it and look values up by section and key, passing a default that comes back when nothing
 * usable is found. The reader takes the content while it is constructed, so a test writes first
 * and builds the reader afterwards, and the table-driven tests build a new reader for each case.
 */
#include "platform/ini/IniFile.h"
#include "support/common/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/Exception.h"

namespace {

// Writes a settings file into a fresh temporary directory and removes it afterwards.
class IniFileTest : public ::testing::Test {
protected:
    void Write(const std::string& content) {
        // Binary mode keeps line ends and high bytes as given. Opening truncates what an earlier
        // call wrote, and the stream closes on return, so a reader built next sees the complete
        // content.
        std::ofstream out(FPath, std::ios::binary);
        out << content;
    }

    // Must stay declared before FPath, whose initializer calls it: members are initialized in
    // declaration order.
    tvtest::TempDir FDir{"tv_ini"};
    std::string FPath = FDir.file("OKV.ini");
};

TEST_F(IniFileTest, MissingFileSectionOrKeyGivesDefaults) {
    // Nothing has been written yet, so the path does not exist; construction must still succeed
    // and leave each lookup to its default.
    TIniFile missing(FPath);
    EXPECT_EQ(missing.ReadString("General", "URLBase", "def"), "def");
    EXPECT_EQ(missing.ReadInteger("General", "ProxyPorta", 7), 7);
    EXPECT_TRUE(missing.ReadBool("General", "WebServerActive", true));

    Write("[Other]\nURLBase=http://x\n[General]\nProxyHost=p\n");
    TIniFile ini(FPath);
    // URLBase stands under [Other] here, so a lookup in General must not pick it up.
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
    // The first of two URLBase lines wins, and the blank before its CR LF is trimmed.
    EXPECT_EQ(ini.ReadString("GENERAL", "urlbase", ""), "http://127.0.0.1:8080/okv");
    EXPECT_EQ(ini.ReadString("General", "ProxyHost", ""), "proxy.local");
    // A key with nothing after its equals sign is present, so the result is empty and not the
    // default "d".
    EXPECT_EQ(ini.ReadString("General", "Empty", "d"), "");
    // The line is split at its first equals sign; later ones belong to the value.
    EXPECT_EQ(ini.ReadString("General", "Query", ""), "a=b");
    EXPECT_EQ(ini.ReadString("General", "LastLine", ""), "no newline at the end");
    EXPECT_EQ(ini.ReadString("General", "NoEquals line", "d"), "d");
}

TEST_F(IniFileTest, KeepsWindows1252BytesAndCutsLongValues) {
    Write("[General]\nProxySenha=s\xE9nha \xE7\nLong=" + std::string(3000, 'x') + "\n");
    TIniFile ini(FPath);
    EXPECT_EQ(ini.ReadString("General", "ProxySenha", ""), "s\xE9nha \xE7");
    // Of the 3000 characters written, the first 2047 are kept.
    EXPECT_EQ(ini.ReadString("General", "Long", ""), std::string(2047, 'x'));
}

TEST_F(IniFileTest, SkipsUtf8ByteOrderMark) {
    // If the three mark bytes were kept, the first line would not begin with its bracket and the
    // section would not be found.
    Write("\xEF\xBB\xBF[General]\nWebServerActive=1\n");
    EXPECT_TRUE(TIniFile(FPath).ReadBool("General", "WebServerActive", false));
}

TEST_F(IniFileTest, ReadsIntegersAndBooleans) {
    struct Case {
        const char* Text;
        int32_t Integer; // read with the default -99
        bool Bool;       // read with the default false
    };
    // Decimal text must fit a signed 32-bit integer, while hexadecimal may use all 32 bits:
    // 0xFFFFFFFF wraps to -1, but 2147483648 and 0x100000000 give the default. One sign may
    // precede either form, and anything left over after the digits rejects the whole text.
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
        {"+5", 5, true},
        {"+8080", 8080, true},
        {"+$10", 16, true},
        {"+0x1F", 31, true},
        {"+2147483647", 2147483647, true},
        {"+2147483648", -99, false},
        {"+", -99, false},
        {"+-1", -99, false},
        {"-+1", -99, false},
        {"++1", -99, false},
        {"--1", -99, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        Write(std::string("[General]\nValue=") + c.Text + "\n");
        TIniFile ini(FPath);
        EXPECT_EQ(ini.ReadInteger("General", "Value", -99), c.Integer);
        // Any nonzero integer reads as true, -12 included. Text that is no integer gives the
        // default, which looks the same as a 0 here; BooleanWordsGiveTheDefault tells them apart.
        EXPECT_EQ(ini.ReadBool("General", "Value", false), c.Bool);
    }
}

TEST_F(IniFileTest, BooleanWordsGiveTheDefault) {
    Write("[General]\nA=true\nB=yes\nC=false\n");
    TIniFile ini(FPath);
    EXPECT_TRUE(ini.ReadBool("General", "A", true));
    EXPECT_FALSE(ini.ReadBool("General", "B", false));
    // The word "false" is no integer, so the default true comes back.
    EXPECT_TRUE(ini.ReadBool("General", "C", true));
}

TEST_F(IniFileTest, ReadsTheFileOnceWhenMade) {
    Write("[General]\nURLBase=first\n");
    TIniFile ini(FPath);
    // The reader already exists, so it must go on answering "first"; a reader made after this
    // write sees "second".
    Write("[General]\nURLBase=second\n");
    EXPECT_EQ(ini.ReadString("General", "URLBase", ""), "first");
    EXPECT_EQ(TIniFile(FPath).ReadString("General", "URLBase", ""), "second");
}

// Values and headers as the host's own reader takes them: a value in matching double quotes
// loses them, and a header without its closing bracket is no header.
TEST_F(IniFileTest, QuotedValuesAndUnclosedHeaders) {
    struct Case {
        const char* Content;
        const char* Key; // read in section General with the default "d"
        const char* Value;
    };
    // One outer pair of quotes is removed, so "a"b" keeps its inner quote, and a lone quote stays
    // because it has no partner. Keys below an unclosed header are not found in General, even when
    // that header reads [General, until a closed [General] follows: then y is read and not x.
    const Case cases[] = {
        {"[General]\nURLBase=\"http://127.0.0.1:8080/okv\"\n", "URLBase", "http://127.0.0.1:8080/okv"},
        {"[General]\nURLBase = \"a b\" \n", "URLBase", "a b"},
        {"[General]\nURLBase=\"\"\n", "URLBase", ""},
        {"[General]\nURLBase=\"\n", "URLBase", "\""},
        {"[General]\nURLBase=\"abc\n", "URLBase", "\"abc"},
        {"[General]\nURLBase=abc\"\n", "URLBase", "abc\""},
        {"[General]\nURLBase=\"a\"b\"\n", "URLBase", "a\"b"},
        {"[General]\nURLBase='abc'\n", "URLBase", "'abc'"},
        {"[General]\nProxyPorta=\"8080\"\n", "ProxyPorta", "8080"},
        {"[General]\nA=1\n[Other\nURLBase=x\n", "URLBase", "d"},
        {"[General]\nA=1\n[General\nURLBase=x\n", "URLBase", "d"},
        {"[General]\nA=1\n[Other\nURLBase=x\n[General]\nURLBase=y\n", "URLBase", "y"},
        {"[General\nURLBase=x\n", "URLBase", "d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Content);
        Write(c.Content);
        TIniFile ini(FPath);
        EXPECT_EQ(ini.ReadString("General", c.Key, "d"), c.Value);
    }
    Write("[General]\nProxyPorta=\"8080\"\nWebServerActive=\"1\"\n");
    TIniFile ini(FPath);
    // The quotes are gone before the number is parsed, so "8080" in quotes reads as 8080.
    EXPECT_EQ(ini.ReadInteger("General", "ProxyPorta", 0), 8080);
    EXPECT_TRUE(ini.ReadBool("General", "WebServerActive", false));
}

// A path that is not a regular file, or a file over 1 MiB, is refused with an error that names
// it, at once: a FIFO without a writer does not hang the reader, /dev/zero does not fill memory.
TEST_F(IniFileTest, RefusesWhatIsNoSettingsFile) {
    const std::string fifo = (FDir.path() / "fifo.ini").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string large = (FDir.path() / "large.ini").string();
    // The temporary stream closes at the end of this statement, leaving 10 header bytes plus
    // 1048576, just over the limit.
    std::ofstream(large, std::ios::binary) << "[General]\n" << std::string(1024 * 1024, ';');
    struct Case {
        std::string Path;
        // Part of the expected message, in single-byte characters: \xE3 and \xE9 are not UTF-8
        // sequences.
        const char* Says;
    };
    const Case cases[] = {
        {fifo, "n\xE3o \xE9 um arquivo comum"},
        {"/dev/zero", "n\xE3o \xE9 um arquivo comum"},
        {FDir.str(), "n\xE3o \xE9 um arquivo comum"},
        {large, "\xE9 maior que 1 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        try {
            TIniFile ini(c.Path);
            // Reached when construction did not throw; the failure is recorded and the remaining
            // paths are still tried.
            ADD_FAILURE() << "read without an error";
        } catch (const Exception& e) {
            EXPECT_NE(e.Message().find(c.Path), std::string::npos) << e.Message();
            EXPECT_NE(e.Message().find(c.Says), std::string::npos) << e.Message();
        }
    }
    // Exactly 1 MiB is still read.
    const std::string header = "[General]\nWebServerActive=1\n";
    // The header takes 28 bytes, so 1048548 semicolons fill the file to exactly 1048576; they form
    // one long comment line.
    Write(header + std::string(1024 * 1024 - header.size(), ';'));
    EXPECT_TRUE(TIniFile(FPath).ReadBool("General", "WebServerActive", false));
}

// A file of very many sections: each is found, a repeated header adds to its section, and case
// does not matter. (How long it takes is measured by bench/ini.)
TEST_F(IniFileTest, ManySections) {
    std::string content;
    for (int i = 0; i < 50000; ++i)
        content += "[S" + std::to_string(i) + "]\nK=" + std::to_string(i) + "\n";
    // Reopens S0 in lower case, 50000 headers later: L must be added while K keeps its 0.
    content += "[s0]\nL=first again\n";
    Write(content);
    TIniFile ini(FPath);
    EXPECT_EQ(ini.ReadInteger("S49999", "K", -1), 49999);
    EXPECT_EQ(ini.ReadInteger("s25000", "K", -1), 25000);
    EXPECT_EQ(ini.ReadInteger("S0", "K", -1), 0);
    EXPECT_EQ(ini.ReadString("S0", "L", ""), "first again");
    // One past the last section written, so the default is returned.
    EXPECT_EQ(ini.ReadInteger("S50000", "K", -1), -1);
}

} // namespace
