// The relay switch's view of the other hardware and of the task: the receiver's enabled
// channels and their connections, the task's spread and the external-unit bus, all reached
// through the hardware holder and the instrument. The caller of every switch operation holds
// the PO lock (and the Instrument lock for the set-up), which these peers rely on.
#pragma once

#include "txswitch/switch.h"

SwitchPeers MakeSwitchPeers();
