// The two statements Consultar runs, character for character: the product lookup and the
// movement list. The window, the demo query program, the benchmarks and the tests share them.
#pragma once

// The product found only when it is its own reference product. Runs of 11 spaces before "AND"
// and 13 at the end: 135 characters.
inline constexpr const char* kLookupStatement =
    "SELECT CODIGO, NOME, COR, TIPO FROM PRODUTOS WHERE CODIGO_REFERENCIA = "
    ":xCODIGO           AND (CODIGO = CODIGO_REFERENCIA)             ";

// The product's movements within the dates, oldest first. Runs of 9 spaces before "OPERACAO", 3
// before "WHERE" and 46 at the end: 260 characters.
inline constexpr const char* kMovementStatement =
    "SELECT DATA, HORA, QUANTIDADE, ESTOQUE_ANTERIOR, ESTOQUE_ATUAL,         OPERACAO, ENDERECO, PROCESSO, "
    "USUARIO FROM MOV_PRODUTOS   WHERE (CODIGO = :xCODIGO) AND (DATA BETWEEN :xDATA1 AND :xDATA2) ORDER BY "
    "DATA, HORA                                              ";
