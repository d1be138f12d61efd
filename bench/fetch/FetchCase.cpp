#include "FetchCase.h"

#include "viewer/query/MovementStatements.h"

#include <cctype>

namespace fetchbench {

const char* const kMovementSql = kMovementStatement;

std::string positionalMovementSql() {
    // Every ":NAME" marker becomes "?".
    std::string sql;
    for (const char* p = kMovementSql; *p; ++p) {
        if (*p == ':') {
            sql += '?';
            while (std::isalnum(static_cast<unsigned char>(p[1])) || p[1] == '_')
                ++p;
        } else {
            sql += *p;
        }
    }
    return sql;
}

std::vector<FetchCase>& fetchCases() {
    static std::vector<FetchCase> cases;
    return cases;
}

} // namespace fetchbench
