// ExecuteRemote against a scripted loopback server: every kind of reply, with what the dataset
// holds afterwards, the box shown, the error passed on, and the wait window up during the request
// and gone on every way out.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "data/OKVAppDataSet.h"
#include "platform/core/Exception.h"
#include "platform/packet/DataPacketCodec.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WaitWindow.h"
#include "web/Packets.h"
#include "web/ScriptedServer.h"

namespace {

using namespace packets;

// Statement of the cases that expect a packet back. Because it is a select, the Compressed flag
// decides the z field here; with the UPDATE and DELETE statements further down, z is expected to
// be "false" whatever the flag says.
const std::string kSelect = "SELECT ID, NAME, DT FROM T";
// Begins with "Qry", the name the fixture gives its dataset, so renaming the dataset there breaks
// the case that expects this error.
const std::string kMissingData = "Qry: Provedor de dados ou base de dados perdidos";

// What the dataset holds after the exchange.
enum class THolds {
    NewRows,      // open on the two rows of the reply
    KeptRows,     // open on the row it held before
    ClosedKept,   // closed; opened again it shows the row it held before
    ClosedEmpty,  // closed without rows
    ClosedFailing // closed, holding a packet whose load fails again when opened
};

// One exchange and its expected outcome. The table fills it by position, so a new field in the
// middle would shift the values of the existing cases; LoadError comes last with a default so that
// most cases can leave it out.
struct TCase {
    const char* What;
    bool Compressed;
    std::string Sql;
    int Status;
    std::string Reply;
    // When true, kPrevious is loaded first, giving one row with ID 9. Cases expecting KeptRows or
    // ClosedKept need this, since they look for that row.
    bool HeldRows; // the dataset held a row before the exchange
    std::string Z; // the z field sent
    THolds Holds;
    // Unset means that no box may appear, while an empty string means that a box must appear with
    // nothing of its own to say. In the table, {} and "" are therefore different expectations.
    std::optional<std::string> Box;   // the error box's text, after the load error when LoadError
    // Unset means that ExecuteRemote must return without throwing. Only the start is compared, so
    // "HTTP/1.1 500" also accepts a message that goes on with the reason phrase.
    std::optional<std::string> Error; // the start of the error passed to the caller
    bool LoadError = false;           // the box begins with the reply's load error and two CRs
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of TCase.
// Without it, a failing case would be printed as raw bytes instead of its name.
void PrintTo(const TCase& c, std::ostream* os) {
    *os << c.What;
}

// A string shorter than the prefix compares unequal and does not throw, because compare clamps the
// length and position 0 is valid even in an empty string.
bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// The message with which the reply fails to load as a packet.
std::string LoadErrorOf(const std::string& reply) {
    // Takes the expected text from the codec itself, so the cases with LoadError need not repeat
    // its wording. The decoded result is dropped; what matters is the exception.
    try {
        DecodeDataPacket(reply);
    } catch (const Exception& e) {
        return e.Message();
    }
    // Reached when the reply decodes after all, which means the case is wrongly marked.
    // ADD_FAILURE is used because the fatal macros return without a value and cannot stand in a
    // function returning a string.
    ADD_FAILURE() << "the reply loads";
    return {};
}

// Records boxes and how many wait windows were open when each was shown.
class BoxesAfterWait : public RecordingMessageBoxes {
public:
    // Keeps a reference to the recorder, so the recorder must outlive this object.
    explicit BoxesAfterWait(const RecordingWaitWindows& waits) : FWaits(waits) {}
    std::vector<int> WaitsOpen;
    void Show(const AnsiString& title, const AnsiString& text, TMsgIcon icon) override {
        // Taken at the moment the box is shown, before the base class handles it. The count at an
        // index thus belongs to the box at the same index, which a check after the exchange could
        // no longer tell.
        WaitsOpen.push_back(FWaits.Open);
        RecordingMessageBoxes::Show(title, text, icon);
    }

private:
    const RecordingWaitWindows& FWaits;
};

// Built afresh for each case. The order of the members matters: the recorders come before the
// guards and the server that use them, and the dataset comes last, so it is destroyed while the
// others still exist.
class ExchangeTest : public ::testing::TestWithParam<TCase> {
protected:
    // The body runs after the members below are constructed, so the server can already give its
    // URL.
    ExchangeTest() {
        ds.URL = server.Url();
        ds.DataBaseName = "c:\\dados\\base.fdb";
        ds.User = "ana";
        ds.Password = "segredo";
    }
    RecordingWaitWindows waits;
    ScopedWaitWindows waitGuard{waits};
    BoxesAfterWait boxes{waits};
    ScopedMessageBoxes boxGuard{boxes};
    // Gets the wait window recorder so that each recorded request can carry the number of windows
    // open at that time, read later as WaitWindowsOpen.
    ScriptedServer server{&waits};
    TOKVAppDataSet ds{"Qry"};
};

// Prepares the dataset and the scripted reply, runs one exchange, then checks the request, the
// error, the box and the dataset in turn. The dataset comes last because some of its checks move
// the cursor or open it again.
TEST_P(ExchangeTest, Reply) {
    const TCase& c = GetParam();
    if (c.HeldRows) ds.LoadPacketBytes(kPrevious, DecodeDataPacket);
    ds.Compressed = c.Compressed;
    // Must come before ExecuteRemote, which makes the request this reply answers.
    server.Play(c.Status, c.Reply);

    // The error is kept instead of being judged in the handler, so the checks on the wait window,
    // box and dataset run whether or not the exchange threw.
    std::optional<std::string> error;
    try {
        ds.ExecuteRemote(c.Sql, true);
    } catch (const Exception& e) {
        error = e.Message();
    }

    // The request, and the wait window around it.
    ASSERT_EQ(server.Count(), 1u);
    const TRecordedRequest r = server.Last();
    EXPECT_EQ(r.Target, "/iokvwebserver.dll/sql");
    EXPECT_EQ(r.Field("z"), c.Z);
    EXPECT_EQ(r.WaitWindowsOpen, 1) << "the wait window is up while the request runs";
    EXPECT_EQ(waits.Shown, 1);
    EXPECT_EQ(waits.Open, 0) << "the wait window is gone afterwards";

    // What passed to the caller.
    if (c.Error) {
        // Fatal, because the next line dereferences the optional.
        ASSERT_TRUE(error) << "no error";
        EXPECT_PRED2(StartsWith, *error, *c.Error);
    } else {
        // The streamed value is evaluated only when the check fails, that is when an error exists,
        // so the dereference is sound. The check for no boxes below relies on the same rule for
        // its index.
        EXPECT_FALSE(error) << *error;
    }

    // The box.
    if (c.Box) {
        ASSERT_EQ(boxes.Boxes.size(), 1u);
        EXPECT_EQ(boxes.Boxes[0].Title, "Erro");
        EXPECT_EQ(boxes.Boxes[0].Icon, TMsgIcon::Error);
        EXPECT_EQ(boxes.WaitsOpen[0], 0) << "the wait window goes before the box";
        // For the reply with the marked paragraph "Falha" and LoadError set, the expected text is
        // the codec's message, two CRs, then "Falha". Without LoadError it is Box alone.
        EXPECT_EQ(boxes.Boxes[0].Text, (c.LoadError ? LoadErrorOf(c.Reply) + "\r\r" : "") + *c.Box);
    } else {
        EXPECT_TRUE(boxes.Boxes.empty()) << boxes.Boxes[0].Text;
    }

    // What the dataset holds.
    switch (c.Holds) {
    case THolds::NewRows:
        ASSERT_TRUE(ds.Active());
        ASSERT_EQ(ds.RecordCount(), 2);
        // Asks for "id" although the column is named ID, so this also checks that field lookup
        // ignores case.
        EXPECT_EQ(ds.FieldByName("id").AsInteger(), 1);
        EXPECT_EQ(ds.FieldByName("NAME").AsString(), "Apple");
        ds.Next();
        EXPECT_TRUE(ds.FieldByName("NAME").IsNull());
        break;
    case THolds::KeptRows:
        ASSERT_TRUE(ds.Active());
        ASSERT_EQ(ds.RecordCount(), 1);
        EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 9);
        break;
    case THolds::ClosedKept:
        EXPECT_FALSE(ds.Active());
        // Being closed is not enough here: opening must bring back the row with ID 9, which shows
        // that the failed or ignored reply did not replace the held data.
        ds.Open();
        ASSERT_EQ(ds.RecordCount(), 1);
        EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 9);
        break;
    case THolds::ClosedEmpty:
        EXPECT_FALSE(ds.Active());
        // HasData tells this state from the other two closed ones, where Active is false as well.
        EXPECT_FALSE(ds.HasData());
        break;
    case THolds::ClosedFailing:
        EXPECT_FALSE(ds.Active());
        EXPECT_TRUE(ds.HasData());
        EXPECT_THROW(ds.Open(), EDatabaseError);
        // The failed Open must not leave the dataset half open.
        EXPECT_FALSE(ds.Active());
        break;
    }
}

