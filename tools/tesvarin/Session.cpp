#include "Session.h"

#include <cstdlib>
#include <utility>

#include "viewer/query/MovementQuery.h"

namespace tesvarin {

// With a title "Erro" and text "falha" the entry is "Erro: falha"; without a title it is the text
// alone.
void TSession::TQuietUi::Show(const AnsiString& title, const AnsiString& text, TMsgIcon) {
    Messages.push_back(title.empty() ? text : title + ": " + text);
}

TSession::TSession(const std::string& database, const std::string& user)
    : FDatabaseName(database), FUser(user) {
    configure(FDatabase);
    movement_query::Attach(FQryGeral, FDatabase, FTraGeral);
    movement_query::Attach(FQryConsulta, FDatabase, FTraConsulta);
    FDatabase.SetConnected(true);
    checkBoxes();
}

// As the window's stored properties set them, with the database and user of the command line.
void TSession::configure(TLumoIBDatabase& database) const {
    movement_query::SetStoredProperties(database);
    database.DatabaseName = cp1252::fromUtf8(FDatabaseName);
    database.Params.Add("user_name=" + cp1252::fromUtf8(FUser));
    if (const char* password = std::getenv("TV_DB_PASSWORD"))
        database.Params.Add("password=" + cp1252::fromUtf8(password));
}

std::unique_ptr<TLumoIBDatabase> TSession::Attach() {
    auto database = std::make_unique<TLumoIBDatabase>("AIBOKV");
    configure(*database);
    database->SetConnected(true);
    checkBoxes();
    return database;
}

// An exception must not leave a destructor, so a failed disconnect is dropped.
TSession::~TSession() {
    try {
        FDatabase.SetConnected(false);
    } catch (...) {
    }
}

// The list is emptied before throwing, otherwise the next check would report this old box again.
// Later boxes of the same step are discarded.
void TSession::checkBoxes() {
    if (FUi.Messages.empty()) return;
    const AnsiString message = FUi.Messages.front();
    FUi.Messages.clear();
    throw TSessionError(message);
}

template <class F> decltype(auto) TSession::boxed(F&& step) {
    try {
        return std::forward<F>(step)();
    } catch (const Exception&) {
        // A box shown before the failure tells its cause (the web server's error page, before
        // the open fails with "Provedor de dados ou base de dados perdidos"): that is the error.
        checkBoxes();
        throw;
    }
}

void TSession::Run(TLumoIBQuery& query) {
    boxed([&] { query.Execute(); });
    checkBoxes();
}

std::optional<TProductInfo> TSession::Lookup(int32_t code) {
    const bool found = boxed([&] { return movement_query::LookupProduct(FTraGeral, FQryGeral, code); });
    checkBoxes();
    if (!found) return std::nullopt;
    FQryGeral.First();
    TProductInfo p;
    p.Codigo = FQryGeral.FieldByName("Codigo").AsInteger();
    p.Nome = FQryGeral.FieldByName("Nome").AsString();
    p.Cor = FQryGeral.FieldByName("Cor").AsString();
    p.Tipo = FQryGeral.FieldByName("Tipo").AsString();
    return p;
}

} // namespace tesvarin
