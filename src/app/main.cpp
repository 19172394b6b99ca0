// The program's entry: hands the arguments to the toolkit, which creates the application
// object and runs its start-up, event loop and shut-down.

#include <wx/init.h>

#include "app/quorvane_app.h"
#include "core/utils.h"

wxIMPLEMENT_APP_NO_MAIN(QuorvaneApp);

int main(int argc, char** argv) {
  UseUtf8FileNames();
  const int result = wxEntry(argc, argv);
  // A run that step 1 ended has no event loop; the toolkit then answers -1.
  const int step1Status = GetStep1ExitStatus();
  return step1Status >= 0 ? step1Status : result;
}
