#include "platform/http/WebTransportSettings.h"

#include "platform/http/HttpClient.h"
#include "platform/ini/IniFile.h"

TWebTransportSettings TWebTransportSettings::Read(const TIniFile& ini, const AnsiString& section) {
    TWebTransportSettings s;
    const int32_t timeout = ini.ReadInteger(section, "WebServerTimeout", kDefaultTimeoutSeconds);
    s.TimeoutSeconds = timeout > 0 ? timeout : kDefaultTimeoutSeconds;
    s.CAFile = ini.ReadString(section, "WebServerCAFile", "");
    return s;
}

void TWebTransportSettings::ApplyTo(THttpClient& client) const {
    client.TotalTimeoutSeconds = TimeoutSeconds;
    client.CAFile = CAFile;
}