// Used whole, with bytes added after its end, and cut to its first half.
const std::string kZXml = Compress(kXml);

// Replies far larger than the pieces in which they are read: 2 MB of blanks between the rows,
// an error page that goes on after its message, a packet whose second row fails.
const std::string kBlanks(2 << 20, ' ');
// Puts the blanks right before the second row. The packet must contain a row starting with ID="2"
// in exactly this spelling; otherwise find returns npos and the second substr throws.
std::string Padded(const std::string& packet) {
    const size_t between = packet.find("<ROW ID=\"2\"");
    return packet.substr(0, between) + kBlanks + packet.substr(between);
}
// Blanks between rows add no data, so the NewRows checks written for kXml hold here too.
const std::string kLargeXml = Padded(kXml);
// The first row has a valid date and the second has "2024x", so the failure comes only after the
// first row and 2 MB of blanks have been read.
const std::string kLargeFailing = Padded(
    "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
    "<FIELD attrname=\"ID\" fieldtype=\"i4\"/><FIELD attrname=\"DT\" fieldtype=\"date\"/></FIELDS><PARAMS/>"
    "</METADATA><ROWDATA><ROW ID=\"1\" DT=\"20240115\"/><ROW ID=\"2\" DT=\"2024x\"/></ROWDATA></DATAPACKET>");
