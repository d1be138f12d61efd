#include "platform/fbclient/Statement.h"

#include <ibase.h>

using namespace Firebird;

namespace fbclient {

unsigned DatabaseDialect(ThrowStatusWrapper* st, IAttachment* attachment) {
    const unsigned char items[] = {isc_info_db_sql_dialect, isc_info_end};
    unsigned char answer[16] = {};
    attachment->getInfo(st, sizeof items, items, sizeof answer, answer);
    // The answer: the item, a two-byte length, the value (little-endian), then isc_info_end.
    if (answer[0] != isc_info_db_sql_dialect) return 3;
    const ISC_INT64 length = isc_portable_integer(answer + 1, 2);
    if (length < 1 || length > 4) return 3;
    const auto dialect = static_cast<unsigned>(isc_portable_integer(answer + 3, static_cast<short>(length)));
    return dialect >= 1 && dialect <= 3 ? dialect : 3;
}

TStatement::TStatement(ThrowStatusWrapper* st, IAttachment* attachment, ITransaction* transaction,
                       std::string_view sql, unsigned dialect, unsigned flags)
    : FStatement(attachment->prepare(st, transaction, static_cast<unsigned>(sql.size()), sql.data(), dialect,
                                     flags)) {}

TRowMessage::TRowMessage(ThrowStatusWrapper* st, IMessageMetadata* meta) : FMeta(meta) {
    FLength = meta->getMessageLength(st);
    const unsigned count = meta->getCount(st);
    FOffset.resize(count);
    FNullOffset.resize(count);
    for (unsigned i = 0; i < count; ++i) {
        FOffset[i] = meta->getOffset(st, i);
        FNullOffset[i] = meta->getNullOffset(st, i);
    }
}

TRowMessage TRowMessage::Output(ThrowStatusWrapper* st, IStatement* statement) {
    return TRowMessage(st, statement->getOutputMetadata(st));
}

TRowMessage TRowMessage::Output(ThrowStatusWrapper* st, IStatement* statement, const unsigned* types,
                                const unsigned* lengths, unsigned count) {
    Ref<IMessageMetadata> given(statement->getOutputMetadata(st));
    Ref<IMetadataBuilder> builder(given->getBuilder(st));
    for (unsigned i = 0; i < count; ++i) {
        builder->setType(st, i, types[i]);
        builder->setLength(st, i, lengths[i]);
        builder->setScale(st, i, 0);
    }
    return TRowMessage(st, builder->getMetadata(st));
}

TCursor::TCursor(ThrowStatusWrapper* st, IStatement* statement, ITransaction* transaction,
                 IMessageMetadata* inMeta, void* inBuffer, const TRowMessage& out)
    : FCursor(statement->openCursor(st, transaction, inMeta, inBuffer, out.Meta(), 0)),
      FRowLength(out.Length()) {}

size_t TCursor::Fetch(ThrowStatusWrapper* st, std::vector<unsigned char>& batch, size_t maxRows) {
    if (batch.size() < maxRows * FRowLength) batch.resize(maxRows * FRowLength);
    size_t rows = 0;
    while (rows < maxRows && FetchOne(st, batch.data() + rows * FRowLength))
        ++rows;
    return rows;
}

} // namespace fbclient
