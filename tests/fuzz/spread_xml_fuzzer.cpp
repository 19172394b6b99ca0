// Fuzzes the spread reader: any bytes as a spread file, then what the program asks of a
// loaded spread (items, states, extent, positions, electrodes by index).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "layout/protocol_items.h"
#include "layout/spread.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitToolkit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteInput("spread.xml", data, size);
  Spread spread;
  spread.Load(wxString::FromUTF8(path));
  std::vector<SpreadItem*> items;
  spread.ListItems(items);
  ElectrodeStateCounts counts;
  spread.CountElectrodeStates(counts);
  GridPoint min, max;
  spread.GetExtent(min, max);
  for (int n = 1; n <= spread.GetPositionCount() && n <= 16; ++n) {
    spread.GetPosition(n);
    spread.GetPositionText(n);
    spread.GetNextRollalong(n);
  }
  spread.GetFixedRxTerminals();
  for (int index = -1; index < 64; ++index) spread.FindElectrode(index, ROLE_A);
  spread.ClearUsage();
  return 0;
}
