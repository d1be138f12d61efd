// A small movement list of one product in March 2024, laid out as the window's movement query,
// with one chain break and one arithmetic break, stored out of date order:
//   1: 01/03 08:00 +10 100 -> 110        4: 10/03 11:00 +30  90 -> 120 (chain: 85 expected)
//   2: 02/03 09:00  -5 110 -> 105        5: 15/03 12:00  -7 120 -> 110 (arithmetic: 7 vs 10)
//   3: 05/03 10:00 -20 105 ->  85        6: 20/03 13:00 +15 110 -> 125 (a long Processo)
// Opening 100, closing 125, entries 55, exits 35.
#pragma once

#include <memory>

#include "platform/core/DateTime.h"
#include "platform/dataset/DataPacket.h"

namespace workbench_test {

// The six rows above, in the physical order 3, 1, 6, 4, 2, 5.
std::shared_ptr<TDataPacket> StockRows();
// The same columns with no rows.
std::shared_ptr<TDataPacket> NoStockRows();
// n rows a minute apart from 1 January 2024, the stock walking up and down, unbroken.
std::shared_ptr<TDataPacket> ManyStockRows(uint32_t n);

// The date-time of movement i (1-6) above.
TDateTime MovementTime(int i);
// The long Processo text of movement 6.
extern const char* const kLongProcesso;

} // namespace workbench_test
