/*
 * Fills in template objects and computes page sizes in report units from millimetres and
 * orientation.
 */
#include "platform/report/ReportTemplate.h"

namespace report {

void TReportMemo::SetPlainText(std::u16string text) {
    Text = std::move(text);
    AllowExpressions = false;
}

void TReportMemo::SetExpressionText(std::u16string text) {
    Text = std::move(text);
    AllowExpressions = true;
}

// The values are copied, so later changes to the style do not reach this memo.
void TReportMemo::ApplyStyle(const TReportStyle& style) {
    Fill = style.Fill;
    Font = style.Font;
    Frame = style.Frame;
    StyleName = style.Name;
}

// The memo lives on the heap, so the returned reference survives growth of Objects.
TReportMemo& TReportBand::AddMemo(std::string name) {
    Objects.push_back(std::make_unique<TReportMemo>(std::move(name)));
    return *Objects.back();
}

double TReportPageSetup::WidthUnits() const {
    return mmToUnits(Orientation == TPageOrientation::Portrait ? PaperWidth : PaperHeight);
}

double TReportPageSetup::HeightUnits() const {
    return mmToUnits(Orientation == TPageOrientation::Portrait ? PaperHeight : PaperWidth);
}

// Margins do not turn with the paper: the defaults leave 190 mm in portrait and 277 mm in
// landscape.
double TReportPageSetup::BandWidthUnits() const {
    return WidthUnits() - mmToUnits(LeftMargin + RightMargin);
}

} // namespace report
