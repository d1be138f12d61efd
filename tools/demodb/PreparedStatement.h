// A statement with positional parameters (?) prepared once in an open transaction and run many
// times with one reused input message: the fast way to load many rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FbDatabase.h"
#include "Rows.h"
#include "platform/fbclient/Statement.h"

namespace demodb {

class PreparedStatement {
public:
    // db must have an open transaction (begin()); it is used by every execute().
    PreparedStatement(FbDatabase& db, const std::string& sql);
    PreparedStatement(const PreparedStatement&) = delete;
    PreparedStatement& operator=(const PreparedStatement&) = delete;

    unsigned parameterCount() const { return static_cast<unsigned>(FParams.size()); }

    // Parameters are numbered from 0. Each setter checks the parameter's type; text longer
    // than the parameter takes is an error.
    void setNull(unsigned index);
    void setInt(unsigned index, std::int32_t value);
    void setDate(unsigned index, const CivilDate& value);
    void setTime(unsigned index, const ClockTime& value);
    void setText(unsigned index, std::string_view value);

    void execute();

private:
    struct Param {
        unsigned type;
        unsigned length;
        unsigned offset;
        unsigned nullOffset;
    };
    Param& param(unsigned index, unsigned type);
    std::string noParameter(unsigned index) const;

    FbDatabase& FDb;
    std::string FSql;
    std::optional<fbclient::TStatement> FStatement;
    fbclient::Ref<Firebird::IMessageMetadata> FMeta;
    std::vector<Param> FParams;
    std::vector<unsigned char> FBuffer;
};

// Sets every column of a row of one of the host's tables, in the column order of
// insertProductSql() / insertMovementSql().
const std::string& insertProductSql();
const std::string& insertMovementSql();
void bindProduct(PreparedStatement& insert, const Product& product);
void bindMovement(PreparedStatement& insert, const Movement& movement);

} // namespace demodb
