// The protocol read from a protocol XML file: its measures in file order, the data-point items
// built from them for the current task, and the selection that hands the measurement engine
// one measure with pending data points at a time.
#pragma once

#include <wx/filename.h>
#include <wx/string.h>

#include <memory>
#include <pugixml.hpp>
#include <vector>

#include "layout/protocol.h"

struct XMLElementDef;

class XMLProtocol : public Protocol {
 public:
  explicit XMLProtocol(const wxFileName& file);
  ~XMLProtocol() override;

  // Reads the file (replacing the measures and dropping the items built from the old ones);
  // always 1.
  int Load() override;
  // Rebuilds the items for the task, lets the task write the data points and rewinds; 1.
  int UpdateForTask(ProtocolTask* task) override;
  int Recount(ProtocolTask* task) override;
  void RequestRestart() override { restart_ = true; }
  // Puts the next measure with a pending data point into the assignment: 1, or 0 at the end.
  int NextMeasure(ChannelAssignment* assignment) override;
  int GetTotal() override { return total_; }
  int GetRemaining() override { return remaining_; }
  void Dump(ProtocolTask* task) override;

  // Destroys the items and builds them again from the measures in list order.
  void ResolveItems(ProtocolTask* task);
  // Recounts (optionally marking every item not measured first) and publishes the total.
  void Rewind(ProtocolTask* task, bool resetItems);
  void ResetItems(ProtocolTask* task);

  std::vector<std::unique_ptr<ProtocolMeasure>>& Measures() { return measures_; }
  const DatapointKeyMap& Items() const { return items_; }
  const wxString& GetSurveyType() const { return surveyType_; }
  const wxString& GetTowedArray() const { return towedArray_; }
  const WorldPoint& GetSurveyPoint() const { return surveyPoint_; }

 private:
  int CountPending(ProtocolTask* task) const;

  void ParseElement(pugi::xml_node element);
  std::unique_ptr<ExtraSetup> ParseExtraSetup(pugi::xml_node element);
  void ParseSurveyType(pugi::xml_node element);
  void ParseUserSelect(pugi::xml_node element);

  int total_ = 0;
  int remaining_ = 0;
  wxFileName file_;
  std::vector<std::unique_ptr<ProtocolMeasure>> measures_;
  bool restart_ = false;
  // Index of the measure handed out last; measures_.size() at the end of the list.
  size_t cursor_ = 0;
  ProtocolMeasure scratch_;
  DatapointKeyMap items_;
  wxString surveyType_;
  wxString towedArray_;
  WorldPoint surveyPoint_;
  // The task the items were last built for; the selection works on it.
  ProtocolTask* task_ = nullptr;
};
