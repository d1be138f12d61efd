// The peers: isql-fb fetching the statement (parameters written in) to /dev/null, and Qt's
// QIBASE driver fetching it into memory.
#include <QCoreApplication>
#include <QDate>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QTime>
#include <QVariant>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "FetchCase.h"

namespace fetchbench {
namespace {

// On success the process becomes isql-fb and nothing returns to the caller. No result line reaches
// the parent, which then goes by the exit status and shows the rows as "(not counted)".
FetchResult isql(const FetchArgs& args) {
    std::string sql = kMovementSql;
    auto put = [&](const std::string& name, const std::string& literal) {
        // Replaces the first occurrence of the marker, so ":xCODIGO" becomes 7 for code 7. If the
        // marker is absent, find gives npos and replace throws out_of_range.
        sql.replace(sql.find(name), name.size(), literal);
    };
    put(":xCODIGO", std::to_string(args.code));
    put(":xDATA1", "'" + args.date1 + "'");
    put(":xDATA2", "'" + args.date2 + "'");
    // The script goes in through a pipe; the rows go to /dev/null.
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    const std::string script = sql + ";\n";
    // Nothing reads the pipe yet, so the whole script has to fit in the pipe's buffer; a longer
    // one would block here.
    if (::write(fds[1], script.data(), script.size()) != static_cast<ssize_t>(script.size()))
        throw std::runtime_error("cannot write the isql script");
    ::close(fds[1]);
    ::dup2(fds[0], 0);
    ::close(fds[0]);
    const int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 1);
    ::close(devnull);
    ::execlp("isql-fb", "isql-fb", "-q", "-ch", "WIN1252", "-user", "SYSDBA", args.database.c_str(), nullptr);
    // Reached only when execlp fails. Standard output is /dev/null by now, so the message has to
    // travel by stderr.
    throw std::runtime_error("cannot run isql-fb");
}

struct QtRow {
    QDate data;
    QTime hora;
    int quantidade, estoqueAnterior, estoqueAtual;
    QString operacao, endereco, processo, usuario;
};

FetchResult qibase(const FetchArgs& args) {
    int argc = 1;
    char name[] = "bench-fetch-peers";
    char* argv[] = {name, nullptr};
    // Qt keeps references to argc and argv, so both must outlive app.
    QCoreApplication app(argc, argv);
    FetchResult result;
    {
        // db and q live in this inner block so that they are destroyed before removeDatabase; Qt
        // warns that the connection is still in use if a copy remains.
        QSqlDatabase db = QSqlDatabase::addDatabase("QIBASE", "bench");
        db.setDatabaseName(QString::fromStdString(args.database));
        db.setUserName("SYSDBA");
        db.setConnectOptions("ISC_DPB_LC_CTYPE=WIN1252");
        if (!db.open()) throw std::runtime_error("QIBASE: " + db.lastError().text().toStdString());
        QSqlQuery q(db);
        // Forward-only lets the driver skip its own cache of past rows, so the rows are kept once,
        // in the vector below.
        q.setForwardOnly(true);
        if (!q.prepare(kMovementSql))
            throw std::runtime_error("QIBASE: " + q.lastError().text().toStdString());
        q.bindValue(":xCODIGO", args.code);
        q.bindValue(":xDATA1", QDate::fromString(QString::fromStdString(args.date1), Qt::ISODate));
        q.bindValue(":xDATA2", QDate::fromString(QString::fromStdString(args.date2), Qt::ISODate));
        if (!q.exec()) throw std::runtime_error("QIBASE: " + q.lastError().text().toStdString());
        std::vector<QtRow> rows;
        while (q.next()) {
            rows.push_back({q.value(0).toDate(), q.value(1).toTime(), q.value(2).toInt(), q.value(3).toInt(),
                            q.value(4).toInt(), q.value(5).toString(), q.value(6).toString(),
                            q.value(7).toString(), q.value(8).toString()});
        }
        // payloadBytes is left at -1, so the parent's payload figure comes from other cases.
        result.rows = static_cast<std::int64_t>(rows.size());
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase("bench");
    return result;
}

const FetchCaseRegistrar isqlCase({30, "isql", "isql-fb to /dev/null", isql});
const FetchCaseRegistrar qibaseCase({40, "qibase", "Qt QIBASE into memory", qibase});

} // namespace
} // namespace fetchbench
