/*
 * Composes the product line and shows the movement report with it. HeaderCode chooses the code,
 * HeaderText joins it to the names, and the click handler writes the result into Memo28 before
 * showing the report.
 */
#include "viewer/report/PrintMovementReport.h"

#include "platform/core/Exception.h"
#include "platform/core/SysUtils.h"

namespace movement_report {

AnsiString HeaderText(const AnsiString& codigo, const AnsiString& produto, const AnsiString& tipo) {
    return codigo + " - " + produto + " - " + tipo;
}

AnsiString HeaderCode(const AnsiString& typed, int32_t listedCode) {
    int32_t typedCode = 0;
    // With 120 listed, a typed "120" is returned as it stands, while "999" or text that is no
    // number gives "120".
    if (TryStrToInt(typed, typedCode) && typedCode == listedCode) return typed;
    return IntToStr(listedCode);
}

void AdvGlowButton1Click(report::TReport& relatorio, const AnsiString& codigo, const AnsiString& produto,
                         const AnsiString& tipo) {
    const auto header = cp1252::toUtf16(HeaderText(codigo, produto, tipo));
    auto* memo = relatorio.FindMemo("Memo28");
    if (!memo) throw Exception(relatorio.Name + ": objeto Memo28 n\xE3o encontrado");
    memo->SetPlainText(header);
    relatorio.ShowReport();
}

} // namespace movement_report
