// A movement row as the tests' databases hold them: its process is the fiscal note numbered by
// the row's id, and the stock after it is the stock before plus its quantity.
#pragma once

#include <string>

#include "demodb/Rows.h"

namespace tvtest {

inline demodb::Movement NumberedMovement(int id, int codigo, demodb::CivilDate d, demodb::ClockTime t,
                                         int qty, int before, std::string operacao, std::string usuario,
                                         std::string endereco) {
    demodb::Movement m;
    m.id = id;
    m.codigo = codigo;
    m.data = d;
    m.hora = t;
    m.quantidade = qty;
    m.estoqueAnterior = before;
    m.estoqueAtual = before + qty;
    m.operacao = std::move(operacao);
    m.usuario = std::move(usuario);
    m.endereco = std::move(endereco);
    m.processo = "Nota fiscal n\xBA " + std::to_string(id);
    return m;
}

} // namespace tvtest
