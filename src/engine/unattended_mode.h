// Unattended mode: set by the console command s; the sequencer then accepts on its own what
// the operator could accept. Read by the measuring threads, written by the console.
#pragma once

bool IsUnattendedMode();
void SetUnattendedMode(bool on);
