// tv-webserver keeps attachments open between requests: a request reuses one only with the
// password that opened it, an idle one is detached after --pool-idle, and one whose statement
// was cancelled is never lent again. The Firebird test server tells which attachment served a
// request (CURRENT_CONNECTION) and which are still open (MON$ATTACHMENTS).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "ServedProgram.h"
#include "platform/packet/DataPacketCodec.h"

namespace {

using namespace std::chrono_literals;
using tvtest::ServedProgram;

constexpr const char* kConnection = "SELECT CAST(CURRENT_CONNECTION AS VARCHAR(20)) FROM RDB$DATABASE";

} // namespace

TEST_F(ServedProgram, PooledAttachmentsNeedTheirPasswordLeaveWhenIdleAndAfterACancel) {
    start({"--pool-idle", "1", "--statement-timeout", "1"});
    auto connection = [&](const std::string& password = "") -> std::string {
        const std::string reply = post(fields(kConnection, false, password));
        const auto rows = DecodeDataPacket(reply);
        return rows->RowCount() == 1 ? std::string(rows->Column(0).Text(0)) : std::string("error");
    };
    auto open = [&](const std::string& id) {
        // The server's attachments are the test user's, whose attachments the user sees.
        return tvtest::QuerySql(db->serverName(), fb().user(), fb().password(),
                                "SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " + id)[0][0]
                   .value_or("0") == "1";
    };
    auto closes = [&](const std::string& id) {
        const auto since = std::chrono::steady_clock::now();
        while (open(id) && std::chrono::steady_clock::now() - since < 20s)
            std::this_thread::sleep_for(100ms);
        return !open(id);
    };

    const std::string first = connection();
    ASSERT_NE(first, "error");
    EXPECT_EQ(connection(), first); // kept and lent again

    // A wrong password is checked by the database, which refuses it: the kept attachment is
    // not lent to it, by the SQL path or by the login.
    EXPECT_NE(messageOf(post(fields(kConnection, false, fb().password() + "x"))).find("password"),
              std::string::npos);
    EXPECT_EQ(post({{"db", db->path()}, {"u", fb().user()}, {"p", "wrong"}}, tvtest::kLoginPath), "false");
    EXPECT_EQ(post({{"db", db->path()}, {"u", fb().user()}, {"p", fb().password()}}, tvtest::kLoginPath),
              "true");
    EXPECT_EQ(connection(), first);

    // Idle past --pool-idle: detached, and the next request attaches anew.
    EXPECT_TRUE(closes(first));
    const std::string second = connection();
    ASSERT_NE(second, "error");
    EXPECT_NE(second, first);

    // A statement cancelled at its time limit takes the kept attachment with it.
    const std::string cancelled = messageOf(
        post(fields("SELECT COUNT(*) FROM RDB$FIELDS A, RDB$FIELDS B, RDB$FIELDS C, RDB$FIELDS D")));
    EXPECT_NE(cancelled.find("tempo limite"), std::string::npos) << cancelled;
    const std::string third = connection();
    EXPECT_NE(third, second);
    EXPECT_NE(third, "error");
    EXPECT_TRUE(closes(second));
}
