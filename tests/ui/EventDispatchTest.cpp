/*
 * Throws different kinds of error inside DispatchEvent and checks the one error box each leaves
 * behind. The fixture redirects boxes to a recorder, so results are read from FBoxes once the call
 * has returned. A separate test installs a box service that throws and expects nothing to escape.
 */
#include "platform/ui/EventDispatch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <stdexcept>
#include <utility>

#include "platform/core/Exception.h"
#include "platform/ui/MessageBox.h"

namespace {

class EventDispatchTest : public ::testing::Test {
protected:
    // Must stay declared before FScope: members are destroyed in reverse order, so the recorder
    // outlives the scope that refers to it.
    RecordingMessageBoxes FBoxes;
    ScopedMessageBoxes FScope{FBoxes};
};

TEST_F(EventDispatchTest, AppendsAFullStopAfterCharactersAboveIt) {
    // The last character decides: '/' (2F) lies above '.' (2E) and gets a stop, while '-' (2D),
    // ')' and space do not. FF must compare as unsigned; as a signed char it would be -1 and get
    // none. Empty text stays empty.
    const std::pair<AnsiString, AnsiString> cases[] = {
        {"Falhou", "Falhou."},
        {"Falhou.", "Falhou."},
        {"Falhou!", "Falhou!"},
        {"abc-", "abc-"},
        {"a/", "a/."},
        {"12", "12."},
        {"Qry_Consulta: x)", "Qry_Consulta: x)"},
        {"fim ", "fim "},
        {"linha\r", "linha\r"},
        {"Informa\xE7\xE3o", "Informa\xE7\xE3o."},
        {"x\xFF", "x\xFF."},
        {"", ""},
    };
    for (const auto& [message, shown] : cases) {
        FBoxes.Boxes.clear();
        // The init-capture gives the lambda a real variable, because C++17 does not let it capture
        // a structured binding directly.
        DispatchEvent([&message = message] { throw EDatabaseError(message); });
        ASSERT_EQ(FBoxes.Boxes.size(), 1u) << message;
        EXPECT_EQ(FBoxes.Boxes[0].Text, shown);
        EXPECT_EQ(FBoxes.Boxes[0].Icon, TMsgIcon::Error);
        EXPECT_EQ(FBoxes.Boxes[0].Title, ApplicationTitle());
    }
}

TEST_F(EventDispatchTest, EveryKindOfErrorIsShownAndTheHandlerReturns) {
    DispatchEvent([] { throw std::runtime_error("out of range"); });
    DispatchEvent([] { throw 42; });
    DispatchEvent([] { throw EHttpError("HTTP/1.1 500 Internal Server Error"); });
    // A null argument gives the same text as a thrown int, which carries no message.
    HandleEventException(nullptr);
    ASSERT_EQ(FBoxes.Boxes.size(), 4u);
    EXPECT_EQ(FBoxes.Boxes[0].Text, "out of range.");
    EXPECT_EQ(FBoxes.Boxes[1].Text, "Erro desconhecido.");
    EXPECT_EQ(FBoxes.Boxes[2].Text, "HTTP/1.1 500 Internal Server Error.");
    EXPECT_EQ(FBoxes.Boxes[3].Text, "Erro desconhecido.");
}

TEST_F(EventDispatchTest, HandlersThatSucceedShowNothing) {
    int runs = 0;
    DispatchEvent([&] { ++runs; });
    auto handler = [&runs] { runs += 10; };
    DispatchEvent(handler);
    EXPECT_EQ(runs, 11);
    EXPECT_TRUE(FBoxes.Boxes.empty());
}

// A box service that itself fails must not take the window down.
class ThrowingBoxes : public IMessageBoxes {
public:
    void Show(const AnsiString&, const AnsiString&, TMsgIcon) override {
        throw std::runtime_error("no display");
    }
};

TEST(EventDispatchFailureTest, FailingBoxServiceIsSwallowed) {
    ThrowingBoxes boxes;
    ScopedMessageBoxes scope(boxes);
    EXPECT_NO_THROW(DispatchEvent([] { throw Exception("x"); }));
}

} // namespace
