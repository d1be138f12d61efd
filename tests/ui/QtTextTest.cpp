/*
 * Checks conversion between Windows-1252 AnsiString and QString in both directions, including
 * bytes 80, 93 and 94, where the code page differs from Latin-1.
 */
#include "platform/ui/QtText.h"

#include <gtest/gtest.h>

namespace {

TEST(QtTextTest, ConvertsWindows1252BothWays) {
    const AnsiString ansi = "Informa\xE7\xE3o \x80 \x93x\x94";
    const QString q = toQString(ansi);
    EXPECT_EQ(q, QString::fromUtf8("Informação € “x”"));
    EXPECT_EQ(fromQString(q), ansi);
    EXPECT_EQ(fromQString(QString::fromUtf8("Relatórios")), "Relat\xF3rios");
}

TEST(QtTextTest, EmptyNulAndUnmappableCharacters) {
    EXPECT_TRUE(toQString("").isEmpty());
    EXPECT_EQ(fromQString(QString()), "");
    // The explicit length keeps the embedded NUL, at which a plain C string would end.
    const AnsiString withNul("a\0b", 3);
    EXPECT_EQ(toQString(withNul).size(), 3);
    EXPECT_EQ(fromQString(toQString(withNul)), withNul);
    EXPECT_EQ(fromQString(QString::fromUtf8("ok ✓")), "ok ?");
}

} // namespace
