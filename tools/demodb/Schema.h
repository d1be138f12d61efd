// The DDL of the host's tables (schema.sql, compiled in), split into statements, for every
// program that creates a test or demo database.
#pragma once

#include <string>
#include <vector>

namespace demodb {

enum class SchemaPart {
    Tables,  // the CREATE TABLE statements
    Indexes, // the CREATE INDEX statements (a bulk load runs them after its rows are in)
    All,
};

// The statements of schema.sql in file order, without comments or the closing ';'.
std::vector<std::string> schemaStatements(SchemaPart part = SchemaPart::All);

// The whole text of schema.sql.
const char* schemaSql();

} // namespace demodb
