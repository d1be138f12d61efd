// tv-demoquery: looks a product up and lists its stock movements between two dates with the
// viewer's own data components and Consultar steps (direct mode): a header and one tab-separated line a
// movement on standard output, in UTF-8; the product and the count on standard error. Exits 1 when the
// product is not found.
//   tv-demoquery --database PATH --code N [--from yyyy-mm-dd --to yyyy-mm-dd] [--user NAME]
// A server database is named host:path or host/port:path; its password comes from ISC_PASSWORD.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/SysUtils.h"
#include "viewer/query/MovementQuery.h"

namespace {

// Ends the program with code 2, apart from the 1 of a missing product or a database error.
[[noreturn]] void usage(const std::string& message) {
    std::fprintf(
        stderr,
        "tv-demoquery: %s\n"
        "usage: tv-demoquery --database PATH --code N [--from yyyy-mm-dd --to yyyy-mm-dd] [--user NAME]\n",
        message.c_str());
    std::exit(2);
}

TDateTime parseDate(const std::string& option, const std::string& text) {
    int y = 0, m = 0, d = 0;
    char tail = 0;
    TDateTime value = 0;
    // Ten characters force the zero padding that sscanf alone would not ask for: "2024-1-15" has
    // nine. tail matches only text after the day, and TryEncodeDate refuses a date such as
    // 2023-02-30.
    if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3 ||
        !TryEncodeDate(y, m, d, value))
        usage(option + " wants a date as yyyy-mm-dd, not '" + text + "'");
    return value;
}

// The field texts are Windows-1252, hence the conversion. Tabs go between fields and not after the
// last, so a line has the same columns as the header built in main().
void printLine(TLumoIBQuery& q) {
    std::string line;
    for (int i = 0; i < q.FieldCount(); ++i) {
        if (i) line += '\t';
        line += cp1252::toUtf8(q.Fields(i).DisplayText());
    }
    std::printf("%s\n", line.c_str());
}

} // namespace

int main(int argc, char** argv) {
    std::string database, user = "SYSDBA";
    int32_t code = 0;
    bool haveCode = false;
    TDateTime from = EncodeDate(1900, 1, 1), to = EncodeDate(9999, 12, 31);
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) usage(a + " wants a value");
            return argv[++i];
        };
        if (a == "--database")
            database = next();
        else if (a == "--code") {
            std::string text = next();
            if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
                !TryStrToInt(text, code))
                usage("--code wants a whole number, not '" + text + "'");
            haveCode = true;
        } else if (a == "--from")
            from = parseDate(a, next());
        else if (a == "--to")
            to = parseDate(a, next());
        else if (a == "--user")
            user = next();
        else
            usage("unknown argument '" + a + "'");
    }
    if (database.empty()) usage("--database is missing");
    if (!haveCode) usage("--code is missing");

    try {
        TLumoIBDatabase db("AIBOKV");
        db.UseRegProps = false; // direct mode, whatever a settings file on this machine says
        db.DatabaseName = cp1252::fromUtf8(database);
        db.Params.Add("user_name=" + cp1252::fromUtf8(user));
        TLumoIBTransaction transaction("Tra_Consulta");
        transaction.SetDefaultDatabase(&db);
        TLumoIBQuery lookup("Qry_Geral"), movements("Qry_Consulta");
        movement_query::Attach(lookup, db, transaction);
        movement_query::Attach(movements, db, transaction);
        db.SetConnected(true);

        const bool found = movement_query::LookupProduct(transaction, lookup, code);
        if (found)
            std::fprintf(stderr, "Produto %d: %s  %s (%s)\n", code,
                         cp1252::toUtf8(lookup.FieldByName("Nome").AsString()).c_str(),
                         cp1252::toUtf8(lookup.FieldByName("Cor").AsString()).c_str(),
                         cp1252::toUtf8(lookup.FieldByName("Tipo").AsString()).c_str());
        else
            std::fprintf(stderr, "%s\n", cp1252::toUtf8("Produto n\xE3o encontrado").c_str());

        movement_query::LoadMovements(transaction, movements, code, from, to);

        std::string header;
        for (int i = 0; i < movements.FieldCount(); ++i) {
            if (i) header += '\t';
            header += cp1252::toUtf8(movements.Fields(i).FieldName());
        }
        std::printf("%s\n", header.c_str());
        for (movements.First(); !movements.Eof(); movements.Next())
            printLine(movements);
        std::fprintf(stderr, "%d movimento(s)\n", movements.RecordCount());
        db.SetConnected(false);
        if (!found) return 1;
    } catch (const Exception& e) {
        std::fprintf(stderr, "tv-demoquery: %s\n", cp1252::toUtf8(e.Message()).c_str());
        return 1;
    }
    return 0;
}
