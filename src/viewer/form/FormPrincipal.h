// The plug-in's window: the entry panel (code, product, type, dates, Consultar and Imprimir),
// the movement grid and the bottom bar, the data components it owns (database, transactions,
// queries, data source, report), and its handlers, wired through the framework's event dispatch.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/core/Cp1252.h"
#include "platform/widgets/DBGrid.h"
#include "viewer/MovementWindow.h"

class TGradientPanel;
class TSeparatorLine;
class TGlowButton;
class TDigitEdit;
class TDatePicker;
class TLabel;
class TFormPrincipal;
class TLumoIBDatabase;
class TLumoIBTransaction;
class TLumoIBQuery;
class TDataSource;
class TReportDBDataset;
namespace report {
class TReport;
}

enum TCloseAction { caNone, caHide, caFree, caMinimize };

// Where the window publishes the values the module keeps: the code of the product found by the
// last successful lookup and the field the last title click sorted ascending. A window opened by
// the plug-in starts from the module's values (UseModuleState) and writes every change to them
// too, but reads only its own: two windows open at once never list, print or sort by each
// other's product. A window made on its own publishes nothing.
struct TWindowModuleState {
    int32_t* SelectedProductCode = nullptr;
    AnsiString* LastSortField = nullptr;
};

// Test seams: a hook that is set takes the place of the window's own step, so that the window's
// framework behaviour (error boxes, close order, which handler a click reaches) is tested without
// a database. NotifyHostClosed is the plug-in module's; empty, closing tells nobody.
struct TFormPrincipalHooks {
    // Disconnect AIBOKV, set its DatabaseName and credentials, connect it again (the shell's tests
    // of CallProc's order, without a database).
    std::function<void(TFormPrincipal&, const AnsiString& databaseName, const AnsiString& userName,
                       const AnsiString& password)>
        ConnectDatabase;
    // Disconnect AIBOKV (does nothing when already disconnected); the tests of the close order and
    // of a failing disconnect, which no real database gives on demand.
    std::function<void(TFormPrincipal&)> DisconnectDatabase;
    // Tells the host that the window closed (the plug-in module sets this).
    std::function<void(TFormPrincipal&)> NotifyHostClosed;
    // The three click handlers: the tests that an escaping error is shown once and the window
    // carries on, and that each click reaches its handler.
    std::function<void(TFormPrincipal&, QObject* sender)> BtConsultarClick;
    std::function<void(TFormPrincipal&, QObject* sender, int acol, const AnsiString& field)>
        GradeTitleBtnClick;
    std::function<void(TFormPrincipal&, QObject* sender)> AdvGlowButton1Click;
};

class TFormPrincipal : public QWidget, public IMovementWindow {
public:
    explicit TFormPrincipal(QWidget* parent = nullptr);
    ~TFormPrincipal() override;

    // Run at the end of every window's construction, to attach the data components and hooks.
    static std::function<void(TFormPrincipal&)>& OnCreate();

    // The data components, in the order they are made; each references only those before it.
    std::unique_ptr<TLumoIBDatabase> AIBOKV;
    std::unique_ptr<TLumoIBTransaction> Tra_Consulta;
    std::unique_ptr<TLumoIBQuery> Qry_Consulta;
    std::unique_ptr<TDataSource> Ds_Consulta;
    std::unique_ptr<TLumoIBTransaction> Tra_Geral;
    std::unique_ptr<TLumoIBQuery> Qry_Geral;
    std::unique_ptr<TReportDBDataset> frxDBDataset1;
    std::unique_ptr<report::TReport> Relatorio;

    // Controls, named as their objectName (the names hosts and tests find them by).
    TGradientPanel* AdvPanel1;    // the entry panel at the top
    TGradientPanel* eBarra;       // the bar at the bottom
    TDBGrid* Grade;               // the movement grid
    TGlowButton* BtConsultar;     // the Consultar button: looks the product up and lists its movements
    TLabel* Label2;               // the caption of the product code box
    TLabel* eProduto;             // the product's name and colour, once found
    TDigitEdit* eCodigo;          // the product code box
    TLabel* Label1;               // "Produto", above eProduto
    TSeparatorLine* RzSeparator1; // the line under "Produto"
    TLabel* Label3;               // "Tipo", above eTipo
    TSeparatorLine* RzSeparator2; // the line under "Tipo"
    TLabel* eTipo;                // the product's type, once found
    TGlowButton* AdvGlowButton1;  // the Imprimir (print) button
    TDatePicker* D1;              // the first date of the range
    TDatePicker* D2;              // the last date of the range
    TLabel* Label4;               // "De:", before D1
    TLabel* Label5;               // the caption before D2

    TFormPrincipalHooks Hooks;

    // The window takes the module's values as its own and from now on writes its changes to
    // them as well.
    void UseModuleState(int32_t& selectedProductCode, AnsiString& lastSortField);
    // The code of the product whose movements the window lists (0 until a lookup succeeds).
    int32_t SelectedProductCode() const { return FSelectedProductCode; }

    void SetCaption(const AnsiString& caption);
    AnsiString Caption() const;
    // Shows the rows of the dataset behind the link in Grade (nullptr detaches it).
    void SetGridDataLink(IGridDataLink* link);
    // White bold titles on #567DB0 for every column of Grade.
    void StyleGridTitles();
    // Disconnects AIBOKV, gives it the database name and the credentials, and connects it.
    void ConnectDatabase(const AnsiString& databaseName, const AnsiString& userName,
                         const AnsiString& password);
    // Disconnects AIBOKV (nothing when it is not connected).
    void DisconnectDatabase();

    // Handlers.
    void FormClose(TCloseAction& action);
    void GradeGetCellParams(TDBGrid* sender, const AnsiString& field, TCellFont& font, QColor& background,
                            bool highlight);
    void GradeTitleBtnClick(TDBGrid* sender, int acol, const AnsiString& field);
    void BtConsultarClick(QObject* sender);
    void FormShow();
    void AdvGlowButton1Click(QObject* sender);

    // What the features beside the window reach it by (FormPrincipalFeatures.cpp).
    QWidget& WindowWidget() override { return *this; }
    TDBGrid& MovementGrid() override { return *Grade; }
    TLumoIBQuery& MovementQuery() override { return *Qry_Consulta; }
    report::TReport& MovementReport() override { return *Relatorio; }
    QLineEdit& CodeBox() override;
    AnsiString ProductCaption() const override;
    AnsiString TypeCaption() const override;
    void RunConsultar(const TConsultarRequest& request) override;
    void ShowRowsInGrid(TClientDataSet* rows) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    int32_t FSelectedProductCode = 0;
    AnsiString FLastSortField;
    TWindowModuleState FModuleState;
    // The data source of rows a feature shows in the grid (ShowRowsInGrid).
    std::unique_ptr<TDataSource> FFeatureRows;

    void buildPanel();
    void buildGrid();
    void buildDataComponents();
    void wireHandlers();
};
