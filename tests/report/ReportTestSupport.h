// Helpers of the report tests: an in-memory table of rows behind a data link, a preview that
// records what it was asked to show, a fixed clock, and running pdftotext on an export.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QString>

#include "platform/core/Exception.h"
#include "platform/report/Report.h"
#include "platform/report/ReportPreview.h"

namespace report_test {

class TFakeRows : public report::IReportDataSource {
public:
    explicit TFakeRows(std::vector<AnsiString> fields) : FFields(std::move(fields)) {}

    void AddRow(std::vector<AnsiString> values) { FRows.push_back(std::move(values)); }
    void Clear() { FRows.clear(); }
    std::vector<std::vector<AnsiString>>& Rows() { return FRows; }
    // Opening fails with this message (an Exception) while it is not empty.
    AnsiString OpenError;
    int OpenCount = 0;

    bool Open() override;
    void First() override { FRow = 0; }
    void Next() override { ++FRow; }
    bool Eof() const override { return FRow >= FRows.size(); }
    void MoveTo(std::size_t position) override { FRow = std::min(position, FRows.size()); }
    // A copy of the rows as they are now.
    std::shared_ptr<report::IReportDataSource> Snapshot() const override {
        return std::make_shared<TFakeRows>(*this);
    }
    std::vector<AnsiString> FieldNames() const override { return FFields; }
    AnsiString DisplayText(const AnsiString& fieldName) const override;

private:
    std::vector<AnsiString> FFields;
    std::vector<std::vector<AnsiString>> FRows;
    std::size_t FRow = 0;
};

// Rows of the movement report: row i has DATA "dd/mm/2024", HORA "hh:mm:ss", numbers from i.
std::unique_ptr<TFakeRows> MovementRows(std::size_t count);

class TRecordingPreview : public report::IReportPreview {
public:
    void ShowModal(std::shared_ptr<const report::TPreparedReport> pages) override { Shown.push_back(pages); }
    std::vector<std::shared_ptr<const report::TPreparedReport>> Shown;
};

// Shows the pages in the recording preview and sets a fixed [Date] and [Time].
void MakeHeadless(report::TReport& report, TRecordingPreview& preview);

// A path in the test's own temporary folder.
QString TempPath(const QString& name);
// The text of a PDF as pdftotext -layout gives it (UTF-8).
std::string PdfText(const QString& pdf);
// The UTF-8 text of a prepared object.
std::string TextOf(const report::TPreparedReport& r, std::size_t page, const report::TPreparedObject& o);

} // namespace report_test
