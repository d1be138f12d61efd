#include "PreparedStatement.h"

#include <firebird/Interface.h>

#include <cstring>

using namespace Firebird;

namespace demodb {

namespace {
// Runs f; Firebird's exception in it becomes EIBError("<what>: <the client's text on one line>").
template <typename F> void guard(const std::string& what, F&& f) {
    fbclient::Guard(what + ": ", std::forward<F>(f), true);
}

const char* typeName(unsigned type) {
    switch (type) {
    case SQL_LONG:
        return "INTEGER";
    case SQL_TYPE_DATE:
        return "DATE";
    case SQL_TYPE_TIME:
        return "TIME";
    case SQL_VARYING:
        return "VARCHAR";
    case SQL_TEXT:
        return "CHAR";
    default:
        return "another type";
    }
}
} // namespace

PreparedStatement::PreparedStatement(FbDatabase& db, const std::string& sql) : FDb(db), FSql(sql) {
    if (!db.inTransaction()) throw EIBError("preparing " + sql + ": no open transaction");
    // On a failure the references release what was made (a statement released is freed).
    guard("preparing " + sql.substr(0, 80), [&] {
        fbclient::Status st;
        FStatement.emplace(&st, db.attachment(), db.transaction(), sql, db.dialect(), 0);
        FMeta.reset((*FStatement)->getInputMetadata(&st));
        const unsigned count = FMeta->getCount(&st);
        FParams.resize(count);
        for (unsigned i = 0; i < count; ++i) {
            FParams[i] = {FMeta->getType(&st, i), FMeta->getLength(&st, i), FMeta->getOffset(&st, i),
                          FMeta->getNullOffset(&st, i)};
        }
        FBuffer.assign(FMeta->getMessageLength(&st), 0);
    });
    for (unsigned i = 0; i < FParams.size(); ++i)
        setNull(i);
}

std::string PreparedStatement::noParameter(unsigned index) const {
    return FSql.substr(0, 80) + ": no parameter " + std::to_string(index + 1);
}

PreparedStatement::Param& PreparedStatement::param(unsigned index, unsigned type) {
    if (index >= FParams.size()) throw EIBError(noParameter(index));
    Param& p = FParams[index];
    if (p.type != type && !(type == SQL_VARYING && p.type == SQL_TEXT))
        throw EIBError(FSql.substr(0, 80) + ": parameter " + std::to_string(index + 1) + " is " +
                       typeName(p.type) + ", not " + typeName(type));
    const short notNull = 0;
    std::memcpy(&FBuffer[p.nullOffset], &notNull, sizeof notNull);
    return p;
}

void PreparedStatement::setNull(unsigned index) {
    if (index >= FParams.size()) throw EIBError(noParameter(index));
    const short isNull = -1;
    std::memcpy(&FBuffer[FParams[index].nullOffset], &isNull, sizeof isNull);
}

void PreparedStatement::setInt(unsigned index, std::int32_t value) {
    const Param& p = param(index, SQL_LONG);
    std::memcpy(&FBuffer[p.offset], &value, sizeof value);
}

void PreparedStatement::setDate(unsigned index, const CivilDate& value) {
    const Param& p = param(index, SQL_TYPE_DATE);
    // ISC_DATE is a day count, so toDayNumber must use Firebird's own day zero.
    const ISC_DATE v = toDayNumber(value);
    std::memcpy(&FBuffer[p.offset], &v, sizeof v);
}

void PreparedStatement::setTime(unsigned index, const ClockTime& value) {
    const Param& p = param(index, SQL_TYPE_TIME);
    // ISC_TIME counts ten-thousandths of a second since midnight: 08:00:00 is 28800 * 10000 =
    // 288000000. The last second of a day gives 863990000, which still fits an int.
    const ISC_TIME v = static_cast<ISC_TIME>(((value.hour * 60 + value.minute) * 60 + value.second) * 10000);
    std::memcpy(&FBuffer[p.offset], &v, sizeof v);
}

void PreparedStatement::setText(unsigned index, std::string_view value) {
    const Param& p = param(index, SQL_VARYING);
    if (value.size() > p.length)
        throw EIBError(FSql.substr(0, 80) + ": parameter " + std::to_string(index + 1) + " takes at most " +
                       std::to_string(p.length) + " bytes, given " + std::to_string(value.size()));
    if (p.type == SQL_TEXT) {
        std::memset(&FBuffer[p.offset], ' ', p.length);
        std::memcpy(&FBuffer[p.offset], value.data(), value.size());
        return;
    }
    const auto len = static_cast<unsigned short>(value.size());
    std::memcpy(&FBuffer[p.offset], &len, sizeof len);
    std::memcpy(&FBuffer[p.offset + 2], value.data(), value.size());
}

void PreparedStatement::execute() {
    if (!FDb.inTransaction()) throw EIBError(FSql.substr(0, 80) + ": no open transaction");
    guard(FSql.substr(0, 80), [&] {
        fbclient::Status st;
        (*FStatement)->execute(&st, FDb.transaction(), FMeta.get(), FBuffer.data(), nullptr, nullptr);
    });
}

const std::string& insertProductSql() {
    static const std::string sql =
        "INSERT INTO PRODUTOS (CODIGO, NOME, COR, TIPO, CODIGO_REFERENCIA) VALUES (?, ?, ?, ?, ?)";
    return sql;
}

const std::string& insertMovementSql() {
    static const std::string sql =
        "INSERT INTO MOV_PRODUTOS (ID, CODIGO, DATA, HORA, QUANTIDADE, ESTOQUE_ANTERIOR, ESTOQUE_ATUAL, "
        "OPERACAO, USUARIO, ENDERECO, PROCESSO) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    return sql;
}

// The positions follow the column list of insertProductSql, counted from 0, so a change to either
// must be made in both.
void bindProduct(PreparedStatement& insert, const Product& product) {
    insert.setInt(0, product.codigo);
    insert.setText(1, product.nome);
    insert.setText(2, product.cor);
    insert.setText(3, product.tipo);
    if (product.codigoReferencia)
        insert.setInt(4, *product.codigoReferencia);
    else
        insert.setNull(4);
}

void bindMovement(PreparedStatement& insert, const Movement& m) {
    insert.setInt(0, m.id);
    insert.setInt(1, m.codigo);
    insert.setDate(2, m.data);
    insert.setTime(3, m.hora);
    insert.setInt(4, m.quantidade);
    insert.setInt(5, m.estoqueAnterior);
    insert.setInt(6, m.estoqueAtual);
    insert.setText(7, m.operacao);
    insert.setText(8, m.usuario);
    insert.setText(9, m.endereco);
    insert.setText(10, m.processo);
}

} // namespace demodb
