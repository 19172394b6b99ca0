// What the measurement manager does for the instrument and the store, done directly on the
// caller's thread while the program has no measurement manager: opening the active project,
// selecting the task and changing the station.
#pragma once

// Installs the stand-ins as the instrument's peers and as the store's project-opening hook.
void InstallMeasureMgrStandIns();

// Opens the start-up project again, under the Instrument lock, as the instrument's project.
void OpenActiveProjectStandIn();