// The message stands before the blanks, and the box must still show the message alone.
const std::string kLargeErrorPage = ErrorPage("Tabela inexistente") + kBlanks;

// The two values after THolds are Box and Error, and no case expects both. Where z is "true",
// failures are expected as errors; where it is "false", they are expected in a box, except HTTP
// 500, which is an error either way. An empty body also differs: a compressed select shows the
// held rows again, while a text select ends closed and without data.
INSTANTIATE_TEST_SUITE_P(
    Replies, ExchangeTest,
    ::testing::Values(
        // Compressed selects.
        TCase{"compressed", true, kSelect, 200, kZXml, true, "true", THolds::NewRows, {}, {}},
        TCase{"compressed binary packet",
              true,
              kSelect,
              200,
              Compress(kBinary),
              false,
              "true",
              THolds::NewRows,
              {},
              {}},
        TCase{"compressed with trailing bytes",
              true,
              kSelect,
              200,
              kZXml + "\r\n<garbage>",
              true,
              "true",
              THolds::NewRows,
              {},
              {}},
        TCase{"compressed, empty body: the kept rows",
              true,
              kSelect,
              200,
              "",
              true,
              "true",
              THolds::KeptRows,
              {},
              {}},
        TCase{"compressed, empty body, nothing kept",
              true,
              kSelect,
              200,
              "",
              false,
              "true",
              THolds::ClosedEmpty,
              {},
              kMissingData},
        TCase{"compressed, not zlib (an error page)",
              true,
              kSelect,
              200,
              ErrorPage("Tabela inexistente"),
              true,
              "true",
              THolds::ClosedKept,
              {},
              "Dados compactados inv\xE1lidos"},
        TCase{"compressed, truncated",
              true,
              kSelect,
              200,
              kZXml.substr(0, kZXml.size() / 2),
              true,
              "true",
              THolds::ClosedKept,
              {},
              "Dados compactados incompletos"},
        TCase{"compressed, inflates to no packet",
              true,
              kSelect,
              200,
              Compress("no packet here"),
              true,
              "true",
              THolds::ClosedFailing,
              {},
              "Pacote de dados inv\xE1lido"},
        TCase{"compressed, HTTP 500",
              true,
              kSelect,
              500,
              ErrorPage("x"),
              true,
              "true",
              THolds::ClosedKept,
              {},
              "HTTP/1.1 500 Internal Server Error"},
        // Text replies to selects.
        TCase{"XML packet", false, kSelect, 200, kXml, true, "false", THolds::NewRows, {}, {}},
        TCase{"binary packet", false, kSelect, 200, kBinary, true, "false", THolds::NewRows, {}, {}},
        TCase{"error page",
              false,
              kSelect,
              200,
              ErrorPage("Tabela inexistente"),
              true,
              "false",
              THolds::ClosedKept,
              "Tabela inexistente",
              {}},
        TCase{"error page, nothing kept",
              false,
              kSelect,
              200,
              ErrorPage("Tabela inexistente"),
              false,
              "false",
              THolds::ClosedEmpty,
              "Tabela inexistente",
              {}},
        TCase{"error page without the markers",
              false,
              kSelect,
              200,
              "<HTML><HEAD><TITLE>OKV.Net</TITLE></HEAD><BODY>Erro</BODY></HTML>",
              true,
              "false",
              THolds::ClosedKept,
              "",
              {}},
        TCase{"empty reply", false, kSelect, 200, "", true, "false", THolds::ClosedEmpty, {}, {}},
        TCase{
            "not a packet", false, kSelect, 200, "hello", true, "false", THolds::ClosedFailing, "", {}, true},
        TCase{"not a packet, marked paragraph without the title",
              false,
              kSelect,
              200,
              "<HTML>" + kOpen + "Falha" + kClose + "</HTML>",
              true,
              "false",
              THolds::ClosedFailing,
              "Falha",
              {},
              true},
        TCase{"HTTP 500",
              false,
              kSelect,
              500,
              ErrorPage("x"),
              true,
              "false",
              THolds::ClosedKept,
              {},
              "HTTP/1.1 500 Internal Server Error"},
        // Statements that are not selects go the text way, compressed or not.
        TCase{"non-select, text reply ignored",
              true,
              "UPDATE T SET ID = 1",
              200,
              "1 row",
              true,
              "false",
              THolds::ClosedKept,
              {},
              {}},
        TCase{"non-select, packet reply ignored",
              false,
              "DELETE FROM T",
              200,
              kXml,
              true,
              "false",
              THolds::ClosedKept,
              {},
              {}},
        TCase{"non-select, error page",
              true,
              "DELETE FROM T",
              200,
              ErrorPage("Sem permiss\xE3o"),
              true,
              "false",
              THolds::ClosedKept,
              "Sem permiss\xE3o",
              {}},
        TCase{"a large packet, read as it arrives",
              false,
              kSelect,
              200,
              kLargeXml,
              true,
              "false",
              THolds::NewRows,
              {},
              {}},
        TCase{"a large compressed packet, inflated and read as it arrives",
              true,
              kSelect,
              200,
              Compress(kLargeXml),
              true,
              "true",
              THolds::NewRows,
              {},
              {}},
        TCase{"a large error page",
              false,
              kSelect,
              200,
              kLargeErrorPage,
              true,
              "false",
              THolds::ClosedKept,
              "Tabela inexistente",
              {}},
        TCase{"a large packet whose second row fails",
              false,
              kSelect,
              200,
              kLargeFailing,
              true,
              "false",
              THolds::ClosedFailing,
              "",
              {},
              true},
        TCase{"a large compressed packet whose second row fails",
              true,
              kSelect,
              200,
              Compress(kLargeFailing),
              true,
              "true",
              THolds::ClosedFailing,
              {},
              "Pacote de dados inv\xE1lido: data inv\xE1lida"},
        TCase{"non-select, HTTP 500",
              false,
              "DELETE FROM T",
              500,
              "",
              true,
              "false",
              THolds::ClosedKept,
              {},
              "HTTP/1.1 500"}));

