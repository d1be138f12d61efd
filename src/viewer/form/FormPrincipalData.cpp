// The window's data side: its stored data components, connecting the database, the product
// lookup with the movement list (Consultar), sorting by a column title, and printing (Imprimir).
#include <QString>

#include <algorithm>

#include "data/LumoIBDatabase.h"
#include "data/LumoIBQuery.h"
#include "data/LumoIBTransaction.h"
#include "platform/core/SysUtils.h"
#include "platform/report/Report.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/QtText.h"
#include "platform/widgets/DatePicker.h"
#include "platform/widgets/DigitEdit.h"
#include "platform/widgets/GlowButton.h"
#include "platform/widgets/Label.h"
#include "viewer/form/ComponentHandle.h"
#include "viewer/form/DataSource.h"
#include "viewer/form/FormPrincipal.h"
#include "viewer/form/ReportDBDataset.h"
#include "viewer/query/MovementQuery.h"
#include "viewer/query/SortQuery.h"
#include "viewer/report/MovementReportTemplate.h"
#include "viewer/report/PrintMovementReport.h"

namespace {

// The statement Qry_Consulta is stored with, until the first Consultar replaces it.
const char* const kStoredMovementStatement =
    "SELECT DATA, HORA, QUANTIDADE, ESTOQUE_ANTERIOR, ESTOQUE_ATUAL, OPERACAO, ENDERECO, PROCESSO FROM "
    "MOV_PRODUTOS\r\n"
    "WHERE CODIGO = :xCODIGO\r\n"
    "order by DATA, HORA";

// The fields Qry_Consulta is designed with.
std::vector<TFieldDesc> movementFields() {
    // The same nine names, in the same order, as movement_report::MovementFields(), so each field
    // the report's link offers is one designed here. Keep the two lists in step.
    return {
        {"DATA", ftDate},
        {"HORA", ftTime},
        {"QUANTIDADE", ftInteger},
        {"ESTOQUE_ANTERIOR", ftInteger},
        {"ESTOQUE_ATUAL", ftInteger},
        {"OPERACAO", ftString, 3},
        {"USUARIO", ftString, 20},
        {"ENDERECO", ftString, 20},
        {"PROCESSO", ftString, 500},
    };
}

} // namespace

void TFormPrincipal::buildDataComponents() {
    AIBOKV = std::make_unique<TLumoIBDatabase>("AIBOKV");
    movement_query::SetStoredProperties(*AIBOKV);

    auto transaction = [this](const char* name) {
        auto t = std::make_unique<TLumoIBTransaction>(name);
        t->SetDefaultDatabase(AIBOKV.get());
        t->AutoStopAction = TAutoStopAction::saNone;
        return t;
    };
    auto query = [this](const char* name, TLumoIBTransaction& t) {
        auto q = std::make_unique<TLumoIBQuery>(name);
        movement_query::Attach(*q, *AIBOKV, t);
        return q;
    };

    Tra_Consulta = transaction("Tra_Consulta");
    Qry_Consulta = query("Qry_Consulta", *Tra_Consulta);
    Qry_Consulta->SQL().SetText(kStoredMovementStatement);
    Ds_Consulta = std::make_unique<TDataSource>(*Qry_Consulta, movementFields());
    Tra_Geral = transaction("Tra_Geral");
    Qry_Geral = query("Qry_Geral", *Tra_Geral);

    frxDBDataset1 = std::make_unique<TReportDBDataset>(*Ds_Consulta, movement_report::MovementFields());
    Relatorio = movement_report::CreateRelatorio();
    if (report::TReportDataLink* link = Relatorio->FindDataLink("frxDBDataset1"))
        link->Source = frxDBDataset1.get();

    SetGridDataLink(Ds_Consulta.get());

    // Each data component is found by its name among the window's children.
    new TComponentHandle<TLumoIBDatabase>(this, *AIBOKV, "AIBOKV");
    new TComponentHandle<TLumoIBTransaction>(this, *Tra_Geral, "Tra_Geral");
    new TComponentHandle<TLumoIBTransaction>(this, *Tra_Consulta, "Tra_Consulta");
    new TComponentHandle<TLumoIBQuery>(this, *Qry_Geral, "Qry_Geral");
    new TComponentHandle<TLumoIBQuery>(this, *Qry_Consulta, "Qry_Consulta");
    new TComponentHandle<TDataSource>(this, *Ds_Consulta, "Ds_Consulta");
    new TComponentHandle<report::TReport>(this, *Relatorio, "Relatorio");
    new TComponentHandle<TReportDBDataset>(this, *frxDBDataset1, "frxDBDataset1");
}

