// The data table of the text export: its column header line and one line per measure and
// receiver channel, with the electrode positions in metres, the transmitter's current and
// output voltage, the values of every kind the task holds and the measure's supply, sensor and
// GPS values.
#pragma once

#include <cstddef>
#include <map>

#include "export/export_file.h"

class ProgressDisplay;
class Task;

// What the data table of the text export is written from.
struct TextTableContext {
  Database* db = nullptr;
  int taskId = -1;
  ValueKinds kinds;
  // IP windows written after the delay window: the list length less one when the task has
  // IP values and the list holds more than one element, else 0.
  size_t ipWindows = 0;
  const Task* task = nullptr;
  const std::map<int, PositionRecord>* positions = nullptr;
  ProgressDisplay* progress = nullptr;
  int progressStep = 1;
};

// Writes the table's header line and one line per measure and receiver channel. Throws the
// wrapper's exception on a database error and ExportWriteError on a failed write.
void WriteTextDataTable(ExportFile& file, const TextTableContext& context);
