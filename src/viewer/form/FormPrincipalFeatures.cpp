// The window's side of IMovementWindow: what the features beside it (the workbench) may reach.
#include "platform/widgets/DatePicker.h"
#include "platform/widgets/DigitEdit.h"
#include "platform/widgets/GlowButton.h"
#include "platform/widgets/Label.h"
#include "viewer/form/DataSource.h"
#include "viewer/form/FormPrincipal.h"

QLineEdit& TFormPrincipal::CodeBox() {
    return *eCodigo;
}

AnsiString TFormPrincipal::ProductCaption() const {
    return eProduto->Caption();
}

AnsiString TFormPrincipal::TypeCaption() const {
    return eTipo->Caption();
}

void TFormPrincipal::RunConsultar(const TConsultarRequest& request) {
    if (request.Code) eCodigo->setText(QString::number(*request.Code));
    if (request.From) D1->SetDate(*request.From);
    if (request.To) D2->SetDate(*request.To);
    // The button's own click: the wait cursor and the error box of every handler.
    BtConsultar->click();
}

void TFormPrincipal::ShowRowsInGrid(TClientDataSet* rows) {
    if (!rows) {
        SetGridDataLink(Ds_Consulta.get());
        FFeatureRows.reset();
        return;
    }
    if (FFeatureRows && &FFeatureRows->DataSet() == rows) return;
    auto source = std::make_unique<TDataSource>(*rows, Ds_Consulta->DesignFields());
    SetGridDataLink(source.get());
    FFeatureRows = std::move(source);
}
