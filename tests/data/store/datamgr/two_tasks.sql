-- Two tasks on one project database (run after the schema is created):
-- task 1 a borehole log (ArrayCode 1001), task 2 an ordinary line (ArrayCode 11); spacing
-- 2 m along x, so grid x 1 is 2 m.
INSERT INTO Tasks (ID, Name, Active, PosX, PosY, PosZ, SpacingX, SpacingY, SpacingZ, ArrayCode)
  VALUES (1, 'Log', 1, 0, 0, 0, 2, 1, 1, 1001);
INSERT INTO Tasks (ID, Name, Active, PosX, PosY, PosZ, SpacingX, SpacingY, SpacingZ, ArrayCode)
  VALUES (2, 'Line', 0, 0, 0, 0, 2, 1, 1, 11);

-- dp 1: short normal (Mode 1007), measured. dp 2: temperature (Mode 1003), its B remote
-- ("R" in the X column), not measured; it shares A with dp 1. dp 3 belongs to task 2.
INSERT INTO DP_ABMN (ID, TaskID, DPKEY, APosX, APosY, APosZ, BPosX, BPosY, BPosZ, MPosX, MPosY,
  MPosZ, NPosX, NPosY, NPosZ, FocusX, FocusY, FocusZ, Ready, Mode, ModeValue)
  VALUES (1, 1, 'k1', 0, 0, 0, 3, 0, 0, 1, 0, 0, 2, 0, 0, 1.5, 0, 0.5, 1, 1007, 12.5);
INSERT INTO DP_ABMN (ID, TaskID, DPKEY, APosX, APosY, APosZ, BPosX, BPosY, BPosZ, MPosX, MPosY,
  MPosZ, NPosX, NPosY, NPosZ, FocusX, FocusY, FocusZ, Ready, Mode, ModeValue)
  VALUES (2, 1, 'k2', 0, 0, 0, 'R', 0, 0, 1, 0, 0, 5, 0, 0, 1, 0, 0.25, 0, 1003, 1);
INSERT INTO DP_ABMN (ID, TaskID, DPKEY, APosX, APosY, APosZ, BPosX, BPosY, BPosZ, MPosX, MPosY,
  MPosZ, NPosX, NPosY, NPosZ, FocusX, FocusY, FocusZ, Ready, Mode, ModeValue)
  VALUES (3, 2, 'k3', 0, 0, 0, 3, 0, 0, 1, 0, 0, 2, 0, 0, 1.5, 0, 0.5, 1, 0, NULL);

-- A test at grid 0 lands on the shared A electrode; grid 9 is an electrode of its own.
INSERT INTO ElectrodeTestData (ID, TaskID, StationID, SwitchNumber, SwitchAddress, PosX, PosY,
  PosZ, ResistanceValue, CurrentValue, TestStatus, UserSetting, TxStatus)
  VALUES (1, 1, 7, 1, 33, 0, 0, 0, 1500.0, 0.002, 1, 0, 0);
INSERT INTO ElectrodeTestData (ID, TaskID, StationID, SwitchNumber, SwitchAddress, PosX, PosY,
  PosZ, ResistanceValue, CurrentValue, TestStatus, UserSetting, TxStatus)
  VALUES (2, 1, 7, 1, 34, 9, 0, 0, 900.0, 0.003, 1, 0, 0);

INSERT INTO Sessions (ID, TaskID) VALUES (1, 1);
INSERT INTO Sessions (ID, TaskID) VALUES (2, 2);
-- Measure 1 at position 1; measure 2 names a position that is not of type 6; measure 3 is
-- task 2's. Measure 4 exists only through its values.
INSERT INTO Measures (ID, SessionID, PositionId) VALUES (1, 1, 1);
INSERT INTO Measures (ID, SessionID, PositionId) VALUES (2, 1, 2);
INSERT INTO Measures (ID, SessionID, PositionId) VALUES (3, 2, 3);
INSERT INTO Positions (Id, TaskId, PositionType, PosX, PosY, PosZ) VALUES (1, 1, 6, 0, 0, -4.5);
INSERT INTO Positions (Id, TaskId, PositionType, PosX, PosY, PosZ) VALUES (2, 1, 8, 0, 0, -9);
INSERT INTO Positions (Id, TaskId, PositionType, PosX, PosY, PosZ) VALUES (3, 2, 6, 0, 0, -1);

INSERT INTO DP_MEASURE (DPID, MeasureID, Ready) VALUES (1, 1, 1);
INSERT INTO DP_MEASURE (DPID, MeasureID, Ready) VALUES (2, 1, 0);
INSERT INTO DP_MEASURE (DPID, MeasureID, Ready) VALUES (1, 4, 1);
INSERT INTO DP_MEASURE (DPID, MeasureID, Ready) VALUES (3, 1, 1);

-- Values 1-20: apparent resistivities -10 ... -200 of dp 1, channels 1-12 in turn.
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20)
INSERT INTO DPV (ID, TaskID, MeasureID, DPID, Channel, SeqNum, DatatypeID, DataValue, DataSDev,
  Status)
  SELECT i, 1, 1, 1, ((i - 1) % 12) + 1, 0, 2, -10.0 * i, 0.5, 0 FROM n;
-- 21 a temperature of dp 2 (kept); 22 a voltage of dp 2 (a temperature point drops it);
-- 23 a value of task 2's data point; 24 channel 13 (not a measuring channel);
-- 25 the first IP window of dp 1 in measure 4.
INSERT INTO DPV (ID, TaskID, MeasureID, DPID, Channel, SeqNum, DatatypeID, DataValue, DataSDev,
  Status) VALUES (21, 1, 1, 2, 1, 0, 13, 12.5, 0, 3);
INSERT INTO DPV (ID, TaskID, MeasureID, DPID, Channel, SeqNum, DatatypeID, DataValue, DataSDev,
  Status) VALUES (22, 1, 1, 2, 1, 0, 1, 0.25, 0, 0);
INSERT INTO DPV (ID, TaskID, MeasureID, DPID, Channel, SeqNum, DatatypeID, DataValue, DataSDev,
  Status) VALUES (23, 1, 1, 3, 1, 0, 2, 99, 0, 0);
INSERT INTO DPV (ID, TaskID, MeasureID, DPID, Channel, SeqNum, DatatypeID, DataValue, DataSDev,
  Status) VALUES (24, 1, 4, 1, 13, 0, 2, 999, 0, 0);
INSERT INTO DPV (ID, TaskID, MeasureID, DPID, Channel, SeqNum, DatatypeID, DataValue, DataSDev,
  Status) VALUES (25, 1, 4, 1, 2, 1, 3, 7, 0, 0);
