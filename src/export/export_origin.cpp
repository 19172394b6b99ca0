// The origin comments of the LAS and USF files. The web address and the map link point at the
// reserved example domain: the file names no outside vendor or service.
#include "export/export_origin.h"

#include "core/database.h"
#include "core/instrument_identity.h"
#include "export/export_file.h"
#include "store/project.h"
#include "store/task.h"

namespace {

constexpr const char* kMakerWebAddress = "www.example.com";
// Fixes of a lower quality say too little about where the instrument stood.
constexpr const char* kFirstGoodFixQuery =
    "SELECT PosLatitude, PosLongitude, PosQuality, IntPowerVolt, ExtPowerVolt from log where "
    " PosQuality>2 and  measureID>0 and taskid=?;";

}  // namespace

void WriteOriginComments(ExportFile& file, const char* prefix, Project& project, const Task& task) {
  file.Printf("%sFile created by Nodra Quorvane QV S/N: %s\r\n", prefix,
              Utf8(GetSerialNumber()).c_str());
  file.Printf("%s%s\r\n", prefix, kMakerWebAddress);
  file.Printf("%sSoftware version: %s\r\n", prefix, Utf8(GetVersionText(0)).c_str());
  file.Printf("%sProject:\t%s\r\n", prefix, Utf8(project.GetName()).c_str());
  file.Printf("%sTask:\t%s\r\n", prefix, Utf8(task.Name).c_str());
  file.Printf("%s%s\r\n", prefix, Utf8(task.Time.Format()).c_str());

  wxSQLite3Statement select = project.GetDatabase().PrepareStatement(kFirstGoodFixQuery);
  select.Bind(1, task.ID);
  wxSQLite3ResultSet rows = select.ExecuteQuery();
  if (rows.NextRow()) {
    const double latitude = rows.GetDouble(0, 0.0);
    const double longitude = rows.GetDouble(1, 0.0);
    file.Printf("%sNote: this is the first valid gps position found in data.\r\n", prefix);
    file.Printf("%sThis is maybe not the actual sounding location\r\n", prefix);
    // The map service is asked for the fix's latitude and longitude in degrees.
    file.Printf("%sMap: https://maps.example.com/?q=@%f,%f\r\n", prefix, latitude, longitude);
  }
  file.Printf("\r\n");
}
