#include "SortFixture.h"

#include <gtest/gtest.h>

namespace tvtest {

SortComponents::SortComponents() {
    transaction.SetDefaultDatabase(&database);
    query.Database = &database;
    query.Transaction = &transaction;
}

std::vector<AnsiString> SortComponents::column(const char* field) {
    std::vector<AnsiString> values;
    for (query.First(); !query.Eof(); query.Next())
        values.push_back(query.FieldByName(field).AsString());
    query.First();
    return values;
}

std::vector<AnsiString> SortComponents::boxes() const {
    std::vector<AnsiString> texts;
    for (const auto& b : recorder.Boxes) {
        EXPECT_EQ(b.Title, "Informa\xE7\xE3o");
        EXPECT_EQ(b.Icon, TMsgIcon::Information);
        texts.push_back(b.Text);
    }
    return texts;
}

} // namespace tvtest
