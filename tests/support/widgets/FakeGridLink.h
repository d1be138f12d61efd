// A grid data link over computed rows: nothing is stored per row, and every question the grid
// asks is counted, so tests can tell that the grid asks for visible cells only.
#pragma once

#include <map>
#include <string>

#include "platform/widgets/GridDataLink.h"

class TFakeGridLink : public IGridDataLink {
public:
    explicit TFakeGridLink(int rows = 0, bool active = true) : FRows(rows), FActive(active) {}

    bool Active() const override { return FActive; }
    int RecordCount() const override { return FActive ? FRows : 0; }
    int CurrentRow() const override { return FActive && FRows > 0 ? FCurrent : -1; }
    void SetCurrentRow(int row) override {
        FCurrent = row;
        ++SetCurrentCalls;
    }
    AnsiString DisplayText(int row, const AnsiString& field) const override;
    void PaintRow(int row) override { FPaintRow = row; }
    void EndPaint() override { FPaintRow = -1; }
    int RecNo() const override { return (FPaintRow >= 0 ? FPaintRow : FCurrent) + 1; }
    Qt::Alignment FieldAlignment(const AnsiString& field) const override;
    int FieldDisplayWidth(const AnsiString& field) const override;

    // Changes as the dataset would, telling the grid.
    void Open(int rows, int current);
    void Close();
    void MoveTo(int row);

    mutable long DisplayTextCalls = 0;
    int SetCurrentCalls = 0;

private:
    int FRows;
    bool FActive;
    int FCurrent = 0;
    int FPaintRow = -1;
};