void TFormPrincipal::UseModuleState(int32_t& selectedProductCode, AnsiString& lastSortField) {
    FSelectedProductCode = selectedProductCode;
    FLastSortField = lastSortField;
    FModuleState = {&selectedProductCode, &lastSortField};
}

void TFormPrincipal::ConnectDatabase(const AnsiString& databaseName, const AnsiString& userName,
                                     const AnsiString& password) {
    if (Hooks.ConnectDatabase) {
        Hooks.ConnectDatabase(*this, databaseName, userName, password);
        return;
    }
    // The old connection is closed before its name and credentials change. Clearing Params first
    // keeps a second call from piling up a second user_name and password. An error while
    // connecting reaches the caller, with the new settings already in place.
    AIBOKV->SetConnected(false);
    AIBOKV->DatabaseName = databaseName;
    AIBOKV->Params.Clear();
    AIBOKV->Params.Add("user_name=" + userName);
    AIBOKV->Params.Add("password=" + password);
    AIBOKV->SetConnected(true);
}

void TFormPrincipal::DisconnectDatabase() {
    if (Hooks.DisconnectDatabase) {
        Hooks.DisconnectDatabase(*this);
        return;
    }
    AIBOKV->SetConnected(false);
}

void TFormPrincipal::BtConsultarClick(QObject* sender) {
    if (Hooks.BtConsultarClick) {
        Hooks.BtConsultarClick(*this, sender);
        return;
    }
    // The product.
    if (movement_query::LookupProduct(*Tra_Geral, *Qry_Geral, fromQString(eCodigo->text()))) {
        eProduto->SetCaption(Qry_Geral->FieldByName("Nome").AsString() + "  " +
                             Qry_Geral->FieldByName("Cor").AsString());
        eTipo->SetCaption(Qry_Geral->FieldByName("Tipo").AsString());
        FSelectedProductCode = Qry_Geral->FieldByName("Codigo").AsInteger();
        if (FModuleState.SelectedProductCode) *FModuleState.SelectedProductCode = FSelectedProductCode;
        BtConsultar->setFocus(Qt::OtherFocusReason);
    } else {
        ShowPlainMessage("Produto n\xE3o encontrado");
        eCodigo->selectAll();
    }

    // The movements of the product found last, whether or not this lookup found one.
    movement_query::LoadMovements(*Tra_Consulta, *Qry_Consulta, FSelectedProductCode, D1->Value(),
                                  D2->Value());
    Qry_Consulta->First();
    Qry_Consulta->Last();
    eCodigo->setFocus(Qt::OtherFocusReason);
}

void TFormPrincipal::GradeTitleBtnClick(TDBGrid* sender, int acol, const AnsiString& field) {
    if (Hooks.GradeTitleBtnClick) {
        Hooks.GradeTitleBtnClick(*this, sender, acol, field);
        return;
    }
    // Ascending by the clicked field, descending when the last click sorted it ascending.
    SortByTitleClick(*Qry_Consulta, Qry_Consulta->FieldByName(field), FLastSortField);
    if (FModuleState.LastSortField) *FModuleState.LastSortField = FLastSortField;
}

void TFormPrincipal::AdvGlowButton1Click(QObject* sender) {
    if (Hooks.AdvGlowButton1Click) {
        Hooks.AdvGlowButton1Click(*this, sender);
        return;
    }
    // The product line names the product whose movements are printed, with the names shown.
    const AnsiString codigo = movement_report::HeaderCode(fromQString(eCodigo->text()), FSelectedProductCode);
    Relatorio->FileName = movement_report::MovementFileName(*Qry_Consulta);
    movement_report::AdvGlowButton1Click(
        *Relatorio, codigo, eProduto->Caption(), eTipo->Caption(),
        Qry_Consulta->Active() ? static_cast<uint64_t>(std::max(Qry_Consulta->RecordCount(), 0)) : 0);
}
