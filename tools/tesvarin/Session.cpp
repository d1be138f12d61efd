#include "Session.h"

#include <cstdlib>
#include <utility>

#include "platform/core/DateTime.h"
#include "viewer/query/MovementQuery.h"
#include "viewer/query/SortQuery.h"

namespace tesvarin {

namespace {

// The ends of an open period: the first and last dates the database can hold.
constexpr int32_t kFirstDay = -693593; // 0001-01-01
constexpr int32_t kLastDay = 2958465;  // 9999-12-31

} // namespace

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

TSession::~TSession() {
    try {
        FDatabase.SetConnected(false);
    } catch (...) {
    }
}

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

TLumoIBQuery& TSession::LoadMovements(int32_t code, std::optional<int32_t> from, std::optional<int32_t> to) {
    boxed([&] {
        movement_query::LoadMovements(FTraConsulta, FQryConsulta, code,
                                      static_cast<TDateTime>(from.value_or(kFirstDay)),
                                      static_cast<TDateTime>(to.value_or(kLastDay)));
    });
    checkBoxes();
    FQryConsulta.First();
    return FQryConsulta;
}

void TSession::Sort(const AnsiString& sortText) {
    boxed([&] { SortQuery(FQryConsulta, sortText); });
    checkBoxes();
    if (!FQryConsulta.Active())
        throw TSessionError("Qry_Consulta: a ordena\xE7\xE3o deixou a consulta fechada");
}

} // namespace tesvarin
