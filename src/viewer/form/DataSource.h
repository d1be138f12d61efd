// Ds_Consulta: the data source between a dataset and the grid. It reads the cells straight from
// the dataset's rows (nothing is copied), follows the dataset's notifications, and while the grid
// paints a row it makes that row the dataset's record number, as the cell colours expect.
#pragma once

#include <optional>
#include <vector>

#include "platform/dataset/ClientDataSet.h"
#include "platform/widgets/GridDataLink.h"

class TDataSource : public IGridDataLink {
public:
    // designFields: the fields the dataset is designed with (name, type, size). They give the
    // grid its alignments and column widths before the dataset has ever been opened.
    explicit TDataSource(TClientDataSet& dataSet, std::vector<TFieldDesc> designFields = {});
    ~TDataSource() override;
    TDataSource(const TDataSource&) = delete;
    TDataSource& operator=(const TDataSource&) = delete;

    TClientDataSet& DataSet() const { return *FDataSet; }
    const std::vector<TFieldDesc>& DesignFields() const { return FDesignFields; }

    bool Active() const override;
    int RecordCount() const override;
    int CurrentRow() const override;
    void SetCurrentRow(int row) override;
    AnsiString DisplayText(int row, const AnsiString& field) const override;
    void PaintRow(int row) override;
    void EndPaint() override;
    int RecNo() const override;
    Qt::Alignment FieldAlignment(const AnsiString& field) const override;
    int FieldDisplayWidth(const AnsiString& field) const override;

private:
    void dataEvent(TDataEvent event);
    // The type and size of a field: the open dataset's, else the design field's.
    std::optional<TFieldDesc> describe(const AnsiString& field) const;

    TClientDataSet* FDataSet;
    std::vector<TFieldDesc> FDesignFields;
    int FSubscription = 0;
    std::optional<int> FPaintRow;
};
