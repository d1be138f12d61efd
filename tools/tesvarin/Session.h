// The command line's connection: the window's data components (TLumoIBDatabase, two
// TLumoIBTransaction, Qry_Geral and Qry_Consulta) set and run by the Consultar steps of
// viewer/query, so that the settings file decides direct or web-server mode; the product lookup
// with the reference rule (the movement list is read in batches: MovementBatches.h). Boxes the
// components would show become errors.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/LumoIBDatabase.h"
#include "data/LumoIBQuery.h"
#include "data/LumoIBTransaction.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WaitWindow.h"
#include "viewer/stockcard/JsonExport.h"

namespace tesvarin {

// A failure of the database, the connection or the web server, with its message.
class TSessionError : public Exception {
    using Exception::Exception;
};

class TSession {
public:
    // database and user as given on the command line (UTF-8); the password from TV_DB_PASSWORD.
    TSession(const std::string& database, const std::string& user);
    ~TSession();

    bool WebServerMode() const { return FDatabase.WebServerMode(); }
    // In direct mode, one more connection to the database, set and connected as the session's
    // own (a whole-table audit reads ranges of it side by side).
    std::unique_ptr<TLumoIBDatabase> Attach();
    TLumoIBDatabase& Database() { return FDatabase; }
    TLumoIBTransaction& Transaction() { return FTraConsulta; }

    // The product found as the window finds it (only one that is its own reference product;
    // none for no row or several).
    std::optional<TProductInfo> Lookup(int32_t code);
    // Executes a query and turns a box it showed into an error.
    void Run(TLumoIBQuery& query);

private:
    void configure(TLumoIBDatabase& database) const;

    std::string FDatabaseName, FUser;
    // The boxes and wait windows of the components: none shown, the first box kept as the error.
    class TQuietUi : public IMessageBoxes, public IWaitWindows {
    public:
        void Show(const AnsiString& title, const AnsiString& text, TMsgIcon icon) override;
        std::unique_ptr<IWaitWindow> Create() override { return nullptr; }
        std::vector<AnsiString> Messages;
    };
    void checkBoxes();
    // Runs a step of the components; when it fails after showing a box, the box is the error.
    template <class F> decltype(auto) boxed(F&& step);

    TQuietUi FUi;
    ScopedMessageBoxes FBoxes{FUi};
    ScopedWaitWindows FWaits{FUi};
    TLumoIBDatabase FDatabase{"AIBOKV"};
    TLumoIBTransaction FTraGeral{"Tra_Geral"}, FTraConsulta{"Tra_Consulta"};
    TLumoIBQuery FQryGeral{"Qry_Geral"}, FQryConsulta{"Qry_Consulta"};
};

} // namespace tesvarin
