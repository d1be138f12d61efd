// The floor: Firebird's C++ API fetching the statement (openCursor + fetchNext), with nothing
// stored, and the same loop copying each row into a plain struct with heap strings.
#include <firebird/Interface.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "FetchCase.h"
#include "demodb/Rows.h"
#include "platform/fbclient/FbClient.h"

using namespace Firebird;

namespace fetchbench {
namespace {

struct MovementRow {
    ISC_DATE data;
    ISC_TIME hora;
    std::int32_t quantidade, estoqueAnterior, estoqueAtual;
    std::string operacao, endereco, processo, usuario;
};

// All three fields must parse, or the text is rejected, so "2024-01" throws instead of binding a
// half-read date.
ISC_DATE dayNumber(const std::string& iso) {
    demodb::CivilDate d;
    if (std::sscanf(iso.c_str(), "%d-%d-%d", &d.year, &d.month, &d.day) != 3)
        throw std::invalid_argument("bad date " + iso);
    return demodb::toDayNumber(d);
}

template <typename RowSink> FetchResult fetch(const FetchArgs& args, RowSink&& sink) {
    IMaster* master = fb_get_master_interface();
    // Calls given this wrapper throw FbException on error, so the steps below check no status; the
    // catch turns the engine's status vector into a runtime_error with readable text.
    ThrowStatusWrapper st(master->getStatus());
    FetchResult result;
    try {
        IXpbBuilder* dpb = master->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&st, isc_dpb_user_name, "SYSDBA");
        dpb->insertString(&st, isc_dpb_lc_ctype, "WIN1252");
        IAttachment* att = master->getDispatcher()->attachDatabase(
            &st, args.database.c_str(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
        dpb->dispose();
        ITransaction* tra = att->startTransaction(&st, 0, nullptr);
        const std::string sql = positionalMovementSql();
        IStatement* stmt =
            att->prepare(&st, tra, 0, sql.c_str(), SQL_DIALECT_V6, IStatement::PREPARE_PREFETCH_METADATA);

        IMessageMetadata* in = stmt->getInputMetadata(&st);
        // The null indicators live in this same message, and 0 means "not null", so with the zero
        // fill only the three values need writing.
        std::vector<unsigned char> inBuf(in->getMessageLength(&st), 0);
        const std::int32_t code = args.code;
        const ISC_DATE d1 = dayNumber(args.date1), d2 = dayNumber(args.date2);
        // Index order follows the "?" marks in the statement: code, first date, last date.
        std::memcpy(&inBuf[in->getOffset(&st, 0)], &code, 4);
        std::memcpy(&inBuf[in->getOffset(&st, 1)], &d1, 4);
        std::memcpy(&inBuf[in->getOffset(&st, 2)], &d2, 4);

        IMessageMetadata* out = stmt->getOutputMetadata(&st);
        std::vector<unsigned char> outBuf(out->getMessageLength(&st));
        unsigned offsets[9], nulls[9];
        // Offsets are the same for every row, so they are looked up once and the loop pays for
        // fetchNext and the sink alone.
        for (unsigned i = 0; i < 9; ++i) {
            offsets[i] = out->getOffset(&st, i);
            nulls[i] = out->getNullOffset(&st, i);
        }
        IResultSet* cursor = stmt->openCursor(&st, tra, in, inBuf.data(), out, 0);
        result.rows = 0;
        // Each fetchNext overwrites outBuf, so a sink must copy whatever it keeps before it
        // returns. The end of the set gives RESULT_NO_DATA and ends the loop; errors throw.
        while (cursor->fetchNext(&st, outBuf.data()) == IStatus::RESULT_OK) {
            ++result.rows;
            sink(outBuf.data(), offsets, nulls, result);
        }
        // Closing runs from inner to outer: cursor and statement go before the transaction they
        // work in, and the transaction ends before the detach, which the engine refuses while one
        // is active.
        cursor->close(&st);
        stmt->free(&st);
        in->release();
        out->release();
        tra->commit(&st);
        att->detach(&st);
    } catch (const FbException& e) {
        throw std::runtime_error(fbclient::StatusText(e.getStatus()));
    }
    st.dispose();
    return result;
}

// A VARCHAR in the message is a 2-byte length followed by its bytes: with length 3 the text takes
// offset + 2 to offset + 4. A null becomes an empty string and so adds nothing to the payload
// count.
std::string text(const unsigned char* buf, unsigned offset, unsigned nullOffset) {
    short isNull;
    std::memcpy(&isNull, buf + nullOffset, 2);
    if (isNull) return {};
    unsigned short len;
    std::memcpy(&len, buf + offset, 2);
    return std::string(reinterpret_cast<const char*>(buf + offset + 2), len);
}

template <typename T> T value(const unsigned char* buf, unsigned offset) {
    T v;
    std::memcpy(&v, buf + offset, sizeof v);
    return v;
}

// The sink is empty and payloadBytes stays at -1, so this case gives a time and a row count but no
// payload.
FetchResult bare(const FetchArgs& args) {
    return fetch(args, [](const unsigned char*, const unsigned*, const unsigned*, FetchResult&) {});
}

FetchResult structs(const FetchArgs& args) {
    std::vector<MovementRow> rows;
    std::int64_t payload = 0;
    FetchResult r =
        fetch(args, [&](const unsigned char* b, const unsigned* o, const unsigned* n, FetchResult&) {
            MovementRow row{
                value<ISC_DATE>(b, o[0]),     value<ISC_TIME>(b, o[1]),     value<std::int32_t>(b, o[2]),
                value<std::int32_t>(b, o[3]), value<std::int32_t>(b, o[4]), text(b, o[5], n[5]),
                text(b, o[6], n[6]),          text(b, o[7], n[7]),          text(b, o[8], n[8])};
            // 20 is DATE 4 + TIME 4 + three INTEGERs 12; texts of 3, 11, 60 and 5 bytes make the
            // row 99. The sum has to come before the move below, which may leave the strings
            // empty.
            payload += 20 + static_cast<std::int64_t>(row.operacao.size() + row.endereco.size() +
                                                      row.processo.size() + row.usuario.size());
            rows.push_back(std::move(row));
        });
    r.payloadBytes = payload;
    return r;
}

// The lowest order number puts this case first in the table, so its time is known when the ratios
// of the later cases are printed.
const FetchCaseRegistrar bareCase({10, "bare", "C++ API fetch loop, nothing stored (floor)", bare});
const FetchCaseRegistrar structsCase({20, "structs", "C++ API fetch loop into row structs", structs});

} // namespace
} // namespace fetchbench
