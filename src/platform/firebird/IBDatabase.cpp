#include "platform/firebird/IBDatabase.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/core/SysUtils.h"
#include "platform/fbclient/Statement.h"
#include "platform/firebird/IBTransaction.h"

using namespace Firebird;

namespace {
// The text connection parameters a database accepts, by their names.
struct DpbName {
    const char* Name;
    unsigned char Tag; // 0: accepted and ignored
};
constexpr DpbName kDpbNames[] = {
    {"user_name", isc_dpb_user_name},         {"user", isc_dpb_user_name},     {"password", isc_dpb_password},
    {"sql_role_name", isc_dpb_sql_role_name}, {"role", isc_dpb_sql_role_name}, {"lc_ctype", 0},
};
} // namespace

TIBDatabase::TIBDatabase(AnsiString name) : Name(std::move(name)) {}

TIBDatabase::~TIBDatabase() {
    if (HandleOpen()) {
        try {
            TIBDatabase::DoDisconnect();
        } catch (const Exception&) {
            // Nothing can report it any more; the references are released below.
        }
    }
    for (TIBTransaction* t : FTransactions)
        t->databaseDestroyed();
    FTransactions.clear();
}

AnsiString TIBDatabase::ErrorPrefix() const {
    return Name.empty() ? AnsiString() : Name + ": ";
}

void TIBDatabase::IBError(const AnsiString& text) const {
    throw EIBError(ErrorPrefix() + text);
}

void TIBDatabase::SetConnected(bool value) {
    if (value == Connected()) return;
    if (value)
        DoConnect();
    else
        DoDisconnect();
}

Firebird::IAttachment* TIBDatabase::Attachment() const {
    if (!HandleOpen()) IBError("Database not connected");
    return FAttachment.get();
}

std::vector<unsigned char> TIBDatabase::buildDpb() const {
    fbclient::Status status;
    fbclient::Ref<IXpbBuilder> dpb(fbclient::Util()->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0));
    for (const AnsiString& line : Params.Lines()) {
        if (Trim(line).empty()) continue;
        size_t eq = line.find('=');
        AnsiString name = Trim(line.substr(0, eq));
        AnsiString value = eq == AnsiString::npos ? AnsiString() : line.substr(eq + 1);
        const DpbName* found = nullptr;
        for (const auto& d : kDpbNames)
            if (SameText(name, d.Name)) found = &d;
        if (!found) IBError("Unknown connection parameter '" + name + "'");
        if (found->Tag != 0) dpb->insertString(&status, found->Tag, value.c_str());
    }
    dpb->insertString(&status, isc_dpb_lc_ctype, "WIN1252");
    dpb->insertInt(&status, isc_dpb_sql_dialect, SQLDialect);
    // A server that accepts the connection and then does not answer ends the connect too.
    if (Remote() && StallTimeoutSeconds > 0)
        dpb->insertInt(&status, isc_dpb_connect_timeout, StallTimeoutSeconds);
    const unsigned char* buffer = dpb->getBuffer(&status);
    return std::vector<unsigned char>(buffer, buffer + dpb->getBufferLength(&status));
}

void TIBDatabase::DoConnect() {
    if (HandleOpen()) return;
    if (DatabaseName.empty()) IBError("Database name is missing");
    const auto started = std::chrono::steady_clock::now();
    try {
        std::vector<unsigned char> dpb = buildDpb();
        Exchange([&] {
            fbclient::Status status;
            fbclient::Ref<IProvider> provider(fbclient::Master()->getDispatcher());
            FAttachment.reset(provider->attachDatabase(&status, DatabaseName.c_str(),
                                                       static_cast<unsigned>(dpb.size()), dpb.data()));
            FDatabaseDialect = fbclient::DatabaseDialect(&status, FAttachment.get());
        });
    } catch (const FbException& e) {
        const auto waited = std::chrono::steady_clock::now() - started;
        AnsiString text = fbclient::StatusText(e.getStatus());
        if (Remote() && StallTimeoutSeconds > 0 && waited >= std::chrono::seconds(StallTimeoutSeconds))
            text = StallText() + "\r\n" + text;
        else if (!Remote() && fbclient::StatusHas(e.getStatus(), isc_already_opened))
            text = HeldElsewhereText() + "\r\n" + text;
        else if (!Remote() && fbclient::StatusHas(e.getStatus(), isc_sys_request) &&
                 fbclient::StatusHas(e.getStatus(), EACCES, isc_arg_unix))
            text = LockFolderText() + "\r\n" + text;
        IBError(text);
    }
}

