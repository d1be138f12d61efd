// The row loops that the binary packet reader chooses from.
#include "platform/packet/BinaryPlainRows.h"

namespace packet::plain {

TRowsReader ChooseRowsReader(const std::vector<TStep>& steps, uint32_t fields) {
    using K = TKind;
    // The movement statement's rows: DATA, HORA, three INTEGERs, then OPERACAO, ENDERECO, PROCESSO
    // and USUARIO as VARCHARs, PROCESSO the one longer than 255.
    using TMovementRow =
        TLayoutValues<K::Date, K::Time, K::Int32, K::Int32, K::Int32, K::Var1, K::Var1, K::Var2, K::Var1>;
    if (steps.size() == fields && TMovementRow::Matches(steps)) return &ReadRows<TMovementRow>;
    return &ReadRows<TAnyValues>;
}

} // namespace packet::plain
