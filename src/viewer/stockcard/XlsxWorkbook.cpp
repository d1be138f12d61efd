#include "viewer/stockcard/XlsxWorkbook.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <ctime>

#include "platform/core/Cp1252.h"
#include "platform/core/SysUtils.h"

namespace {

constexpr const char* kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kPackageRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";
// Row XML gathered before it is deflated (a chunk), and the spool's bytes copied into the ZIP at a
// time.
constexpr size_t kDeflateEvery = size_t{256} << 10;
constexpr size_t kSpoolCopy = size_t{1} << 20;
// Threads that deflate a sheet's rows, and the chunks of XML handed to them and not yet spooled at
// most.
constexpr unsigned kDeflaters = 2;
constexpr uint64_t kChunksAhead = 8;

void appendNumber(std::string& out, int64_t v) {
    char buf[24];
    out.append(buf, static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
}

void appendNumber(std::string& out, double v) {
    char buf[32];
    out.append(buf, static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
}

// Escapes text for an element (& < >) or, with quotes, for an attribute; characters XML cannot
// hold (controls other than tab and line breaks) are written as the spreadsheet escape _xHHHH_.
// ansi: the bytes are Windows-1252 and go out as UTF-8.
void appendEscaped(std::string& out, std::string_view text, bool ansi, bool quotes = false) {
    size_t start = 0;
    auto flush = [&](size_t end) {
        if (end > start) {
            if (ansi)
                cp1252::appendUtf8(out, text.substr(start, end - start));
            else
                out.append(text.substr(start, end - start));
        }
        start = end + 1;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '&' && c != '<' && c != '>' && (c != '"' || !quotes)) continue;
        if (c == '\t' || c == '\n' || c == '\r') continue;
        flush(i);
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default: {
            static constexpr char kHex[] = "0123456789ABCDEF";
            out += "_x00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
            out += '_';
        }
        }
    }
    flush(text.size());
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

const char* styleAttribute(TXlsxStyle style) {
    switch (style) {
    case TXlsxStyle::Plain:
        return "";
    case TXlsxStyle::Bold:
        return " s=\"1\"";
    case TXlsxStyle::Date:
        return " s=\"2\"";
    case TXlsxStyle::Time:
        return " s=\"3\"";
    }
    return "";
}

// A column width in characters as spreadsheets store it: whole pixels of a 7-pixel digit with 5
// pixels of padding, in 1/256ths of a character.
double storedWidth(double chars) {
    const double pixels = chars < 1 ? std::floor(chars * 12 + 0.5) : std::floor(chars * 7 + 0.5) + 5;
    const double width = chars < 1 ? pixels / 12 : (pixels - 5) / 7 + 5.0 / 7;
    return std::floor(width * 256) / 256;
}

std::string cellRef(uint16_t col, uint32_t row) {
    return XlsxColumnName(col) + std::to_string(row + 1);
}

std::string absoluteRef(uint16_t col, uint32_t row) {
    return "$" + XlsxColumnName(col) + "$" + std::to_string(row + 1);
}

// A sheet's name in a formula: quoted unless it is letters, digits and underscores.
std::string quotedSheetName(const std::string& name) {
    bool plain = !name.empty();
    for (const char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) plain = false;
    if (plain) return name;
    std::string q = "'";
    for (const char c : name) {
        q += c;
        if (c == '\'') q += '\'';
    }
    return q + "'";
}

// A sheet's spool lies in the temporary folder: the message names the workbook the user chose and
// says where the writing failed.
[[noreturn]] void spoolFailed(const std::string& target, int error) {
    if (target.empty())
        ThrowFileError("gravar", "(arquivo tempor\xC3\xA1rio da planilha)", error ? error : EIO);
    throw EExportError("N\xE3o foi poss\xEDvel gravar o arquivo \"" + cp1252::fromUtf8(target) +
                       "\": " + SysErrorMessage(error ? error : EIO) + " (na pasta tempor\xE1ria)");
}

} // namespace

std::string XlsxColumnName(uint16_t col) {
    std::string name;
    for (unsigned n = col + 1u; n > 0; n = (n - 1) / 26)
        name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
    return name;
}

TXlsxSheet::TXlsxSheet(std::string name, size_t index, std::string target)
    : FName(std::move(name)), FIndex(index), FTarget(std::move(target)) {
    FSpool.reset(std::tmpfile());
    if (!FSpool) spoolFailed(FTarget, errno);
    FXml.reserve(kDeflateEvery + 4096);
    for (unsigned i = 0; i < kDeflaters; ++i)
        FWorkers.emplace_back([this] { deflateChunks(); });
}

TXlsxSheet::~TXlsxSheet() {
    {
        std::lock_guard<std::mutex> hold(FLock);
        FClosing = true;
        FChunks.clear();
    }
    FChanged.notify_all();
    for (std::thread& t : FWorkers)
        if (t.joinable()) t.join();
}

// A deflating thread: chunk after chunk into a part of its own, until closed with nothing left.
void TXlsxSheet::deflateChunks() {
    try {
        TRawDeflater deflater;
        while (true) {
            std::pair<uint64_t, std::string> chunk;
            {
                std::unique_lock<std::mutex> hold(FLock);
                FChanged.wait(hold, [&] { return FClosing || !FChunks.empty(); });
                if (FChunks.empty()) return;
                chunk = std::move(FChunks.front());
                FChunks.pop_front();
            }
            TPart part;
            deflater.Reset();
            deflater.Write(chunk.second, part.Deflated);
            deflater.EndPart(part.Deflated);
            part.Crc = deflater.Crc();
            part.Length = deflater.Length();
            chunk.second.clear();
            {
                std::lock_guard<std::mutex> hold(FLock);
                FParts.emplace(chunk.first, std::move(part));
                FFree.push_back(std::move(chunk.second));
            }
            FChanged.notify_all();
        }
    } catch (...) {
        std::lock_guard<std::mutex> hold(FLock);
        if (!FFailure) FFailure = std::current_exception();
        FChunks.clear();
        FChanged.notify_all();
    }
}

// Spools the parts that are ready, in order (the lock is let go while one is written).
void TXlsxSheet::spoolReady(std::unique_lock<std::mutex>& hold) {
    while (true) {
        if (FFailure) std::rethrow_exception(FFailure);
        const auto it = FParts.find(FNextPart);
        if (it == FParts.end()) return;
        TPart part = std::move(it->second);
        FParts.erase(it);
        ++FNextPart;
        hold.unlock();
        if (!part.Deflated.empty() &&
            std::fwrite(part.Deflated.data(), 1, part.Deflated.size(), FSpool.get()) != part.Deflated.size())
            spoolFailed(FTarget, errno);
        FRowsCrc = CombineCrc(FRowsCrc, part.Crc, part.Length);
        FRowsLength += part.Length;
        hold.lock();
    }
}

void TXlsxSheet::BeginRow(uint32_t row) {
    FRow = row;
    FRowRef = std::to_string(row + 1);
    FXml += "<row r=\"";
    FXml += FRowRef;
    FXml += "\">";
    FAnyRow = true;
    if (row > FMaxRow) FMaxRow = row;
}

void TXlsxSheet::EndRow() {
    FXml += "</row>";
    if (FXml.size() >= kDeflateEvery) spill();
}

void TXlsxSheet::cellStart(uint16_t col, TXlsxStyle style, const char* type) {
    if (col > FMaxCol) FMaxCol = col;
    FXml += "<c r=\"";
    if (col < 26)
        FXml += static_cast<char>('A' + col);
    else
        FXml += XlsxColumnName(col);
    FXml += FRowRef;
    FXml += '"';
    FXml += styleAttribute(style);
    FXml += type;
    FXml += '>';
}

void TXlsxSheet::Number(uint16_t col, int64_t v, TXlsxStyle style) {
    cellStart(col, style, "");
    FXml += "<v>";
    appendNumber(FXml, v);
    FXml += "</v></c>";
}

void TXlsxSheet::Number(uint16_t col, double v, TXlsxStyle style) {
    cellStart(col, style, "");
    FXml += "<v>";
    appendNumber(FXml, v);
    FXml += "</v></c>";
}

void TXlsxSheet::AnsiText(uint16_t col, std::string_view ansi, TXlsxStyle style) {
    cellStart(col, style, " t=\"inlineStr\"");
    const bool preserve = !ansi.empty() && (isSpace(ansi.front()) || isSpace(ansi.back()));
    FXml += preserve ? "<is><t xml:space=\"preserve\">" : "<is><t>";
    appendEscaped(FXml, ansi, true);
    FXml += "</t></is></c>";
}

void TXlsxSheet::Utf8Text(uint16_t col, std::string_view utf8, TXlsxStyle style) {
    cellStart(col, style, " t=\"inlineStr\"");
    const bool preserve = !utf8.empty() && (isSpace(utf8.front()) || isSpace(utf8.back()));
    FXml += preserve ? "<is><t xml:space=\"preserve\">" : "<is><t>";
    appendEscaped(FXml, utf8, false);
    FXml += "</t></is></c>";
}

void TXlsxSheet::SetColumnWidth(uint16_t col, double width) {
    if (FWidths.size() <= col) FWidths.resize(size_t{col} + 1);
    FWidths[col] = width;
}

void TXlsxSheet::SetAutofilter(uint32_t first, uint32_t last, uint16_t lastCol) {
    FFilter = TFilter{first, last, lastCol};
}

void TXlsxSheet::spill() {
    std::unique_lock<std::mutex> hold(FLock);
    while (true) {
        spoolReady(hold);
        if (FNextChunk - FNextPart < kChunksAhead) break;
        FChanged.wait(hold, [&] { return FFailure || FParts.count(FNextPart) != 0; });
    }
    FChunks.emplace_back(FNextChunk++, std::move(FXml));
    if (!FFree.empty()) {
        FXml = std::move(FFree.front());
        FFree.pop_front();
    } else {
        FXml = std::string();
        FXml.reserve(kDeflateEvery + 4096);
    }
    hold.unlock();
    FChanged.notify_all();
}

void TXlsxSheet::finish(TZipWriter& zip) {
    if (!FXml.empty()) spill();
    {
        std::unique_lock<std::mutex> hold(FLock);
        while (FNextPart < FNextChunk) {
            FChanged.wait(hold, [&] { return FFailure || FParts.count(FNextPart) != 0; });
            spoolReady(hold);
        }
        FClosing = true;
    }
    FChanged.notify_all();
    for (std::thread& t : FWorkers)
        t.join();
    FWorkers.clear();
    if (std::fflush(FSpool.get()) != 0) spoolFailed(FTarget, errno);
    const uint32_t rowsCrc = FRowsCrc;
    const uint64_t rowsLength = FRowsLength;

    std::string head = kXmlHead;
    head += "<worksheet xmlns=\"";
    head += kMainNs;
    head += "\" xmlns:r=\"";
    head += kRelNs;
    head += "\"><dimension ref=\"";
    head += FAnyRow && (FMaxRow > 0 || FMaxCol > 0) ? cellRef(0, 0) + ":" + cellRef(FMaxCol, FMaxRow) : "A1";
    head += "\"/><sheetViews><sheetView ";
    if (FIndex == 0) head += "tabSelected=\"1\" ";
    head += "workbookViewId=\"0\"";
    if (FFrozen)
        head += "><pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"
                "<selection pane=\"bottomLeft\"/></sheetView>";
    else
        head += "/>";
    head += "</sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
    bool anyWidth = false;
    for (size_t c = 0; c < FWidths.size(); ++c) {
        if (!FWidths[c]) continue;
        if (!anyWidth) head += "<cols>";
        anyWidth = true;
        const std::string n = std::to_string(c + 1);
        head.append("<col min=\"").append(n).append("\" max=\"").append(n).append("\" width=\"");
        appendNumber(head, storedWidth(*FWidths[c]));
        head += "\" customWidth=\"1\"/>";
    }
    if (anyWidth) head += "</cols>";
    head += FAnyRow ? "<sheetData>" : "<sheetData/>";

    std::string tail;
    if (FAnyRow) tail += "</sheetData>";
    if (FFilter)
        tail += "<autoFilter ref=\"" + cellRef(0, FFilter->First) + ":" +
                cellRef(FFilter->LastCol, FFilter->Last) + "\"/>";
    tail += "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
            "footer=\"0.3\"/></worksheet>";

    zip.BeginEntry("xl/worksheets/sheet" + std::to_string(FIndex + 1) + ".xml");
    TRawDeflater part;
    std::string out;
    part.Write(head, out);
    part.EndPart(out);
    zip.WriteDeflated(out);
    const uint32_t headCrc = part.Crc();

    std::rewind(FSpool.get());
    std::string buffer(kSpoolCopy, '\0');
    while (true) {
        const size_t n = std::fread(buffer.data(), 1, buffer.size(), FSpool.get());
        if (n == 0) {
            if (std::ferror(FSpool.get())) spoolFailed(FTarget, errno);
            break;
        }
        zip.WriteDeflated(std::string_view(buffer.data(), n));
    }
    FSpool.reset();

    part.Reset();
    out.clear();
    part.Write(tail, out);
    part.Finish(out);
    zip.WriteDeflated(out);
    const uint32_t crc = CombineCrc(CombineCrc(headCrc, rowsCrc, rowsLength), part.Crc(), tail.size());
    zip.EndEntry(crc, head.size() + rowsLength + tail.size());
}

TXlsxWorkbook::TXlsxWorkbook(TByteSink& out, std::string dateFormat, std::string timeFormat)
    : FZip(out), FTarget(out.Name()), FDateFormat(std::move(dateFormat)), FTimeFormat(std::move(timeFormat)) {
}

TXlsxWorkbook::~TXlsxWorkbook() = default;

TXlsxSheet& TXlsxWorkbook::AddSheet(const std::string& name) {
    endSheet();
    FSheet.reset(new TXlsxSheet(name, FSheets.size(), FTarget));
    FSheets.push_back({name, std::nullopt});
    return *FSheet;
}

void TXlsxWorkbook::endSheet() {
    if (!FSheet) return;
    if (const auto& f = FSheet->FFilter)
        FSheets.back().FilterRange = quotedSheetName(FSheet->FName) + "!" + absoluteRef(0, f->First) + ":" +
                                     absoluteRef(f->LastCol, f->Last);
    FSheet->finish(FZip);
    FSheet.reset();
}

void TXlsxWorkbook::Close() {
    endSheet();
    const size_t n = FSheets.size();

    std::string workbook = kXmlHead;
    workbook += "<workbook xmlns=\"";
    workbook += kMainNs;
    workbook += "\" xmlns:r=\"";
    workbook += kRelNs;
    workbook +=
        "\"><workbookPr/><bookViews><workbookView xWindow=\"240\" yWindow=\"15\" windowWidth=\"16095\" "
        "windowHeight=\"9660\"/></bookViews><sheets>";
    for (size_t i = 0; i < n; ++i) {
        workbook += "<sheet name=\"";
        appendEscaped(workbook, FSheets[i].Name, false, true);
        workbook +=
            "\" sheetId=\"" + std::to_string(i + 1) + "\" r:id=\"rId" + std::to_string(i + 1) + "\"/>";
    }
    workbook += "</sheets>";
    bool anyFilter = false;
    for (size_t i = 0; i < n; ++i) {
        if (!FSheets[i].FilterRange) continue;
        if (!anyFilter) workbook += "<definedNames>";
        anyFilter = true;
        workbook += "<definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"" + std::to_string(i) +
                    "\" hidden=\"1\">";
        appendEscaped(workbook, *FSheets[i].FilterRange, false);
        workbook += "</definedName>";
    }
    if (anyFilter) workbook += "</definedNames>";
    workbook += "<calcPr calcId=\"124519\" fullCalcOnLoad=\"1\"/></workbook>";

    std::string rels = kXmlHead;
    rels += "<Relationships xmlns=\"";
    rels += kPackageRelNs;
    rels += "\">";
    for (size_t i = 0; i < n; ++i)
        rels += "<Relationship Id=\"rId" + std::to_string(i + 1) +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                "Target=\"worksheets/sheet" +
                std::to_string(i + 1) + ".xml\"/>";
    rels += "<Relationship Id=\"rId" + std::to_string(n + 1) +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
            "Target=\"styles.xml\"/></Relationships>";

    std::string styles = kXmlHead;
    styles += "<styleSheet xmlns=\"";
    styles += kMainNs;
    styles += "\"><numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"";
    appendEscaped(styles, FDateFormat, false, true);
    styles += "\"/><numFmt numFmtId=\"165\" formatCode=\"";
    appendEscaped(styles, FTimeFormat, false, true);
    styles +=
        "\"/></numFmts><fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/>"
        "</font><font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
        "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
        "patternType=\"gray125\"/></fill></fills><borders count=\"1\"><border><left/><right/><top/>"
        "<bottom/><diagonal/></border></borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" "
        "fillId=\"0\" borderId=\"0\"/></cellStyleXfs><cellXfs count=\"4\"><xf numFmtId=\"0\" fontId=\"0\" "
        "fillId=\"0\" borderId=\"0\" xfId=\"0\"/><xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" "
        "xfId=\"0\" applyFont=\"1\"/><xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" "
        "xfId=\"0\" applyNumberFormat=\"1\"/><xf numFmtId=\"165\" fontId=\"0\" fillId=\"0\" borderId=\"0\" "
        "xfId=\"0\" applyNumberFormat=\"1\"/></cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" "
        "xfId=\"0\" builtinId=\"0\"/></cellStyles><dxfs count=\"0\"/><tableStyles count=\"0\"/></styleSheet>";

    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::string core = kXmlHead;
    core +=
        "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/"
        "core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/"
        "terms/\" xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/"
        "XMLSchema-instance\"><dc:creator></dc:creator><dcterms:created xsi:type=\"dcterms:W3CDTF\">";
    core += stamp;
    core += "</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">";
    core += stamp;
    core += "</dcterms:modified></cp:coreProperties>";

    std::string app = kXmlHead;
    app += "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
           "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\"><Application>"
           "Tesvarin</Application><HeadingPairs><vt:vector size=\"2\" "
           "baseType=\"variant\"><vt:variant><vt:lpstr>"
           "Worksheets</vt:lpstr></vt:variant><vt:variant><vt:i4>" +
           std::to_string(n) +
           "</vt:i4></vt:variant></vt:vector></HeadingPairs><TitlesOfParts><vt:vector size=\"" +
           std::to_string(n) + "\" baseType=\"lpstr\">";
    for (const TSheetInfo& s : FSheets) {
        app += "<vt:lpstr>";
        appendEscaped(app, s.Name, false);
        app += "</vt:lpstr>";
    }
    app += "</vt:vector></TitlesOfParts></Properties>";

    std::string types = kXmlHead;
    types +=
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default "
        "Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Override "
        "PartName=\"/docProps/app.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/><Override "
        "PartName=\"/docProps/core.xml\" ContentType=\"application/vnd.openxmlformats-package.core-"
        "properties+xml\"/><Override PartName=\"/xl/styles.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/><Override PartName=\"/xl/"
        "workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet."
        "main+xml\"/>";
    for (size_t i = 0; i < n; ++i)
        types += "<Override PartName=\"/xl/worksheets/sheet" + std::to_string(i + 1) +
                 ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+"
                 "xml\"/>";
    types += "</Types>";

    std::string rootRels = kXmlHead;
    rootRels += "<Relationships xmlns=\"";
    rootRels += kPackageRelNs;
    rootRels +=
        "\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/officeDocument\" Target=\"xl/workbook.xml\"/><Relationship Id=\"rId2\" "
        "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
        "Target=\"docProps/core.xml\"/><Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/"
        "officeDocument/2006/relationships/extended-properties\" Target=\"docProps/app.xml\"/>"
        "</Relationships>";

    FZip.AddEntry("xl/workbook.xml", workbook);
    FZip.AddEntry("xl/_rels/workbook.xml.rels", rels);
    FZip.AddEntry("xl/styles.xml", styles);
    FZip.AddEntry("docProps/core.xml", core);
    FZip.AddEntry("docProps/app.xml", app);
    FZip.AddEntry("_rels/.rels", rootRels);
    FZip.AddEntry("[Content_Types].xml", types);
    FZip.Finish();
}
