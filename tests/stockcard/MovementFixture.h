// Movement rows for the stock-card tests: a small table of movements written into a packet with
// the nine columns of the movement statement (as the statement types them, or wider), NULLs
// where a value is missing.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dataset/DataPacket.h"

namespace stockcard_test {

struct TRow {
    std::optional<int32_t> Date = {}; // days since 1899-12-30
    std::optional<int32_t> Time = {}; // ms of the day
    std::optional<int32_t> Quantidade = {}, Anterior = {}, Atual = {};
    std::string Operacao = {}, Usuario = {}, Endereco = {}, Processo = {}; // Windows-1252
};

// Days of a calendar date, milliseconds of a time of day.
int32_t Day(int year, int month, int day);
int32_t Ms(int hour, int minute, int second = 0);

enum class TTypes {
    Statement, // date, time, 32-bit integers, strings: what both modes load
    Wide,      // date-times, 64-bit integers: another packet's reading of the same values
};

// The packet in the column order of the movement statement (DATA, HORA, QUANTIDADE,
// ESTOQUE_ANTERIOR, ESTOQUE_ATUAL, OPERACAO, ENDERECO, PROCESSO, USUARIO).
std::shared_ptr<TDataPacket> MovementPacket(const std::vector<TRow>& rows, TTypes types = TTypes::Statement);

// The bytes of a file; what a shell command writes to its output and error streams.
std::string ReadFile(const std::string& path);
std::string CommandOutput(const std::string& command);

} // namespace stockcard_test
