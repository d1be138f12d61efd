// A banded report: the template (page, bands, text objects, styles, data links), the pages
// prepared from it and the rows, and showing them in the preview. Errors met while preparing
// are collected and shown together in one error box (MessageBoxes()).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Progress.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/ReportTemplate.h"

namespace report {

class IReportPreview;

class TReport : public TReportComponent {
public:
    using TClockText = std::function<AnsiString()>;

    explicit TReport(std::string name);
    ~TReport() override;

    TReportPageSetup Page;
    // The name, without extension, that the preview suggests for saving and exporting the pages
    // (UTF-8); empty suggests none.
    std::string FileName;
    // Told how far preparing has read the rows; false cancels it (ECancelled passes out of
    // PrepareReport and ShowReport).
    TProgressFn Progress;

    TReportBand& AddBand(std::string name, TBandKind kind, double height);
    TReportDataLink& AddDataLink(std::string name, std::string userName, std::vector<AnsiString> fields);
    void AddStyle(TReportStyle style);

    const std::vector<std::unique_ptr<TReportBand>>& Bands() const { return FBands; }
    const std::vector<std::unique_ptr<TReportDataLink>>& DataLinks() const { return FLinks; }
    const std::vector<TReportStyle>& Styles() const { return FStyles; }
    // Style, band, memo or data link by name, compared without regard to letter case.
    const TReportStyle* FindStyle(std::string_view name) const;
    TReportComponent* FindObject(std::string_view name) const;
    TReportMemo* FindMemo(std::string_view name) const;
    TReportDataLink* FindDataLink(std::string_view name) const;

    // Discards the pages prepared before and prepares them afresh from the template and the
    // rows. False when errors were met (see Errors()).
    bool PrepareReport();
    // Prepares the pages and shows them in the modal preview, returning when it closes. When
    // preparing met errors, shows them in the error box instead.
    void ShowReport();
    // Shows the pages prepared last in the preview, returning when it closes.
    void ShowPrepared();
    std::shared_ptr<const TPreparedReport> PreparedPages() const { return FPrepared; }
    const std::vector<AnsiString>& Errors() const { return FErrors; }
    // The text of the error box for the collected errors.
    AnsiString ErrorText() const;

    // Where the report shows its pages; by default the Qt preview window. Not owned.
    void SetPreview(IReportPreview* preview) { FPreview = preview; }
    // The texts of [Date] and [Time]; by default the moment's date and time in the user's
    // regional formats (DateToStr, TimeToStr).
    void SetClock(TClockText date, TClockText time);
    const TClockText& DateText() const { return FDateText; }
    const TClockText& TimeText() const { return FTimeText; }

private:
    std::vector<std::unique_ptr<TReportBand>> FBands;
    std::vector<std::unique_ptr<TReportDataLink>> FLinks;
    std::vector<TReportStyle> FStyles;
    std::shared_ptr<TPreparedReport> FPrepared;
    std::vector<AnsiString> FErrors;
    IReportPreview* FPreview = nullptr;
    TClockText FDateText, FTimeText;
};

} // namespace report
