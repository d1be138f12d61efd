#include "platform/http/FormBody.h"

#include <gtest/gtest.h>

namespace {

TEST(FormBodyTest, EncodesTheLoginFields) {
    EXPECT_EQ(EncodeFormBody({{"db", "c:\\dados\\base.fdb"}, {"u", "ana"}, {"p", ""}}),
              "db=c%3A%5Cdados%5Cbase%2Efdb&u=ana&p=&");
}

TEST(FormBodyTest, EncodesEveryByteButLettersDigitsAndSpace) {
    EXPECT_EQ(EncodeFormBody({{"q", "SELECT DATA, HORA"}}), "q=SELECT+DATA%2C+HORA&");
    EXPECT_EQ(EncodeFormBody({{"p", "a\xE7\xE3o"}}), "p=a%E7%E3o&");
    EXPECT_EQ(EncodeFormBody({{"v", "-_.~*+%&=\r\n\t"}}), "v=%2D%5F%2E%7E%2A%2B%25%26%3D%0D%0A%09&");
    EXPECT_EQ(EncodeFormBody({{"v", std::string("\x00\x7F\x80\xFF", 4)}}), "v=%00%7F%80%FF&");
    EXPECT_EQ(EncodeFormBody({{"v", "AZaz09"}}), "v=AZaz09&");
}

TEST(FormBodyTest, NamesStayAsTheyAreAndFieldsKeepTheirOrder) {
    EXPECT_EQ(EncodeFormBody({{"z", "true"}, {"db", "x"}, {"u", ""}, {"p", "a b"}, {"q", "1"}}),
              "z=true&db=x&u=&p=a+b&q=1&");
    EXPECT_EQ(EncodeFormBody({{"a b", "c"}}), "a b=c&");
    EXPECT_EQ(EncodeFormBody({}), "");
}

} // namespace
