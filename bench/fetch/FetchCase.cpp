#include "FetchCase.h"

#include <cctype>

namespace fetchbench {

const char* const kMovementSql =
    "SELECT DATA, HORA, QUANTIDADE, ESTOQUE_ANTERIOR, ESTOQUE_ATUAL,         OPERACAO, ENDERECO, PROCESSO, "
    "USUARIO FROM MOV_PRODUTOS   WHERE (CODIGO = :xCODIGO) AND (DATA BETWEEN :xDATA1 AND :xDATA2) ORDER BY "
    "DATA, HORA                                              ";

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
