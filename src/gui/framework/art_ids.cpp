// The image-id table. Most file names follow from the id: the family's folder, then the rest
// of the id in lower case, with a trailing "_DISABLED" or "_INACTIVE" turned into ".disabled"
// or ".inactive", then ".png". The few names that do not follow the rule are listed apart.
#include "gui/framework/art_ids.h"

#include <unordered_map>

namespace {

// Each id is prefix + tail, and the folder is put in front of the file name that the rule derives
// from the tail.
struct Family {
  const char* prefix;
  const char* folder;
  std::vector<const char*> tails;
};

// Each family with its tails, in table order.
const std::vector<Family>& Families() {
  // Built once, on the first call; the order of families and tails is the order of the rows of
  // ArtTable.
  static const std::vector<Family> families = {
      {"zulART_MAIN_MENU_",
       "Main_Menu_Icons/",
       {"CALIBRATION",
        "DATAPOINT",
        "ELECTRODES",
        "ELECTRODES_MOVE",
        "EQUIP_LIST",
        "EQUIPMENT",
        "GPS_GLOBE",
        "INSTRUMENT",
        "MEASURE",
        "NETWORK",
        "OVERVIEW",
        "TEMPLATE",
        "POWER",
        "PROGRESS",
        "BOREHOLELOG",
        "BOREHOLELOG_SETTINGS",
        "BOREHOLELOG_CHART",
        "PROJECTS",
        "PROJ_LIST",
        "RECEIVER",
        "REMOTE_CTRL",
        "RES_BASIC",
        "RES_IP",
        "RES_PSEUDO",
        "RES_VES",
        "RES_RESIST",
        "SCHEDULE",
        "SETTINGS",
        "SETTINGS_IP",
        "SPREAD",
        "START",
        "STORAGE",
        "SWITCH",
        "TABLE",
        "TRANSMITTER",
        "VOLTMETER",
        "WELCOME",
        "WLAN",
        "NO_ICON"}},
      {"zulART_TAB_ICONS_",
       "Tab_Icons/",
       {"CALIBRATION_DISABLED",
        "CALIBRATION",
        "DATAPOINT_DISABLED",
        "DATAPOINT",
        "ELECTRODES_DISABLED",
        "ELECTRODES",
        "ELECTRODES_MOVE_DISABLED",
        "ELECTRODES_MOVE",
        "EQUIP_LIST_DISABLED",
        "EQUIP_LIST",
        "EQUIPMENT_DISABLED",
        "EQUIPMENT",
        "GPS_GLOBE_DISABLED",
        "GPS_GLOBE",
        "INSTRUMENT_DISABLED",
        "INSTRUMENT",
        "MEASURE_DISABLED",
        "MEASURE",
        "NETWORK_DISABLED",
        "NETWORK",
        "OVERVIEW_DISABLED",
        "OVERVIEW",
        "TEMPLATE",
        "POWER_DISABLED",
        "POWER",
        "PROGRESS_DISABLED",
        "PROGRESS",
        "BOREHOLELOG_DISABLED",
        "BOREHOLELOG",
        "BOREHOLELOG_SETTINGS_DISABLED",
        "BOREHOLELOG_SETTINGS",
        "BOREHOLELOG_CHART_DISABLED",
        "BOREHOLELOG_CHART",
        "PROJECTS_DISABLED",
        "PROJECTS",
        "PROJ_LIST_DISABLED",
        "PROJ_LIST",
        "RECEIVER_DISABLED",
        "RECEIVER",
        "REMOTE_CTRL_DISABLED",
        "REMOTE_CTRL",
        "RES_BASIC_DISABLED",
        "RES_BASIC",
        "RES_IP_DISABLED",
        "RES_IP",
        "RES_PSEUDO_DISABLED",
        "RES_PSEUDO",
        "RES_VES",
        "RES_RESIST_DISABLED",
        "RES_RESIST",
        "SCHEDULE_DISABLED",
        "SCHEDULE",
        "SETTINGS_DISABLED",
        "SETTINGS",
        "SETTINGS_IP_DISABLED",
        "SETTINGS_IP",
        "SPREAD_DISABLED",
        "SPREAD",
        "START",
        "STORAGE_DISABLED",
        "STORAGE",
        "SWITCH_DISABLED",
        "SWITCH",
        "TABLE",
        "TRANSMITTER_DISABLED",
        "TRANSMITTER",
        "WARNING_ELECTRICITY",
        "VOLTMETER_DISABLED",
        "VOLTMETER",
        "WELCOME_DISABLED",
        "WELCOME",
        "WLAN_DISABLED",
        "WLAN"}},
      {"zulART_MISC_",
       "Misc/",
       {"ARROW_DOWN",
        "ARROW_LEFT",
        "ARROW_RIGHT",
        "ARROW_RIGHT_GREEN_16x16",
        "ARROW_LEFT_RIGHT_16x16",
        "ARROW_UP",
        "DOC_SMALL_ACTIVE",
        "DOC_SMALL_CLOSED",
        "TEMPLATE_SMALL_CLOSED",
        "DOT_BLUE_16x16",
        "DOT_GREY_16x16",
        "FILE",
        "FOLDER_CLOSED_16x16",
        "FOLDER_CLOSED_32x32",
        "FOLDER_NORMAL_16x16",
        "FOLDER_NORMAL_32x32",
        "DIALOG_PAUSE_SYMBOL",
        "DIALOG_PLAY_SYMBOL",
        "PROJECT",
        "SIM_KEYBOARD",
        "TAB_BACK",
        "TAB_DOWN",
        "TAB_ROTATE_ARROW_LEFT_INACTIVE",
        "TAB_ROTATE_ARROW_LEFT",
        "TAB_ROTATE_ARROW_RIGHT_INACTIVE",
        "TAB_ROTATE_ARROW_RIGHT",
        "TAB_UP",
        "THUMBW_LEFT",
        "THUMBW_RIGHT",
        "THUMBW_KEYOK",
        "TREE_ARROW_DOWN",
        "TREE_ARROW_RIGHT",
        "WRONG_WAY_SIGN_16x16",
        "WARNING_ELECTR_DIALOG",
        "WARNING_GENERAL_DIALOG",
        "DIALOG_SIGN_QUESTION",
        "DIALOG_SIGN_WARNING_WHITE",
        "DIALOG_SIGN_WARNING_YELLOW",
        "WELCOMESCR_LOGO"}},
      {"zulART_USERSELECT_", "Misc/", {"DOT_NOFOCUS_16x16", "DOT_FOCUS_16x16"}},
      {"zulART_BOREHOLELOG_",
       "Misc/borehole_level_check_",
       {"INFO", "WARNING", "NO_FLUID", "FLUID", "DONE"}},
      {"zulART_STATUSBAR_",
       "Statusbar/",
       {"BATTERY_1", "BATTERY_2", "BATTERY_3", "BATTERY_4", "BATTERY_5", "CLOCK", "GLOBE",
        "METER_1", "METER_2", "METER_3", "METER_4", "METER_5", "NETWORK", "SEPARATOR_4x32"}},
  };
  return families;
}

// Ids whose file the rule does not give. The focused user-selection dot is the same file as
// the right arrow.
const std::unordered_map<std::string, const char*>& Exceptions() {
  // Looked up by the full id before the rule is applied, so an entry here always replaces the
  // derived name.
  static const std::unordered_map<std::string, const char*> exceptions = {
      {"zulART_MAIN_MENU_ELECTRODES_MOVE", "Main_Menu_Icons/ves-navi_electrodes.png"},
      {"zulART_TAB_ICONS_ELECTRODES_MOVE", "Tab_Icons/ves-electrodes.png"},
      {"zulART_TAB_ICONS_ELECTRODES_MOVE_DISABLED", "Tab_Icons/ves-electrodes.disabled.png"},
      {"zulART_MISC_ARROW_LEFT_RIGHT_16x16", "Misc/settings_left_right_16x16.png"},
      {"zulART_USERSELECT_DOT_NOFOCUS_16x16", "Misc/dot_transp_16x16.png"},
      {"zulART_USERSELECT_DOT_FOCUS_16x16", "Misc/arrow_right.png"},
  };
  return exceptions;
}

// Example: folder "Tab_Icons/" with tail CALIBRATION_DISABLED becomes
// "Tab_Icons/calibration.disabled.png". Folder "Misc/borehole_level_check_" with tail INFO becomes
// "Misc/borehole_level_check_info.png", since the folder here ends in a file name prefix rather
// than "/".
wxString FileByRule(const char* folder, const wxString& tail) {
  wxString name = tail.Lower();
  for (const char* state : {"disabled", "inactive"}) {
    const wxString suffix = wxString("_") + state;
    // Only a suffix at the very end is turned into a dot form, and the break stops after the first
    // match, so at most one is replaced; "SEPARATOR_4x32" simply becomes "separator_4x32.png".
    if (name.EndsWith(suffix)) {
      name = name.Left(name.length() - suffix.length()) + "." + state;
      break;
    }
  }
  return folder + name + ".png";
}

// Rows come family by family, each tail yielding its exception file if one is listed and otherwise
// the file given by the rule.
std::vector<ArtTableRow> BuildTable() {
  std::vector<ArtTableRow> rows;
  for (const Family& family : Families()) {
    for (const char* tail : family.tails) {
      const std::string id = std::string(family.prefix) + tail;
      auto exception = Exceptions().find(id);
      rows.push_back({wxString(id), exception != Exceptions().end()
                                        ? wxString(exception->second)
                                        : FileByRule(family.folder, tail)});
    }
  }
  // The two images that lie directly in the images directory.
  rows.push_back({"zulART_SPLASH_SCREEN", "splash.png"});
  // These two rows have no folder part, and they always come last in the table.
  rows.push_back({"zulART_EMPTY_CURSOR", "emptycursor.png"});
  return rows;
}

}  // namespace

// A function-local static is initialized only once, even when first calls race, so every caller
// gets the same table.
const std::vector<ArtTableRow>& ArtTable() {
  static const std::vector<ArtTableRow> table = BuildTable();
  return table;
}

wxString ArtFileForId(const wxString& id) {
  // The map is built from ArtTable on the first lookup. emplace does not overwrite, so if an id
  // ever appeared twice the first row would win.
  static const std::unordered_map<wxString, wxString> byId = [] {
    std::unordered_map<wxString, wxString> map;
    for (const ArtTableRow& row : ArtTable()) map.emplace(row.id, row.file);
    return map;
  }();
  auto found = byId.find(id);
  // The empty result is what CreateBitmap takes as an unknown id.
  return found == byId.end() ? wxString() : found->second;
}
