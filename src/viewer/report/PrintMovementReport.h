// Printing the movement list: the product line of the report title built from the window's
// texts, and the Imprimir click that shows the report with freshly prepared pages.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Cp1252.h"
#include "platform/report/Report.h"

class TClientDataSet;

namespace movement_report {

// The code, " - ", the product text, " - ", the type text, joined as they are.
AnsiString HeaderText(const AnsiString& codigo, const AnsiString& produto, const AnsiString& tipo);

// The code the product line names: that of the product whose movements are listed. The text of
// the code box, as typed, whenever it holds that code (after every good lookup); the listed code
// in decimal when it holds another (a code that was not found, or one typed since).
AnsiString HeaderCode(const AnsiString& typed, int32_t listedCode);

// The name files made from the list are given, without extension: the product code and the
// period's first and last days, "1001_2026-01-01_2026-03-31" (a day not given is left out).
std::string MovementFileName(const TClientDataSet& list);

// AdvGlowButton1Click: sets Memo28 of the report to the header text (printed literally) and
// shows the report, preparing its pages afresh. Errors setting the text propagate. Preparing
// shows the progress dialog over the rows (rows: how many, 0 when not known); cancelled there,
// ECancelled passes out and nothing is shown.
void AdvGlowButton1Click(report::TReport& relatorio, const AnsiString& codigo, const AnsiString& produto,
                         const AnsiString& tipo, uint64_t rows = 0);

} // namespace movement_report
