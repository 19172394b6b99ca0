// Fuzzes the protocol reader with a spread loaded: any bytes as a protocol file, read,
// resolved against the spread's electrodes and walked measure by measure as the engine does.
#include <cstddef>
#include <cstdint>

#include "core/locks.h"
#include "fuzz_support.h"
#include "layout/channel_assignment.h"
#include "layout/protocol.h"
#include "layout/spread.h"
#include "layout/xmlprotocol.h"

namespace {

// The spread every input is resolved against: a line of eight electrodes on one cable and
// one remote electrode.
const char kSpread[] =
    "<Spread><Cable><Name>C1</Name>"
    "<Electrode><Id>1</Id><X>0</X><SwitchAddress>1</SwitchAddress></Electrode>"
    "<Electrode><Id>2</Id><X>1</X><SwitchAddress>2</SwitchAddress></Electrode>"
    "<Electrode><Id>3</Id><X>2</X><SwitchAddress>3</SwitchAddress></Electrode>"
    "<Electrode><Id>4</Id><X>3</X><SwitchAddress>4</SwitchAddress></Electrode>"
    "<Electrode><Id>5</Id><X>4</X><SwitchAddress>5</SwitchAddress></Electrode>"
    "<Electrode><Id>6</Id><X>5</X><SwitchAddress>6</SwitchAddress></Electrode>"
    "<Electrode><Id>7</Id><X>6</X><SwitchAddress>7</SwitchAddress></Electrode>"
    "<Electrode><Id>8</Id><X>7</X><SwitchAddress>8</SwitchAddress></Electrode>"
    "<Electrode><Id>9</Id><X>1000</X><Usage>Remote</Usage></Electrode>"
    "</Cable></Spread>";

// A task over the loaded spread that numbers the data points in item order.
class SpreadTask : public ProtocolTask {
 public:
  SpreadTask(Spread* spread, Protocol* protocol) : spread_(spread), protocol_(protocol) {}

  Electrode* FindSpreadItem(const SpreadElectrodeRef& ref) override {
    return spread_->FindElectrode(ref.index, ref.role);
  }
  bool CanBeUsedAs(Electrode* e, int role) override { return e && e->CanBeUsedAs(role); }
  void AddUsage(Electrode* e, bool ab, int delta) override {
    if (e == nullptr) return;
    if (ab)
      e->SetABCount(e->GetABCount() + delta);
    else
      e->SetMNCount(e->GetMNCount() + delta);
  }
  void ClearUsage() override { spread_->ClearUsage(); }
  wxString FormatItemPosition(const SpreadElectrodeRef& ref) override {
    return FindSpreadItem(ref) ? wxString("0;0;0;") : wxString("(NOT IN SPREAD)");
  }
  bool GetStationPosition(GridPoint* position) override {
    *position = GridPoint();
    return true;
  }
  GridPoint GetElectrodeGridPosition(Electrode* e) override {
    return e ? e->GetPosition() : GridPoint();
  }
  Protocol* GetProtocol() override { return protocol_; }
  void CreateDatapoints(Protocol* protocol) override {
    auto* xml = dynamic_cast<XMLProtocol*>(protocol);
    if (xml == nullptr) return;
    int id = 0;
    for (const auto& item : xml->Items().Items()) item->datapointId = ++id;
  }
  bool MarkDatapointsMeasured(const std::vector<DatapointItem*>& items, int status, int,
                              wxString&) override {
    for (DatapointItem* item : items) item->MarkStatus(this, status);
    return true;
  }
  int GetArrayCode() override { return 11; }
  void DumpSpread() override {}

 private:
  Spread* spread_;
  Protocol* protocol_;
};

Spread* LoadedSpread() {
  static Spread* spread = [] {
    const std::string path = fuzz::WriteInput(
        "spread.xml", reinterpret_cast<const uint8_t*>(kSpread), sizeof kSpread - 1);
    auto* s = new Spread();  // lives as long as the process
    s->Load(wxString::FromUTF8(path));
    return s;
  }();
  return spread;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitToolkit();
  LoadedSpread();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteInput("protocol.xml", data, size);
  // The engine selects measures with the instrument held.
  InstrumentLocker lock(__FILE__, __LINE__);
  XMLProtocol protocol{wxFileName(wxString::FromUTF8(path))};
  SpreadTask task(LoadedSpread(), &protocol);
  protocol.Load();
  protocol.UpdateForTask(&task);
  ChannelAssignment assignment;
  // Bounded: a file may hold many measures, and each is handed out once.
  for (int turn = 0; turn < 256 && protocol.NextMeasure(&assignment) == 1; ++turn) {
  }
  protocol.Recount(&task);
  LoadedSpread()->ClearUsage();
  return 0;
}
