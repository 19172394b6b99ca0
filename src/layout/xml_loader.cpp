// Element-table lookups and the generic element walk of XMLLoadable. The rules (children's
// text only, attributes ignored, exact names, unknown subtrees skipped) are ours; pugixml
// only parses.
#include "layout/xml_loader.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "layout/nesting_depth.h"

// Unsized here, so a row count that differs from the declared size fails to compile.
const XMLElementDef SpreadElementTable[] = {
    {XML_ID_TEXT, "", nullptr},
    {XML_ID_CABLE, "Cable", "Cable"},
    {XML_ID_ELECTRODE, "Electrode", "Electrode"},
    {XML_ID_NAME, "Name", nullptr},
    {XML_ID_ID, "Id", nullptr},
    {XML_ID_X, "X", nullptr},
    {XML_ID_Y, "Y", nullptr},
    {XML_ID_Z, "Z", nullptr},
    {XML_ID_USAGE, "Usage", nullptr},
    {XML_ID_SWITCHID, "SwitchId", nullptr},
    {XML_ID_SWITCHADDRESS, "SwitchAddress", nullptr},
    {XML_ID_POLEMODE, "PoleMode", nullptr},
    {XML_ID_ROLLALONG, "Rollalong", nullptr},
    {XML_ID_CREATESTATION, "CreateStation", nullptr},
    {XML_ID_DESCRIPTION, "Description", nullptr},
    {XML_ID_ARRAYCODE, "Arraycode", nullptr},
    {XML_ID_SEQUENCE, "Sequence", "ProtocolItem"},
    {XML_ID_MEASURE, "Measure", "ProtocolItem"},
    {XML_ID_TX, "Tx", "ProtocolItem"},
    {XML_ID_RX, "Rx", "ProtocolItem"},
    {XML_ID_A, "A", "ElectrodeRefItem"},
    {XML_ID_B, "B", "ElectrodeRefItem"},
    {XML_ID_M, "M", "ElectrodeRefItem"},
    // The kind of N is spelled this way in the table the protocol reader relies on.
    {XML_ID_N, "N", "ElectrodeRefITem"},
    {XML_ID_PRIO, "Prio", nullptr},
    {XML_ID_CHANNEL, "Channel", "ProtocolItem"},
    {XML_ID_NOTE, "Note", nullptr},
    {XML_ID_FOCUS, "Focus", "ProtocolItem"},
    {XML_ID_SURVEYTYPE, "SurveyType", nullptr},
    {XML_ID_DIMENSIONS, "Dimensions", nullptr},
    {XML_ID_UI, "UI", nullptr},
    {XML_ID_DIRECTION, "Direction", nullptr},
    {XML_ID_TIMELAPS, "TimeLaps", nullptr},
    {XML_ID_TOWEDARRAY, "TowedArray", nullptr},
};

const XMLElementDef* findElement(const char* name, const XMLElementDef* first, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (std::strcmp(first[i].name, name) == 0) return &first[i];
  }
  std::fprintf(stderr, "Invalid element: %s\n", name);
  return nullptr;
}

wxString ElementText(pugi::xml_node element) {
  pugi::xml_node first = element.first_child();
  if (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata) {
    // pugixml hands every document over as UTF-8, whatever encoding the file declared.
    return wxString::FromUTF8(first.value());
  }
  return wxString();
}

void XMLLoadable::SetAttribute(const XMLElementDef&, const wxString&) {}

void XMLLoadable::LoadChildElement(const XMLElementDef&, pugi::xml_node) {}

void XMLLoadable::Dump() {
  const wxClassInfo* info = GetClassInfo();
  if (info != nullptr && info->GetClassName() != nullptr) {
    std::printf("XML %s\n", wxString(info->GetClassName()).utf8_str().data());
  } else {
    std::printf("XML (unknown)\n");
  }
}

void XMLLoadable::LoadElement(pugi::xml_node element) {
  SetAttribute(SpreadElementTable[0], ElementText(element));

  // Row 0 is the own-text row and is never matched by name.
  const XMLElementDef* named = &SpreadElementTable[1];
  const size_t namedCount = SpreadElementTableSize - 1;
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    const XMLElementDef* row = findElement(child.name(), named, namedCount);
    if (row == nullptr) continue;  // reported; the whole subtree is skipped
    if (row->kind != nullptr || row->id == XML_ID_ROLLALONG || row->id == XML_ID_CREATESTATION) {
      LoadChildElement(*row, child);
    } else {
      // Elements nested inside a simple value are not looked at.
      SetAttribute(*row, ElementText(child));
    }
  }
}

void XMLLoadable::LoadFile(const wxFileName& file) {
  pugi::xml_document doc;
  const pugi::xml_parse_result result =
      doc.load_file(file.GetFullPath().fn_str().data(), XMLParseOptions, pugi::encoding_auto);
  // A malformed file is not applied at all, even the part pugixml could parse: half a
  // spread or protocol is worse than none.
  if (!result) {
    std::printf("%s", result.description());
    return;
  }
  pugi::xml_node root = doc.document_element();
  if (!root) {
    std::printf("%s", "No document element found");
    return;
  }
  // The loading objects recurse once per element level.
  if (XmlTreeTooDeep(root)) {
    std::printf("%s", NestingTooDeepText().c_str());
    return;
  }
  for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element) LoadElement(child);
  }
}