// The first rows of a packet of ID (counting from 1), NAME (null on even rows) and DT.
TDataPacket CountedRows(uint32_t rows) {
    TDataPacket p;
    p.AddField(TFieldDesc("ID", ftInteger));
    p.AddField(TFieldDesc("NAME", ftString, 20));
    p.AddField(TFieldDesc("DT", ftDate));
    for (uint32_t r = 1; r <= rows; ++r) {
        p.Column(0).AppendInt32(static_cast<int32_t>(r));
        if (r % 2 != 0)
            p.Column(1).AppendText("Nome " + std::to_string(r));
        else
            p.Column(1).AppendNull();
        p.Column(2).AppendInt32(45000 + static_cast<int32_t>(r % 1000));
        p.CommitRow();
    }
    return p;
}

// 30,000 rows, several windows of a reply; with badRow (even), in the binary form, that row's DT
// (its last 4 bytes) is day 0, before the first day the form holds.
std::string ManyRows(bool binary, uint32_t badRow = 0) {
    const TDataPacket p = CountedRows(30000);
    if (!binary) return EncodeXmlPacket(p);
    std::string bytes = EncodeBinaryPacket(p);
    if (badRow != 0)
        bytes.replace(EncodeBinaryPacket(CountedRows(badRow)).size() - 4, 4, std::string(4, '\0'));
    return bytes;
}

