#include "data/LumoIBDatabase.h"

#include "platform/core/Exception.h"
#include "platform/core/SysUtils.h"
#include "platform/http/HttpClient.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/SettingsFile.h"
#include "platform/ui/MessageBox.h"

TLumoIBDatabase::TLumoIBDatabase(AnsiString name)
    : TIBDatabase(std::move(name)), FLumoMultiTierProps(std::make_unique<TLumoMultiTierProps>()) {
    StallTimeoutSeconds = kDefaultDatabaseStallTimeout;
}

// Disconnecting has to happen here: once the base destructor runs, virtual calls no longer reach
// this class's DoDisconnect. An exception leaving a destructor would end the program.
TLumoIBDatabase::~TLumoIBDatabase() {
    try {
        SetConnected(false);
    } catch (const Exception&) {
        // Nothing can report it any more; the base closes what is left open.
    }
}

void TLumoIBDatabase::LoadRegProps() {
    if (!UseRegProps) return;
    TIniFile ini(SettingsFilePath());
    TLumoMultiTierProps& p = *FLumoMultiTierProps;
    const AnsiString section = "General";
    p.Active = ini.ReadBool(section, "WebServerActive", false);
    p.ShowWait = ini.ReadBool(section, "WebServerShowWait", false);
    p.URL = ini.ReadString(section, "URLBase", "");
    p.UseProxy = ini.ReadBool(section, "ProxyEnabled", false);
    p.ProxyHost = ini.ReadString(section, "ProxyHost", "");
    p.ProxyPort = ini.ReadInteger(section, "ProxyPorta", 0);
    p.ProxyUser = ini.ReadString(section, "ProxyUsuario", "");
    p.ProxyPass = ini.ReadString(section, "ProxySenha", "");
    p.Transport = TWebTransportSettings::Read(ini, section);
    // Direct mode: seconds an exchange with the database server may go without progress; 0 for
    // no limit, a value that is not a whole number of 0 or more the default.
    const int32_t stall = ini.ReadInteger(section, "DatabaseStallTimeout", kDefaultDatabaseStallTimeout);
    StallTimeoutSeconds = stall >= 0 ? stall : kDefaultDatabaseStallTimeout;
}

bool TLumoIBDatabase::GetConnected() const {
    return WebServerMode() ? FWebConnected : TIBDatabase::GetConnected();
}

void TLumoIBDatabase::DoConnect() {
    LoadRegProps();
    if (!WebServerMode()) {
        TIBDatabase::DoConnect();
        return;
    }
    std::vector<TFormField> fields = {
        {"db", DatabaseName},
        {"u", Params.Values("user_name")},
        {"p", Params.Values("password")},
    };
    AnsiString reply = "true";
    if (AlwaysConnected) {
        // A client of its own, without the proxy settings, whatever UseProxy says.
        THttpClient client;
        const TLumoMultiTierProps& p = *FLumoMultiTierProps;
        p.Transport.ApplyTo(client);
        reply = client.Post(p.URL + "/" + p.WebServer + "/login", fields);
    }
    AnsiString folded = LowerCaseAscii(reply);
    FWebConnected = folded == "true";
    if (folded == "false")
        ShowErrorBox("N\xE3o foi poss\xEDvel conectar. Usu\xE1rio/Senha inv\xE1lidos" + AnsiString("\r") +
                     reply);
}

void TLumoIBDatabase::DoDisconnect() {
    if (WebServerMode())
        FWebConnected = false;
    else
        TIBDatabase::DoDisconnect();
}