void TIBDatabase::DoDisconnect() {
    if (!HandleOpen()) return;
    for (TIBTransaction* t : FTransactions)
        t->forceRollback();
    // A rollback that found the connection broken (the attachment was killed, the database shut
    // down) has forgotten the attachment already: there is nothing left to detach.
    if (!HandleOpen()) return;
    try {
        Exchange([this] {
            const auto watch = WatchExchange();
            fbclient::Status status;
            FAttachment.End(&status);
        });
    } catch (const FbException& e) {
        // The connection is gone either way (a broken link fails its detach); the reference goes.
        // A connection that was already lost is disconnected without a word.
        AnsiString text = fbclient::StatusText(e.getStatus());
        const bool lost = fbclient::ConnectionLost(e.getStatus());
        FAttachment.reset();
        if (!lost) IBError(text);
    }
}

unsigned TIBDatabase::StatementDialect() const {
    const unsigned asked = SQLDialect >= 1 && SQLDialect <= 3 ? static_cast<unsigned>(SQLDialect) : 3;
    return std::min(asked, FDatabaseDialect);
}

bool TIBDatabase::ForgetLostConnection(Firebird::IStatus* status) {
    if (!HandleOpen() || !fbclient::ConnectionLost(status)) return false;
    // Nothing can be ended on the server any more: the references are only released.
    for (TIBTransaction* t : FTransactions)
        t->connectionLost();
    FAttachment.reset();
    return true;
}

bool TIBDatabase::ReconnectAfterLoss(Firebird::IStatus* status) {
    if (FStallWatch.Fired() || !ForgetLostConnection(status)) return false;
    SetConnected(true);
    return HandleOpen();
}

bool TIBDatabase::Remote() const {
    // A local file is a path; a server's name puts a host (and maybe a port) before a colon.
    const size_t colon = DatabaseName.find(':');
    return colon != AnsiString::npos && colon > 0 && DatabaseName[0] != '/';
}

AnsiString TIBDatabase::StallText() const {
    return "O servidor de banco de dados n\xE3o respondeu em " + std::to_string(StallTimeoutSeconds) +
           " segundos; a opera\xE7\xE3o foi interrompida.";
}

AnsiString TIBDatabase::HeldElsewhereText() const {
    // Another process opened the file with an engine that keeps it for itself (Super, the
    // default), or this one is such an engine and the file is open elsewhere: docs/firebird-sharing.md.
    return "A base de dados " + DatabaseName +
           " est\xE1 aberta por outro programa que a usa sozinho (o servidor Firebird, ou o motor "
           "embutido em ServerMode=Super). Feche esse programa, ou abra a base pelo servidor Firebird "
           "(localhost:" +
           DatabaseName +
           "), ou ponha ServerMode = SuperClassic no firebird.conf desta m\xE1quina, para que os "
           "programas dividam o arquivo.";
}

AnsiString TIBDatabase::LockFolderText() {
    // The embedded engine's lock folder (/tmp/firebird unless FIREBIRD_LOCK names another) and its
    // files belong to the group firebird, mode 0770: a user outside the group opens no local file.
    AnsiString user = "USU\xC1RIO";
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        user = found->pw_name;
    return "Este usu\xE1rio do sistema n\xE3o pode usar a pasta de travas do Firebird (/tmp/firebird, ou a "
           "que FIREBIRD_LOCK indica), que \xE9 do grupo firebird. Inclua o usu\xE1rio no grupo "
           "(adduser " +
           user + " firebird) e entre de novo na sess\xE3o.";
}

void TIBDatabase::CancelRunningCall() noexcept {
    FStallWatch.Cancel(fb_cancel_raise);
}

AnsiString TIBDatabase::FailureText(Firebird::IStatus* status) const {
    return FStallWatch.Fired() ? StallText() : fbclient::StatusText(status);
}

void TIBDatabase::addTransaction(TIBTransaction* t) {
    if (std::find(FTransactions.begin(), FTransactions.end(), t) == FTransactions.end())
        FTransactions.push_back(t);
}

void TIBDatabase::removeTransaction(TIBTransaction* t) {
    FTransactions.erase(std::remove(FTransactions.begin(), FTransactions.end(), t), FTransactions.end());
}
