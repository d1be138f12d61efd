// What the data grid asks of the dataset it shows: it never copies rows, it asks for the text of
// the visible cells only and follows the dataset's current row.
#pragma once

#include <Qt>

#include "platform/core/Cp1252.h"

class IGridDataLink {
public:
    // Told by the link when its dataset changed.
    class Listener {
    public:
        virtual ~Listener() = default;
        // The dataset was opened, closed, reloaded or re-ordered: every row may have changed.
        virtual void LinkDataReloaded() = 0;
        // The dataset's current row moved (for instance to its last row).
        virtual void LinkCurrentMoved() = 0;
    };

    virtual ~IGridDataLink() = default;

    // Open dataset: rows can be shown and titles can be clicked.
    virtual bool Active() const = 0;
    virtual int RecordCount() const = 0;
    // The current row as a 0-based position in the present order; -1 with no rows.
    virtual int CurrentRow() const = 0;
    virtual void SetCurrentRow(int row) = 0;
    // The cell's value in the user's locale forms (dates, times, numbers).
    virtual AnsiString DisplayText(int row, const AnsiString& field) const = 0;
    // Called before the cells of a row are painted, so that the dataset's current record is the
    // row being painted; EndPaint() brings back the real current record.
    virtual void PaintRow(int row) = 0;
    virtual void EndPaint() = 0;
    // The dataset's current record number, 1-based (the painted row while painting); 0 if none.
    virtual int RecNo() const = 0;
    // How a field's values are aligned in their cells (numbers right, text left).
    virtual Qt::Alignment FieldAlignment(const AnsiString& field) const;
    // The width of a field's values in characters, for the default column width.
    virtual int FieldDisplayWidth(const AnsiString& field) const;

    void SetListener(Listener* listener) { FListener = listener; }

protected:
    void NotifyDataReloaded() {
        if (FListener) FListener->LinkDataReloaded();
    }
    void NotifyCurrentMoved() {
        if (FListener) FListener->LinkCurrentMoved();
    }

private:
    Listener* FListener = nullptr;
};
