/*
 * Gives the report tests their surroundings: rows held in memory, a fixed clock, a temporary
 * folder and readers for finished output. Whoever reads TFakeRows steps through it with First,
 * Next and Eof, and DisplayText gives a field of the row it stands on. MovementRows fills such a
 * table with values worked out from the row number, so a test can tell the expected text in
 * advance.
 */
#include "ReportTestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <gtest/gtest.h>

#include "support/widgets/QtTestApp.h"

namespace report_test {
namespace {

bool sameName(const AnsiString& a, const AnsiString& b) {
    if (a.size() != b.size()) return false;
    // toupper takes values of unsigned char, and a Latin-1 letter such as \xE3 may be negative as
    // a plain char.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Every test here paints or measures text, which needs the application.
[[maybe_unused]] auto* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new TQtApplicationEnvironment);

QTemporaryDir& tempDir() {
    static QTemporaryDir dir;
    return dir;
}

} // namespace

bool TFakeRows::Open() {
    // Counted before the throw, so failed openings count as well.
    ++OpenCount;
    if (!OpenError.empty()) throw EDatabaseError(OpenError);
    return true;
}

AnsiString TFakeRows::DisplayText(const AnsiString& fieldName) const {
    // Past the last row a known field gives empty text, while an unknown name throws wherever the
    // row stands.
    for (std::size_t i = 0; i < FFields.size(); ++i)
        if (sameName(FFields[i], fieldName)) return FRow < FRows.size() ? FRows[FRow].at(i) : AnsiString();
    throw EDatabaseError("Campo '" + fieldName + "' n\xE3o encontrado");
}

std::unique_ptr<TFakeRows> MovementRows(std::size_t count) {
    auto rows = std::make_unique<TFakeRows>(
        std::vector<AnsiString>{"DATA", "HORA", "QUANTIDADE", "ESTOQUE_ANTERIOR", "ESTOQUE_ATUAL", "OPERACAO",
                                "USUARIO", "ENDERECO", "PROCESSO"});
    for (std::size_t i = 0; i < count; ++i) {
        char date[16], time[16];
        // Days stay within 1 to 28 so that every month has them: i = 30 gives day 30 % 28 + 1 = 3
        // and month 30 / 28 + 1 = 2, thus 03/02/2024.
        std::snprintf(date, sizeof date, "%02zu/%02zu/2024", i % 28 + 1, i / 28 % 12 + 1);
        std::snprintf(time, sizeof time, "%02zu:%02zu:%02zu", i / 3600 % 24, i / 60 % 60, i % 60);
        rows->AddRow({date, time, std::to_string(i % 97 + 1), std::to_string(i), std::to_string(i + 1),
                      i % 2 ? "VEN" : "ENT", "USER" + std::to_string(i % 7),
                      "192.168.0." + std::to_string(i % 250), "PROC" + std::to_string(i)});
    }
    return rows;
}

void MakeHeadless(report::TReport& report, TRecordingPreview& preview) {
    report.SetPreview(&preview);
    report.SetClock([] { return AnsiString("05/03/2024"); }, [] { return AnsiString("14:07:09"); });
}

QString TempPath(const QString& name) {
    return QDir(tempDir().path()).filePath(name);
}

std::string PdfText(const QString& pdf) {
    // Error output joins the text, so a failed run shows up in what the test prints.
    const std::string cmd = "pdftotext -layout -enc UTF-8 '" + pdf.toStdString() + "' - 2>&1";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

std::string TextOf(const report::TPreparedReport& r, std::size_t page, const report::TPreparedObject& o) {
    const auto t = r.Page(page)->TextOf(o);
    return QString::fromUtf16(t.data(), static_cast<qsizetype>(t.size())).toStdString();
}

} // namespace report_test
