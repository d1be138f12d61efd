// A cursor of one select on the connection components: prepared in the transaction (started when
// it is not, the database connected when it is not), its columns read as the types asked, its
// rows fetched in batches and handed out one at a time. A failure is EIBError with the client
// library's message, and a connection found lost is forgotten by the database component.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/fbclient/Statement.h"

class TIBDatabase;
class TIBTransaction;

class TIBCursor {
public:
    // Column i of the select is read as types[i] with length lengths[i] (scale 0).
    TIBCursor(TIBDatabase& database, TIBTransaction& transaction, const std::string& sql,
              const unsigned* types, const unsigned* lengths, unsigned count);
    // The cursor and the statement end quietly.
    ~TIBCursor();
    TIBCursor(const TIBCursor&) = delete;
    TIBCursor& operator=(const TIBCursor&) = delete;

    // The next row, read through Message(); null at the end.
    const unsigned char* Next();
    const fbclient::TRowMessage& Message() const { return FOut; }

private:
    [[noreturn]] void fail(const Firebird::FbException& e);

    TIBDatabase& FDatabase;
    fbclient::Status FStatus;
    std::optional<fbclient::TStatement> FStatement;
    fbclient::TRowMessage FOut;
    std::optional<fbclient::TCursor> FCursor;
    std::vector<unsigned char> FBatch;
    size_t FRows = 0, FTaken = 0; // rows in the batch, rows handed out
};
