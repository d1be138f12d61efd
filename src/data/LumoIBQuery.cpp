#include "data/LumoIBQuery.h"

#include "data/LumoIBDatabase.h"
#include "platform/core/Exception.h"
#include "platform/dataset/ParamMarkers.h"
#include "platform/firebird/IBDirectDataSet.h"
#include "platform/firebird/IBTransaction.h"

TLumoIBQuery::TLumoIBQuery(AnsiString name)
    : TOKVAppDataSet(std::move(name)), FDirectDataSet(std::make_unique<TIBDirectDataSet>()) {
    FSQL.OnChange = [this] { SQLChanged(); };
    ReadOnly = true;
}

TLumoIBQuery::~TLumoIBQuery() = default;

void TLumoIBQuery::SetSQL(const TStringList& other) {
    if (other.Text() == FSQL.Text()) return;
    FSQL.Assign(other);
}

void TLumoIBQuery::SQLChanged() {
    Params.Clear();
    for (const TParamMarker& m : ScanParamMarkers(FSQL.Text()))
        Params.CreateParam(ftUnknown, m.Name, ptUnknown);
}

TParam& TLumoIBQuery::ParamByName(const AnsiString& name) {
    TParam* p = Params.FindParam(name);
    if (!p) throw EDatabaseError(ErrorPrefix() + FormatMessage("Parametro '%s' n\xE3o encontrado", name));
    return *p;
}

void TLumoIBQuery::Execute() {
    auto* lumo = dynamic_cast<TLumoIBDatabase*>(Database);
    // A database of another class, or none, takes the direct path, which reports the missing one.
    if (lumo && lumo->WebServerMode())
        OpenThroughWebServer();
    else
        executeDirect();
    // After an error page or a statement that is not a select, the web path leaves the dataset
    // closed, and this reopens it on the rows kept from before.
    Open();
}

void TLumoIBQuery::executeDirect() {
    if (!Database) throw EDatabaseError(ErrorPrefix() + "Database not assigned");
    if (!Database->Connected()) Database->SetConnected(true);
    // A run that threw may have left the inner dataset open.
    FDirectDataSet->Close();
    FDirectDataSet->Name = Name;
    FDirectDataSet->Database = Database;
    FDirectDataSet->Transaction = Transaction;
    FDirectDataSet->SQL = FSQL.Text();
    FDirectDataSet->Params.Clear();
    for (const TParam& p : Params)
        FDirectDataSet->Params.CreateParam(p.DataType, p.Name, p.ParamType).SetValue(p.Value());
    FDirectDataSet->Open();
    // The rows are taken over before the commit and the close, and then need neither transaction
    // nor cursor.
    LoadPacket(FDirectDataSet->Packet());
    // Open has checked that the transaction is there.
    Transaction->Commit();
    FDirectDataSet->Close();
}

void TLumoIBQuery::OpenThroughWebServer() {
    auto* lumo = dynamic_cast<TLumoIBDatabase*>(Database);
    if (!lumo) throw EDatabaseError(ErrorPrefix() + "The web-server path needs a TLumoIBDatabase");
    const TLumoMultiTierProps& s = lumo->LumoMultiTierProps();
    URL = s.URL;
    DataBaseName = lumo->DatabaseName;
    WebServer = s.WebServer;
    AltWebServer = s.AltWebServer;
    User = lumo->Params.Values("user_name");
    Password = lumo->Params.Values("password");
    ProxyHost = s.ProxyHost;
    ProxyPass = s.ProxyPass;
    ProxyPort = s.ProxyPort;
    ProxyUser = s.ProxyUser;
    UseProxy = s.UseProxy;
    Compressed = s.Compressed;
    s.Transport.ApplyTo(HttpClient());
    ExecuteRemote(FSQL.Text(), s.ShowWait);
}
