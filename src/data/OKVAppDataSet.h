// The in-memory dataset of the web-server exchange: a client dataset with the settings the
// exchange needs (server address and module, database name, credentials, compression, proxy) and
// the HTTP client it owns for its whole life.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/dataset/ClientDataSet.h"
#include "platform/http/HttpClient.h"

class TOKVAppDataSet : public TClientDataSet {
public:
    explicit TOKVAppDataSet(AnsiString name = "");
    ~TOKVAppDataSet() override;

    AnsiString URL;
    AnsiString WebServer = "iokvwebserver.dll";
    AnsiString AltWebServer = "okvwebserver.exe"; // used by no exchange
    AnsiString DataBaseName;                      // sent as field db
    AnsiString User;                              // sent as field u
    AnsiString Password;                          // sent as field p
    bool Compressed = false;
    bool UseProxy = false;
    AnsiString ProxyHost;
    int32_t ProxyPort = 0;
    AnsiString ProxyUser;
    AnsiString ProxyPass;

    THttpClient& HttpClient() { return *FHttpClient; }

    // Rows of a select's reply handed on as they arrive, for a reader that uses them one batch at
    // a time (a whole-table audit): when set, the dataset opens on the fields alone.
    std::function<void(const TDataPacket& rows)> OnRows;

    // Posts the statement, its parameters written in, to URL + "/" + WebServer + "/sql" and loads
    // the result: open on the rows of a select, or closed keeping its rows after the server's
    // error page or a statement that is not a select. Errors of the request, of inflating and of
    // loading a compressed result pass to the caller; the error page and a text reply that cannot
    // be loaded are shown in an "Erro" box. With showWait the wait window is up during the
    // request and gone on every way out.
    virtual void ExecuteRemote(const AnsiString& sql, bool showWait);

    // Puts UseProxy, ProxyHost, ProxyPort, ProxyUser and ProxyPass into the HTTP client: no proxy
    // unless UseProxy, Basic authentication only with a ProxyUser.
    void ApplyProxySettings();

    // The message of the server's error page: what stands between the marked paragraph's opening
    // and closing markers, unchanged; empty when the page has no closing marker.
    AnsiString ExtractServerMessage(const AnsiString& reply) const;
    // The message as the error box shows it: ExtractServerMessage's text with the character
    // references an HTML page may carry (&amp; &lt; &gt; &quot; &apos;, &#N; and &#xN; up to 255)
    // turned back into their characters, as the database wrote them.
    AnsiString DisplayedServerMessage(const AnsiString& reply) const;

private:
    void receiveCompressed(const AnsiString& url, const std::vector<TFormField>& fields);
    std::unique_ptr<THttpClient> FHttpClient;
};
