// The read-only server against statements that would move a generator, which a read-only
// transaction does not stop: every spelling of GEN_ID, NEXT VALUE FOR and EXECUTE BLOCK is
// refused with the generator where it was, and a literal, identifier or comment that only
// spells them is served.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReadOnlyGuard.h"
#include "ServedProgram.h"
#include "platform/packet/DataPacketCodec.h"

namespace {

using tvtest::ServedProgram;

struct TGuardCase {
    const char* Sql;
    const char* Refused; // the construct the message names; empty: served
};

const std::vector<TGuardCase>& guardCases() {
    static const std::vector<TGuardCase> cases = {
        {"SELECT GEN_ID(G, 1000) FROM RDB$DATABASE", "GEN_ID"},
        {"select gen_id(g,1) from rdb$database", "GEN_ID"},
        {"SELECT Gen_Id /* c */ (G, 1) FROM RDB$DATABASE", "GEN_ID"},
        {"SELECT 1+GEN_ID(G, 1) FROM RDB$DATABASE", "GEN_ID"},
        {"SELECT 1GEN_ID(G, 1) FROM RDB$DATABASE", "GEN_ID"},
        {"SELECT * FROM (SELECT GEN_ID(G, 1) AS N FROM RDB$DATABASE)", "GEN_ID"},
        {"SELECT 'it''s', \"A\"\"B\".X, GEN_ID(G, 1) FROM RDB$DATABASE \"A\"\"B\"", "GEN_ID"},
        {"SELECT q'{'}', GEN_ID(G, 1) FROM RDB$DATABASE", "GEN_ID"},
        {"SELECT 1 -- a comment\nFROM RDB$DATABASE WHERE GEN_ID(G, 1) > 0", "GEN_ID"},
        {"SELECT 1 -- a comment\rFROM RDB$DATABASE WHERE GEN_ID(G, 1) > 0", "GEN_ID"},
        {"SELECT 'unterminated, GEN_ID(G, 1) FROM RDB$DATABASE", "GEN_ID"},
        {"SELECT NEXT VALUE FOR G FROM RDB$DATABASE", "NEXT VALUE FOR"},
        {"select next  value\r\n\tfor g from rdb$database", "NEXT VALUE FOR"},
        {"SELECT NEXT/* a */VALUE--b\nFOR G FROM RDB$DATABASE", "NEXT VALUE FOR"},
        {"EXECUTE BLOCK RETURNS (N BIGINT) AS BEGIN N = GEN_ID(G, 1); SUSPEND; END", "EXECUTE BLOCK"},
        {"execute\n/* x */ block as begin end", "EXECUTE BLOCK"},
        {"EXECUTE BLOCK AS BEGIN END", "EXECUTE BLOCK"},
        {"SELECT 'GEN_ID(G, 1)' FROM RDB$DATABASE", ""},
        {"SELECT 'it''s GEN_ID(G,1)' FROM RDB$DATABASE", ""},
        {"SELECT 1 /* NEXT VALUE FOR G */ FROM RDB$DATABASE", ""},
        {"SELECT 1 AS \"GEN_ID\" FROM RDB$DATABASE", ""},
        {"SELECT 1 -- EXECUTE BLOCK\n FROM RDB$DATABASE", ""},
        {"SELECT q'[NEXT VALUE FOR G]' FROM RDB$DATABASE", ""},
        {"SELECT 1 AS GEN_IDS, 2 AS MY_GEN_ID FROM RDB$DATABASE", ""},
    };
    return cases;
}

} // namespace

TEST(ReadOnlyGuard, NamesTheConstructOutsideLiteralsIdentifiersAndComments) {
    for (const TGuardCase& c : guardCases())
        EXPECT_EQ(RefusedReadOnlyConstruct(c.Sql), c.Refused) << c.Sql;
}

TEST_F(ServedProgram, AReadOnlyServerRefusesEveryCallOfAGeneratorAndServesWhatOnlySpellsOne) {
    tvtest::ExecSql(db->path(), "SYSDBA", "", "CREATE SEQUENCE G");
    // The test user may use it: what stops it is the server, not a missing right.
    tvtest::ExecSql(db->path(), "SYSDBA", "", "GRANT USAGE ON SEQUENCE G TO PUBLIC");
    start();
    auto generator = [&] {
        return tvtest::QuerySql(db->serverName(), fb().user(), fb().password(),
                                "SELECT GEN_ID(G, 0) FROM RDB$DATABASE")[0][0]
            .value_or("null");
    };
    ASSERT_EQ(generator(), "0");
    for (const TGuardCase& c : guardCases()) {
        SCOPED_TRACE(c.Sql);
        const std::string reply = post(fields(c.Sql));
        if (*c.Refused) {
            const std::string message = messageOf(reply);
            EXPECT_NE(message.find("s\xF3 executa consultas (SELECT)"), std::string::npos) << message;
            EXPECT_NE(message.find(c.Refused), std::string::npos) << message;
        } else {
            EXPECT_EQ(DecodeDataPacket(reply)->RowCount(), 1u) << messageOf(reply);
        }
        EXPECT_EQ(generator(), "0");
    }

    start({"--read-write"});
    EXPECT_EQ(DecodeDataPacket(post(fields("SELECT CAST(GEN_ID(G, 5) AS VARCHAR(20)) FROM RDB$DATABASE")))
                  ->Column(0)
                  .Text(0),
              "5");
    EXPECT_EQ(generator(), "5");
}
