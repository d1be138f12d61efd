// The nine fields of the movement statement's result, in its order and with the types and sizes
// Firebird reports for them: the columns that tests and benchmarks build movement packets with.
#pragma once

#include "platform/dataset/DataPacket.h"

namespace tvtest {

inline void AddMovementFields(TDataPacket& p) {
    p.AddField({"DATA", ftDate});
    p.AddField({"HORA", ftTime});
    p.AddField({"QUANTIDADE", ftInteger});
    p.AddField({"ESTOQUE_ANTERIOR", ftInteger});
    p.AddField({"ESTOQUE_ATUAL", ftInteger});
    p.AddField({"OPERACAO", ftString, 3});
    p.AddField({"ENDERECO", ftString, 20});
    p.AddField({"PROCESSO", ftString, 500});
    p.AddField({"USUARIO", ftString, 20});
}

} // namespace tvtest
