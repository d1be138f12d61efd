// The in-memory client dataset: typed columns and rows held as one data packet, open and close,
// a current row, navigation, fields found by name, parameters, and the rows a closed dataset
// keeps. Orderings rearrange a permutation over the stored rows; no row is copied or moved.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dataset/DataPacket.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/IndexDefs.h"
#include "platform/dataset/Params.h"
#include "platform/dataset/RowOrder.h"

enum class TDataEvent : uint8_t {
    Opened,    // the dataset opened on a (possibly new) packet
    Closed,    // it closed
    Reordered, // the rows changed their order
    Scrolled,  // the current row moved
};

class TClientDataSet {
public:
    explicit TClientDataSet(AnsiString name = "");
    virtual ~TClientDataSet();
    TClientDataSet(const TClientDataSet&) = delete;
    TClientDataSet& operator=(const TClientDataSet&) = delete;

    AnsiString Name;
    bool ReadOnly = false;
    TParams Params;
    TIndexDefs IndexDefs;

    // ----- content
    // Loads a packet: closes, drops the kept rows, takes the packet and opens on its first row.
    void LoadPacket(std::shared_ptr<const TDataPacket> packet);
    // Decodes an encoded packet (XML or binary form); throws the load error.
    using TPacketDecoder = std::shared_ptr<const TDataPacket> (*)(const std::string& bytes);
    // Loads an encoded packet: closes and drops the kept rows; empty bytes leave it closed without
    // rows. Otherwise it keeps the bytes and opens on them; when they cannot be decoded the load
    // error passes out and the dataset stays closed holding them (opening again repeats it).
    void LoadPacketBytes(std::string bytes, TPacketDecoder decode);
    // Closes, drops the kept rows and keeps, in place of a packet, one that failed to load with
    // that error (a packet decoded as it arrived, whose bytes are gone): opening repeats it.
    void LoadFailedPacket(const AnsiString& error);
    // Closes and drops the kept rows.
    void DropData();
    // Whether there are kept rows (decoded or not) to open on.
    bool HasData() const {
        return FPacket != nullptr || FPendingBytes.has_value() || FPendingError.has_value();
    }
    // The decoded packet, or null.
    const std::shared_ptr<const TDataPacket>& Packet() const { return FPacket; }
    // A dataset of its own, open on the same rows in the same order (closed when this one is):
    // it shares the packet and copies only the order, and stays as it is whatever this one loads
    // or however it is sorted afterwards.
    std::unique_ptr<TClientDataSet> Snapshot() const;

    // ----- state
    bool Active() const { return FActive; }
    void SetActive(bool value);
    // Opens on the kept rows; with none the missing-data error
    // "<Name>: Provedor de dados ou base de dados perdidos".
    void Open();
    void Close();

    // ----- navigation (closed dataset: "<Name>: Cannot perform this operation on a closed dataset")
    void First();
    void Last();
    void Next();
    void Prior();
    void MoveBy(int distance);
    bool Eof() const;
    bool Bof() const;
    int RecordCount() const;
    // Position of the current row in the current order, from 1 (0 when there are no rows). While
    // a grid paints, the row being painted.
    int RecNo() const;
    void SetRecNo(int recNo);
    // Physical row of the packet at a position of the current order (0-based).
    uint32_t PhysicalRow(int position) const {
        return FOrder.empty() ? static_cast<uint32_t>(position) : FOrder[static_cast<size_t>(position)];
    }
    uint32_t CurrentPhysicalRow() const;
    // The row a painter is about to paint (0-based position), or none.
    void SetPaintPosition(std::optional<int> position) { FPaintPosition = position; }

    // ----- fields (only while open)
    int FieldCount() const { return static_cast<int>(FFields.size()); }
    TField& Fields(int i) { return *FFields.at(static_cast<size_t>(i)); }
    TField* FindField(std::string_view name);
    // "<Name>: Field '<name>' not found" when there is none.
    TField& FieldByName(std::string_view name);

    // ----- ordering. At most one of IndexName and IndexFieldNames is set; with neither the rows
    // are in the order in which they were loaded. The selection stays when a new packet loads
    // and is applied to it (dropped if the packet lacks one of its fields). While open, a new
    // selection makes the first row of the new order current.
    const AnsiString& IndexName() const { return FIndexName; }
    // Selects an index definition by name (ignoring case); "" deselects. An unknown name fails
    // with "<Name>: Index 'X' not found", a field that the rows lack with
    // "<Name>: Field 'X' not found"; either leaves no ordering selected.
    void SetIndexName(const AnsiString& name);
    const AnsiString& IndexFieldNames() const { return FIndexFieldNames; }
    // Selects an ascending ordering by fields separated by ";" (names ignore case and are
    // trimmed); "" deselects. Fails like SetIndexName for a field that the rows lack.
    void SetIndexFieldNames(const AnsiString& names);

    // ----- change notifications (for grids and data links)
    using TListener = std::function<void(TDataEvent)>;
    int Subscribe(TListener listener);
    void Unsubscribe(int id);

    // "<Name>: " when the dataset has a name, else empty: the prefix of its error messages.
    AnsiString ErrorPrefix() const;

protected:
    // Sets the current order (positions -> physical rows); empty = the order of the packet.
    void SetOrder(std::vector<uint32_t> order);
    const std::vector<uint32_t>& Order() const { return FOrder; }
    // Called when the dataset opens on its packet, before listeners hear of it: a derived class
    // re-applies its ordering here.
    virtual void DoAfterOpen() {}
    void Notify(TDataEvent e);
    void CheckActive() const;

private:
    void buildFields();
    // The sort keys of the selection over the packet; throws for a field the packet lacks.
    std::vector<TOrderKey> selectionKeys() const;
    // Checks the new selection against the rows and, while open, puts the rows in its order.
    void selectionChanged();
    AnsiString FIndexName;
    AnsiString FIndexFieldNames;
    std::shared_ptr<const TDataPacket> FPacket;
    std::optional<std::string> FPendingBytes;
    std::optional<AnsiString> FPendingError;
    TPacketDecoder FDecoder = nullptr;
    std::vector<std::unique_ptr<TField>> FFields;
    std::vector<uint32_t> FOrder;
    bool FActive = false;
    int FPosition = 0; // 0-based position in the current order
    bool FEof = true;
    bool FBof = true;
    std::optional<int> FPaintPosition;
    std::vector<std::pair<int, TListener>> FListeners;
    int FNextListener = 1;
};
