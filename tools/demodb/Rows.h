// The rows of the host's tables PRODUTOS and MOV_PRODUTOS as the demo generator and the test
// helpers write them. Text is Windows-1252.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace demodb {

struct CivilDate {
    int year = 1970;
    int month = 1;
    int day = 1;
    auto operator<=>(const CivilDate&) const = default;
};

struct ClockTime {
    int hour = 0;
    int minute = 0;
    int second = 0;
    auto operator<=>(const ClockTime&) const = default;
};

// Days since 17 November 1858, the day count of Firebird's DATE, and back.
std::int32_t toDayNumber(const CivilDate& date);
CivilDate fromDayNumber(std::int32_t dayNumber);
// "YYYY-MM-DD" and "HH:MM:SS", the forms SQL literals and tests use.
std::string toIsoText(const CivilDate& date);
std::string toIsoText(const ClockTime& time);

struct Product {
    std::int32_t codigo = 0;
    std::string nome;
    std::string cor;
    std::string tipo;
    std::optional<std::int32_t> codigoReferencia;
};

struct Movement {
    std::int32_t id = 0;
    std::int32_t codigo = 0;
    CivilDate data;
    ClockTime hora;
    std::int32_t quantidade = 0;
    std::int32_t estoqueAnterior = 0;
    std::int32_t estoqueAtual = 0;
    std::string operacao;
    std::string usuario;
    std::string endereco;
    std::string processo;
};

} // namespace demodb
