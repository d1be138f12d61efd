// What the sort tests read back, whether they sort loaded rows or the window's query: a column's
// values in the dataset's present order, and the texts of the boxes shown, each checked to be an
// information box.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/MessageBox.h"

namespace tvtest {

// The field's values from the first row to the last; the first row is current afterwards.
inline std::vector<AnsiString> ColumnValues(TClientDataSet& ds, const char* field) {
    std::vector<AnsiString> values;
    for (ds.First(); !ds.Eof(); ds.Next())
        values.push_back(ds.FieldByName(field).AsString());
    ds.First();
    return values;
}

inline std::vector<AnsiString> InformationBoxTexts(const RecordingMessageBoxes& recorder) {
    std::vector<AnsiString> texts;
    for (const auto& b : recorder.Boxes) {
        EXPECT_EQ(b.Title, "Informa\xE7\xE3o");
        EXPECT_EQ(b.Icon, TMsgIcon::Information);
        texts.push_back(b.Text);
    }
    return texts;
}

} // namespace tvtest
