#include "viewer/report/PrintMovementReport.h"

#include "platform/core/Exception.h"
#include "platform/core/FormatSettings.h"
#include "platform/core/SysUtils.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ProgressDialog.h"
#include "platform/ui/QtText.h"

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

std::string MovementFileName(const TClientDataSet& list) {
    auto value = [&](const char* name) -> std::optional<TVariant> {
        const TParam* p = list.Params.FindParam(name);
        if (!p || p->IsNull()) return std::nullopt;
        return p->Value();
    };
    std::string name;
    try {
        if (const auto code = value("xCodigo")) name = std::to_string(code->AsInteger());
    } catch (const std::exception&) {
    }
    for (const char* day : {"xData1", "xData2"}) {
        try {
            if (const auto d = value(day)) name += "_" + FormatDateTime("yyyy-mm-dd", d->AsDateTime());
        } catch (const std::exception&) {
        }
    }
    return name;
}

void AdvGlowButton1Click(report::TReport& relatorio, const AnsiString& codigo, const AnsiString& produto,
                         const AnsiString& tipo, uint64_t rows) {
    const auto header = cp1252::toUtf16(HeaderText(codigo, produto, tipo));
    auto* memo = relatorio.FindMemo("Memo28");
    if (!memo) throw Exception(relatorio.Name + ": objeto Memo28 n\xE3o encontrado");
    memo->SetPlainText(header);
    // Preparing a long list shows its progress and can be cancelled; the preview comes after.
    bool prepared = false;
    {
        const TProgressScope progress(nullptr, toQString("Preparando o relat\xF3rio\x85"), rows);
        struct TDetach {
            report::TReport& Report;
            ~TDetach() { Report.Progress = {}; }
        } detach{relatorio};
        relatorio.Progress = progress.Callback();
        prepared = relatorio.PrepareReport();
    }
    if (!prepared) {
        ShowErrorBox(relatorio.ErrorText());
        return;
    }
    relatorio.ShowPrepared();
}

} // namespace movement_report
