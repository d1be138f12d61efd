#include "viewer/report/MovementReportTemplate.h"

#include "viewer/report/TemplateParts.h"

namespace movement_report {
namespace {

using namespace report;

constexpr TReportColor kMaroon = TReportColor::Rgb(0x800000);
constexpr TReportColor kGrey = TReportColor::Rgb(0x808080);

TReportStyle style(const char* name, TReportColor fill, TReportFont font, TReportFrame frame = {}) {
    return {name, fill, std::move(font), frame};
}

TReportFont arial(double px, bool bold, TReportColor color) {
    return report_templates::Arial(px, bold, color);
}

using report_templates::Memo;
using report_templates::Rule;

// The literals hold accented letters as single Windows-1252 bytes, such as \xE7 for ç, and must
// pass through here to become UTF-16. Plain ASCII texts are written directly as u"" literals.
std::u16string text(const AnsiString& ansi) {
    return report_templates::Text(ansi);
}

} // namespace

const std::vector<AnsiString>& MovementFields() {
    // Built on the first call and shared afterwards, so the returned reference stays valid while
    // the program runs.
    static const std::vector<AnsiString> fields = {
        "DATA",     "HORA",    "QUANTIDADE", "ESTOQUE_ANTERIOR", "ESTOQUE_ATUAL",
        "OPERACAO", "USUARIO", "ENDERECO",   "PROCESSO"};
    return fields;
}

std::unique_ptr<TReport> CreateRelatorio() {
    auto r = std::make_unique<TReport>("Relatorio");
    r->Page = TReportPageSetup{}; // A4 portrait, 10 mm margins

    TReportFrame headerLine;
    headerLine.Bottom = true;
    headerLine.Width = 2;
    r->AddStyle(style("Title", kGrey, arial(16, true, clWhite)));
    r->AddStyle(style("Header", TReportColor::None(), arial(13, true, kMaroon)));
    r->AddStyle(style("Group header", TReportColor::Rgb(0xF4F4F4), arial(13, true, kMaroon)));
    r->AddStyle(style("Data", TReportColor::None(), arial(13, false, clWindowText)));
    r->AddStyle(style("Group footer", TReportColor::None(), arial(13, true, clWindowText)));
    r->AddStyle(style("Header line", TReportColor::None(), arial(13, false, clWindowText), headerLine));

    auto& link = r->AddDataLink("frxDBDataset1", "frxDBDataset1", MovementFields());

    // Report title: the grey "Report" strip and the product line.
    auto& title = r->AddBand("ReportTitle1", TBandKind::ReportTitle, mmToUnits(14.41));
    auto& memo1 = Memo(title, "Memo1", 0, 0, 190.00, 6.00);
    memo1.SetExpressionText(u"Report");
    memo1.ApplyStyle(*r->FindStyle("Title"));
    memo1.HAlign = THAlign::Center;
    memo1.VAlign = TVAlign::Center;
    memo1.Align = TBandAlign::Width;
    auto& memo25 = Memo(title, "Memo25", 1.06, 7.41, 15.64, 6.00);
    memo25.SetExpressionText(u"Produto:");
    memo25.Font = arial(13, false, kMaroon);
    auto& memo28 = Memo(title, "Memo28", 16.67, 7.41, 172.28, 6.00);
    memo28.SetExpressionText(u"Produto:"); // replaced by the header text before every preview
    memo28.Font = arial(13, true, clBlack);

    // Page header: a strip ruled above and below, under the column headings.
    auto& header = r->AddBand("PageHeader1", TBandKind::PageHeader, mmToUnits(6.00));
    auto& memo2 = Memo(header, "Memo2", -0.26, 0, 190.00, 6.00);
    memo2.Frame.Top = memo2.Frame.Bottom = true;
    memo2.Frame.Width = 2;
    struct Heading {
        const char* name;
        double left, width;
        const char* text;
    };
    const Heading headings[] = {
        {"Memo3", 0, 19.05, "Data"},
        {"Memo4", 21.18, 21.17, "Hora"},
        {"Memo5", 42.33, 21.17, "Quantidade"},
        {"Memo6", 63.42, 21.17, "Est. Ant."},
        {"Memo7", 84.51, 21.17, "Est. Atual"},
        {"Memo8", 105.58, 24.64, "Opera\xE7\xE3o"},
        {"Memo9", 130.22, 28.22, "Usu\xE1rio"},
        {"Memo10", 158.97, 30.73, "IP"},
    };
    for (const auto& h : headings) {
        auto& m = Memo(header, h.name, h.left, 0, h.width, 6.00);
        m.SetExpressionText(text(h.text));
        m.ApplyStyle(*r->FindStyle("Header"));
        m.HAlign = THAlign::Center;
    }

    // Data: one line a movement.
    auto& data = r->AddBand("MasterData1", TBandKind::MasterData, mmToUnits(5.00));
    data.DataLink = &link;
    struct Column {
        const char* name;
        double left, width;
        const char* field;
        THAlign align;
    };
    const Column columns[] = {
        {"Memo12", 0, 21.17, "DATA", THAlign::Left},
        {"Memo13", 21.18, 21.17, "HORA", THAlign::Left},
        {"Memo14", 42.33, 21.17, "QUANTIDADE", THAlign::Right},
        {"Memo15", 63.42, 21.17, "ESTOQUE_ANTERIOR", THAlign::Right},
        {"Memo16", 84.51, 21.17, "ESTOQUE_ATUAL", THAlign::Right},
        {"Memo17", 105.58, 24.64, "OPERACAO", THAlign::Left},
        {"Memo18", 130.22, 28.22, "USUARIO", THAlign::Left},
        {"Memo19", 158.97, 30.73, "ENDERECO", THAlign::Left},
    };
    for (const auto& c : columns) {
        auto& m = Memo(data, c.name, c.left, 0, c.width, 5.00);
        m.SetExpressionText(text("[frxDBDataset1.\"" + AnsiString(c.field) + "\"]"));
        m.ApplyStyle(*r->FindStyle("Data"));
        m.HAlign = c.align;
        // A number is never cut to a plausible other one: one wider than its column is printed
        // whole in a smaller font.
        m.ShrinkToFit = c.align == THAlign::Right;
    }

    // Page footer: a rule across the page, the date and time, the page number.
    auto& footer = r->AddBand("PageFooter1", TBandKind::PageFooter, mmToUnits(7.00));
    Rule(footer, "Memo21", 0);
    auto& memo22 = Memo(footer, "Memo22", 0, 0.26, 30.00, 6.00);
    memo22.SetExpressionText(u"[Date] [Time]");
    memo22.AutoWidth = true;
    auto& memo23 = Memo(footer, "Memo23", 170.00, 0.26, 20.00, 6.00);
    memo23.SetExpressionText(u"Page [Page#]");
    memo23.HAlign = THAlign::Right;
    memo23.Align = TBandAlign::Right;
    return r;
}

} // namespace movement_report