// Rows handed on as the reply arrives (a whole-table audit): a large packet of either form, plain
// or compressed, reaches OnRows in several batches with every row in order, and the dataset opens
// on the fields alone. A packet that fails far into its rows fails with the load error of the
// packet read whole, which counts the rows from the first, once the rows before it were handed on.
TEST(ExchangeRowsHandedOn, EitherFormPlainOrCompressed) {
    const struct {
        const char* What;
        bool Binary, Compressed;
        uint32_t BadRow;
    } cases[] = {{"binary", true, false, 0},
                 {"binary, compressed", true, true, 0},
                 {"XML", false, false, 0},
                 {"XML, compressed", false, true, 0},
                 {"binary, failing", true, false, 25000},
                 {"binary, compressed, failing", true, true, 25000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        RecordingWaitWindows waits;
        ScopedWaitWindows waitGuard{waits};
        RecordingMessageBoxes boxes;
        ScopedMessageBoxes boxGuard{boxes};
        ScriptedServer server{&waits};
        TOKVAppDataSet ds{"Qry"};
        ds.URL = server.Url();
        ds.DataBaseName = "c:\\dados\\base.fdb";
        ds.Compressed = c.Compressed;
        const std::string bytes = ManyRows(c.Binary, c.BadRow);
        server.Play(200, c.Compressed ? Compress(bytes) : bytes);
        size_t batches = 0;
        uint32_t seen = 0;
        bool inOrder = true;
        ds.OnRows = [&](const TDataPacket& rows) {
            ++batches;
            for (uint32_t r = 0; r < rows.RowCount(); ++r)
                inOrder = inOrder && rows.Column(0).Int32(r) == static_cast<int32_t>(++seen) &&
                          rows.Column(1).IsNull(r) == (seen % 2 == 0);
        };
        std::optional<std::string> error;
        try {
            ds.ExecuteRemote(kSelect, false);
        } catch (const Exception& e) {
            error = e.Message();
        }
        EXPECT_GT(batches, c.BadRow == 0 ? 1u : 0u);
        EXPECT_TRUE(inOrder);
        if (c.BadRow == 0) {
            EXPECT_FALSE(error) << *error;
            EXPECT_TRUE(boxes.Boxes.empty()) << boxes.Boxes[0].Text;
            EXPECT_EQ(seen, 30000u);
            ASSERT_TRUE(ds.Active());
            EXPECT_EQ(ds.RecordCount(), 0);
            EXPECT_EQ(ds.FieldCount(), 3);
            continue;
        }
        const std::string message = LoadErrorOf(bytes);
        EXPECT_NE(message.find("do registro 25000 "), std::string::npos) << message;
        EXPECT_LT(seen, c.BadRow);
        if (c.Compressed) {
            EXPECT_EQ(error.value_or(""), message);
        } else {
            ASSERT_EQ(boxes.Boxes.size(), 1u);
            EXPECT_EQ(boxes.Boxes[0].Text.substr(0, message.size()), message);
        }
    }
}

} // namespace
