// Element tables and the base of every object filled from a spread or protocol XML tree.
// Values come only from the text of child elements: attributes are never read, element
// names are compared exactly, and an unknown name is reported and skipped with its subtree.
#pragma once

#include <wx/filename.h>
#include <wx/object.h>
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <pugixml.hpp>

// One row of an element table. The id is what loading objects switch on; a kind marks an
// element that describes a nested item (the class name it is created under).
struct XMLElementDef {
  uint32_t id;
  const char* name;
  const char* kind;  // nullptr: a simple value
};

// Ids of the spread element table. The protocol table uses the same ids for the elements
// the two tables share.
enum XMLElementId : uint32_t {
  XML_ID_TEXT = 1,  // an element's own text; never matched by name
  XML_ID_CABLE = 3,
  XML_ID_ELECTRODE = 4,
  XML_ID_NAME = 6,
  XML_ID_ID = 7,
  XML_ID_X = 8,
  XML_ID_Y = 9,
  XML_ID_Z = 10,
  XML_ID_USAGE = 11,
  XML_ID_SWITCHID = 12,
  XML_ID_SWITCHADDRESS = 13,
  XML_ID_DESCRIPTION = 14,
  XML_ID_ARRAYCODE = 15,
  XML_ID_SEQUENCE = 16,
  XML_ID_MEASURE = 17,
  XML_ID_TX = 18,
  XML_ID_RX = 19,
  XML_ID_A = 20,
  XML_ID_B = 21,
  XML_ID_M = 22,
  XML_ID_N = 23,
  XML_ID_PRIO = 24,
  XML_ID_CHANNEL = 25,
  XML_ID_NOTE = 26,
  XML_ID_FOCUS = 27,
  XML_ID_POLEMODE = 30,
  XML_ID_ROLLALONG = 31,
  XML_ID_CREATESTATION = 32,
  XML_ID_SURVEYTYPE = 38,
  XML_ID_DIMENSIONS = 39,
  XML_ID_UI = 40,
  XML_ID_DIRECTION = 41,
  XML_ID_TIMELAPS = 42,
  XML_ID_TOWEDARRAY = 43,
};

// The element table of spread files. Row 0 carries an element's own text; lookups by name
// search the rows after it.
constexpr size_t SpreadElementTableSize = 34;
extern const XMLElementDef SpreadElementTable[SpreadElementTableSize];

// The first of `count` rows from `first` whose name equals `name` (case matters). When none
// does, prints "Invalid element: <name>" on standard error and gives nullptr.
const XMLElementDef* findElement(const char* name, const XMLElementDef* first, size_t count);

class XMLLoadable : public wxObject {
 public:
  XMLLoadable() = default;
  ~XMLLoadable() override = default;

  // Brings the object back to its empty state before a new load.
  virtual void Clear() {}
  // A simple value: the table row of the child's name and the child's text.
  virtual void SetAttribute(const XMLElementDef& row, const wxString& text);
  // A child describing a nested item (a row with a kind, or Rollalong / CreateStation),
  // handed over with the element so the receiver can create and load the item.
  virtual void LoadChildElement(const XMLElementDef& row, pugi::xml_node element);
  // Prints the object for diagnosis on standard output.
  virtual void Dump();

  // Loads this object from one element: its own text under XML_ID_TEXT, then its child
  // elements in document order through the spread table.
  void LoadElement(pugi::xml_node element);
  // Loads this object from the child elements of the root element of an XML file. A file
  // that cannot be read or parsed prints the reader's message and changes nothing.
  void LoadFile(const wxFileName& file);
};

// The text of an element as the loaders see it: the text node that is its first child,
// empty when there is none. Exposed for readers that walk elements themselves.
wxString ElementText(pugi::xml_node element);

// Parse options shared by the XML readers: surrounding white space of texts is dropped, so
// pretty-printed files give the same values as compact ones.
constexpr unsigned XMLParseOptions = pugi::parse_default | pugi::parse_trim_pcdata;
