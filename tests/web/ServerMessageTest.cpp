// Cutting the message out of the web server's error page, including pages that hold only one of
// the two markers.
#include <gtest/gtest.h>

#include <ostream>

#include <string>

#include "data/OKVAppDataSet.h"

namespace {

// The tags expected around a message, matched letter for letter: the case that writes them in
// capitals expects an empty result. kOpen is 62 characters long, the same number as the position
// where the cut starts in the cases with a closing marker only.
const std::string kOpen = "<p align=center><strong><font face=Arial color=#990000 size=6>";
const std::string kClose = "</font></strong></p>";

// Sets the message between the two markers with nothing added, so blanks at either end of it have
// to survive the extraction. The markup around them is there for the search to pass over.
std::string Page(const std::string& message) {
    return "<HTML>\r\n<HEAD>\r\n<TITLE>OKV.Net</TITLE>\r\n</HEAD>\r\n<BODY>\r\n  " + kOpen + message +
           kClose + "\r\n</BODY>\r\n</HTML>\r\n";
}

struct TCase {
    const char* What;
    std::string Page;
    std::string Message;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name where it
// would otherwise dump the object's bytes, so it has to stay in the namespace of TCase.
void PrintTo(const TCase& c, std::ostream* os) {
    *os << c.What;
}

class ServerMessageTest : public ::testing::TestWithParam<TCase> {};

// A fresh data set for each case, so no result can depend on the case before it.
TEST_P(ServerMessageTest, Extracts) {
    TOKVAppDataSet ds;
    EXPECT_EQ(ds.ExtractServerMessage(GetParam().Page), GetParam().Message) << GetParam().What;
}

// The test names number the cases by position from 0, so a case inserted in the middle renumbers
// those after it.
INSTANTIATE_TEST_SUITE_P(
    Pages, ServerMessageTest,
    ::testing::Values(TCase{"the server's page", Page("Tabela inexistente"), "Tabela inexistente"},
                      TCase{"blanks, line breaks and markup inside stay", Page(" linha 1\r\n<b>x</b> &amp; "),
                            " linha 1\r\n<b>x</b> &amp; "},
                      TCase{"Windows-1252 bytes stay", Page("Tabela n\xE3o existe"), "Tabela n\xE3o existe"},
                      TCase{"an empty message", Page(""), ""},
                      TCase{"the first closing marker ends it", Page("a" + kClose + "b"), "a"},
                      TCase{"a closing marker before the opening one is passed over",
                            kClose + "\r\n" + kOpen + "erro" + kClose, "erro"},
                      TCase{"no markers", "<HTML><TITLE>OKV.Net</TITLE>Erro interno</HTML>", ""},
                      TCase{"an empty page", "", ""},
                      TCase{"opening marker without a closing one", "<HTML>" + kOpen + "Erro sem fim</HTML>",
                            ""},
                      TCase{"markers in another letter case",
                            "<P ALIGN=CENTER><STRONG><FONT FACE=ARIAL COLOR=#990000 "
                            "SIZE=6>Erro</FONT></STRONG></P>",
                            ""},
                      // Without an opening marker the trimmed page is cut from its 62nd character up to the
                      // second character before the closing marker.
                      TCase{"closing marker only",
                            " \r\n" + std::string(61, 'a') + "mensagem!" + kClose + " \r\n", "mensagem"},
                      TCase{"closing marker only, nothing left to cut", std::string(62, 'a') + kClose, ""},
                      TCase{"closing marker only, one character", std::string(61, 'a') + "bc" + kClose, "b"},
                      TCase{"closing marker only, short page", "x" + kClose, ""},
                      TCase{"closing marker alone", kClose, ""}));

} // namespace
