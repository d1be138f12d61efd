// "Conferência geral": every product's stock chain in one pass over MOV_PRODUTOS ordered by
// CODIGO, DATA, HORA (the command line's audit --all), on an attachment of its own in a worker
// thread, so that the window stays responsive. In web-server mode the same statement goes through
// the exchange and its reply is audited batch by batch as it arrives. The window reads how far it is (rows,
// products, products with breaks) and the products with breaks found so far at any time, and may cancel. It
// holds one batch of movements at a time whatever the table's size.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "data/LumoMultiTierProps.h"
#include "platform/core/Cp1252.h"

struct TProductBreaks {
    int32_t Code = 0;
    AnsiString Name; // PRODUTOS.NOME, empty when there is no such product
    uint32_t Chain = 0, Arithmetic = 0, Null = 0;
    // The first break's movement (days since 1899-12-30, ms of the day), in date and time order.
    std::optional<int32_t> FirstDate, FirstTime;
};

struct TWholeTableProgress {
    uint64_t Rows = 0, Products = 0, ProductsWithBreaks = 0;
    uint64_t ProductsInTable = 0; // PRODUTOS' rows, for the time left (0 until known)
    double Seconds = 0;           // since the start
};

class TWholeTableAudit {
public:
    // The database to attach to and its credentials; with WebServer, the web server's settings
    // that the statements go through instead (the window's own, copied).
    struct TConnection {
        AnsiString DatabaseName, User, Password;
        std::optional<TLumoMultiTierProps> WebServer;
    };
    explicit TWholeTableAudit(TConnection connection);
    // Cancels a run and waits for its thread.
    ~TWholeTableAudit();
    TWholeTableAudit(const TWholeTableAudit&) = delete;
    TWholeTableAudit& operator=(const TWholeTableAudit&) = delete;

    // Rows between two looks at the cancel flag and two updates of the counters; OnStep, when
    // set, is called on the worker at each (tests hold a run there).
    uint64_t StepRows = 4096;
    std::function<void()> OnStep;

    void Start();
    void Cancel() { FCancel = true; }
    bool CancelRequested() const { return FCancel; }
    bool Finished() const { return FFinished; }
    bool Cancelled() const { return FCancel && FFinished; }
    // The error that ended the run, if one did (once finished).
    std::optional<AnsiString> Error() const;
    TWholeTableProgress Progress() const;
    // The products with breaks found since the last call, in code order.
    std::vector<TProductBreaks> TakeResults();

private:
    struct TRun;
    void run();
    void readDirect(TRun& r);
    void readWebServer(TRun& r);
    TConnection FConnection;
    std::thread FThread;
    std::atomic<bool> FCancel{false}, FFinished{false};
    std::atomic<uint64_t> FRows{0}, FProducts{0}, FWithBreaks{0}, FProductsInTable{0};
    std::atomic<int64_t> FStartedNs{0}, FEndedNs{0};
    mutable std::mutex FLock;
    std::vector<TProductBreaks> FResults;
    std::optional<AnsiString> FError;
};
