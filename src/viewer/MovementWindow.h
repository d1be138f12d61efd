// What the movement window offers the features beside it (the workbench and its dialogs): the
// grid, the movement query, the product's captions, the code box and a way to run Consultar.
// The window implements it; a feature reaches the window through this alone.
#pragma once

#include <QDate>

#include <cstdint>
#include <optional>

#include "platform/core/Cp1252.h"

class QLineEdit;
class QWidget;
class TClientDataSet;
class TDBGrid;
class TLumoIBQuery;
namespace report {
class TReport;
}

// What a feature asks Consultar to list: a product code for the code box and the dates for the
// pickers; what is not given stays as the user left it.
struct TConsultarRequest {
    std::optional<int32_t> Code;
    std::optional<QDate> From;
    std::optional<QDate> To;
};

class IMovementWindow {
public:
    virtual ~IMovementWindow() = default;
    // The window itself: the parent of a feature's menus and dialogs.
    virtual QWidget& WindowWidget() = 0;
    // Grade and Qry_Consulta, the rows it shows.
    virtual TDBGrid& MovementGrid() = 0;
    virtual TLumoIBQuery& MovementQuery() = 0;
    // Shows other rows of the movement list's columns in the grid in place of Qry_Consulta's (a
    // filter's visible rows); nullptr shows Qry_Consulta's again. The rows must outlive their
    // showing. Title clicks still sort Qry_Consulta.
    virtual void ShowRowsInGrid(TClientDataSet* rows) = 0;
    // Relatorio, the movement report Imprimir shows.
    virtual report::TReport& MovementReport() = 0;
    // eCodigo, the product code box.
    virtual QLineEdit& CodeBox() = 0;
    // The texts eProduto and eTipo show: the product's name and colour, its type.
    virtual AnsiString ProductCaption() const = 0;
    virtual AnsiString TypeCaption() const = 0;
    // Fills in what the request gives and runs Consultar as a click on it does (errors in the
    // window's error box).
    virtual void RunConsultar(const TConsultarRequest& request = {}) = 0;
};
