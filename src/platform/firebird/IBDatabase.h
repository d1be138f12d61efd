// The database connection component over Firebird's client library: a database name (a local
// path opens the file through the embedded engine, host:path or host/port:path a server),
// name=value connection parameters, and Connected, whose read, connect and disconnect a derived
// component can replace. Text travels in the connection character set WIN1252.
#pragma once

#include <functional>
#include <vector>

#include "platform/core/BlockingCall.h"
#include "platform/core/StringList.h"
#include "platform/fbclient/FbClient.h"
#include "platform/fbclient/StallWatch.h"

class TIBTransaction;

class TIBDatabase {
public:
    explicit TIBDatabase(AnsiString name = "");
    virtual ~TIBDatabase();
    TIBDatabase(const TIBDatabase&) = delete;
    TIBDatabase& operator=(const TIBDatabase&) = delete;

    AnsiString Name;
    AnsiString DatabaseName;
    // Connection parameters, one name=value a line, names ignoring case: user_name, password,
    // sql_role_name; lc_ctype is accepted and the connection always uses WIN1252.
    TStringList Params;
    int SQLDialect = 3;
    bool LoginPrompt = false; // no login dialog is ever shown
    // Seconds an exchange with a database server may go without progress before it is ended (the
    // connection is cut and reported lost); 0: no limit. The embedded engine has none.
    int StallTimeoutSeconds = 0;

    // Written: the connect or the disconnect step, only when the state changes.
    bool Connected() const { return GetConnected(); }
    void SetConnected(bool value);
    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }

    // The SQL dialect statements are prepared in: SQLDialect, or the database's own when that is
    // lower (asked of the attachment when it connects).
    unsigned StatementDialect() const;

    // Whether a database connection is open (the base state, whatever a derived read says).
    bool HandleOpen() const { return FAttachment.get() != nullptr; }
    // The open attachment; "<Name>: Database not connected" when none is open.
    Firebird::IAttachment* Attachment() const;

    // After a failed call on this connection: when the status says the connection is broken,
    // forgets the attachment and the transactions on it, so that the component reads as not
    // connected and the next connect opens a new connection. Returns whether it did.
    bool ForgetLostConnection(Firebird::IStatus* status);
    // After a failed call: when the status says the connection is broken (and no time limit cut
    // it), forgets it and connects again (the connect step of the component). Returns whether a
    // new connection is open; a connect that fails raises its error.
    bool ReconnectAfterLoss(Firebird::IStatus* status);

    // Whether the database lies on a server (host:path, host/port:path) rather than in a file
    // opened by the embedded engine.
    bool Remote() const;
    // Watches the calls on the open attachment until the scope ends (CancelRunningCall reaches
    // them; StallTimeoutSeconds is their limit on a server, the embedded engine has none).
    fbclient::TStallWatch::TScope WatchExchange() {
        return fbclient::TStallWatch::TScope(FStallWatch, HandleOpen() ? FAttachment.get() : nullptr,
                                             Remote() ? StallTimeoutSeconds : 0);
    }
    // A watched call sequence went on.
    void ExchangeProgress() { FStallWatch.Progress(); }
    // Runs a call sequence with the database: on a server through RunBlocking (so that a window
    // keeps painting while the server takes its time), in the embedded engine directly.
    void Exchange(const std::function<void()>& call) const {
        if (Remote())
            RunBlocking(call);
        else
            call();
    }
    // From another thread: cancels the statement or call that runs on the connection now, if any;
    // it fails with "operation was cancelled". Never throws.
    void CancelRunningCall() noexcept;
    // The text of a failed call: the client library's message, or, when the time limit ended the
    // exchange, a message that says so.
    AnsiString FailureText(Firebird::IStatus* status) const;

    // "<Name>: " when the component has a name, else empty.
    AnsiString ErrorPrefix() const;
    // Raises EIBError with the prefix and the text.
    [[noreturn]] void IBError(const AnsiString& text) const;

protected:
    virtual bool GetConnected() const { return HandleOpen(); }
    // The base connect: attaches to DatabaseName with Params; fails with the client's error.
    virtual void DoConnect();
    // The base disconnect: rolls back the open transactions on this database, then detaches.
    virtual void DoDisconnect();

private:
    friend class TIBTransaction;
    void addTransaction(TIBTransaction* t);
    void removeTransaction(TIBTransaction* t);
    std::vector<unsigned char> buildDpb() const;
    // "O servidor de banco de dados não respondeu em <n> segundos; ..."
    AnsiString StallText() const;
    // "A base de dados <file> está aberta por outro programa que a usa sozinho ..." and what to
    // do: the lead-in of a connect that found the file held by an engine that does not share it.
    AnsiString HeldElsewhereText() const;
    // "Este usuário do sistema não pode usar a pasta de travas do Firebird ..." and what to do:
    // the lead-in of a connect to a file that the lock folder's permissions refused.
    static AnsiString LockFolderText();

    fbclient::Ref<Firebird::IAttachment> FAttachment;
    unsigned FDatabaseDialect = 3;
    std::vector<TIBTransaction*> FTransactions;
    fbclient::TStallWatch FStallWatch;
};
