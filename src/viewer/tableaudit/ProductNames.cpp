#include "viewer/tableaudit/ProductNames.h"

#include <algorithm>

#include "platform/firebird/IBCursor.h"

namespace {
constexpr const char* kStatement = "SELECT CODIGO, NOME FROM PRODUTOS WHERE CODIGO IS NOT NULL";
constexpr unsigned kNameBytes = 1024; // room for any VARCHAR the host gives NOME
constexpr unsigned kTypes[2] = {SQL_INT64, SQL_VARYING};
constexpr unsigned kLengths[2] = {8, kNameBytes};
} // namespace

struct TProductNames::TImpl {
    TImpl(TIBDatabase& database, TIBTransaction& transaction)
        : Cursor(database, transaction, kStatement, kTypes, kLengths, 2) {}
    TIBCursor Cursor;
};

TProductNames::TProductNames(TIBDatabase& database, TIBTransaction& transaction)
    : FImpl(new TImpl(database, transaction)) {}

TProductNames::~TProductNames() = default;

bool TProductNames::Next(int32_t& code, AnsiString& name) {
    const unsigned char* b = FImpl->Cursor.Next();
    if (!b) return false;
    const fbclient::TRowMessage& out = FImpl->Cursor.Message();
    code = static_cast<int32_t>(out.Value<int64_t>(b, 0));
    name.clear();
    if (!out.IsNull(b, 1)) {
        const auto length = fbclient::TRowMessage::Load<uint16_t>(b + out.Offset(1));
        name.assign(reinterpret_cast<const char*>(b + out.Offset(1) + 2),
                    std::min<unsigned>(length, kNameBytes));
    }
    return true;
}
