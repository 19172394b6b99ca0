-- Project for the export tests, in the current schema (version 4). Times are UTC.
-- Task 1 "Linje Å-1": resistance with SP, voltage differences and apparent resistivity; a
--   remote B; two sessions; a roll-along position, a measure whose position row is missing and
--   a measure without transmitter rows; a group with apparent resistivity only; a data point
--   not ready; electrode tests with a remote electrode; a log with a multi-line text.
-- Task 2 "IP line": IP with the default windows. Task 3 "IP one window": IP with a one-element
-- window list. Task 4 "SP only". Task 5 "Code 14": ArrayCode 14. Task 6 "Empty": no values.
-- Task 7 "Borehole BH-1": a borehole log (ArrayCode 1001, base z 1, spacing z 0.5) of every
--   curve with IP windows: two measures at one depth, depths 0.005 m and 0.01 m apart, a
--   temperature-only depth whose position row is missing, ignored modes and pairs, a repeated
--   row of one measure, a window beyond the list, a pair not ready and a good GPS fix.
-- Task 8 "VES Å": a Schlumberger sounding made at 13:30:00 with A = B, a pole-pole point with
--   B and N remote, a point with A and B remote and no apparent resistivity, an apparent
--   resistivity of 0, IP windows and one data point measured twice.
-- Task 9 "Borehole empty": a borehole log whose only value is not ready.
-- Value rows are inserted out of their group order on purpose. A note holds a tab and a log
-- text a CR LF line break and a tab.

CREATE TABLE ProjectSchemaVersion (Version INTEGER, Comment TEXT);
INSERT INTO ProjectSchemaVersion (Version, Comment) VALUES (3, 'Dataset');
INSERT INTO ProjectSchemaVersion (Version, Comment) VALUES (4, 'Towed');

CREATE TABLE Tasks (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT, Active INTEGER DEFAULT 0,
  PosX REAL, PosY REAL, PosZ REAL, SpacingX REAL DEFAULT 1.0, SpacingY REAL DEFAULT 1.0,
  SpacingZ REAL DEFAULT 1.0, ArrayCode INTEGER DEFAULT -1,
  Time timestamp DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE TaskSettings ( key1 INTEGER NOT NULL, key2 INTEGER NOT NULL, Setting TEXT NOT NULL,
  Value TEXT, Auto INTEGER DEFAULT 0,
  CONSTRAINT TaskSettings_primary_key PRIMARY KEY (key1,key2,Setting) );
CREATE TABLE AcqSettings ( key1 INTEGER NOT NULL, key2 INTEGER NOT NULL, Setting TEXT NOT NULL,
  Value TEXT, Auto INTEGER DEFAULT 0,
  CONSTRAINT AcqSettings_primary_key PRIMARY KEY (key1,key2,Setting) );
CREATE TABLE Stations (ID INTEGER PRIMARY KEY AUTOINCREMENT, TaskID INTEGER,
  SpreadPositionID INTEGER, PosX REAL DEFAULT 0, PosY REAL DEFAULT 0, PosZ REAL DEFAULT 0,
  Time TIMESTAMP DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE Sessions (ID INTEGER PRIMARY KEY AUTOINCREMENT,
  Time timestamp DEFAULT CURRENT_TIMESTAMP, TaskID INTEGER, InstrumentSerial TEXT,
  InstrumentSoftware TEXT, TransmitterSerial TEXT, TransmitterSoftware TEXT);
CREATE TABLE Measures (ID INTEGER PRIMARY KEY AUTOINCREMENT, StationID INTEGER,
  PosLatitude REAL, PosLongitude REAL, PosQuality INTEGER,
  Time timestamp DEFAULT CURRENT_TIMESTAMP, IntPowerVolt REAL DEFAULT 0,
  ExtPowerVolt REAL DEFAULT 0, Temp REAL DEFAULT 0, Light REAL DEFAULT 0,
  SessionID INTEGER default -1, PositionId INTEGER default NULL);
CREATE TABLE DP_ABMN (ID INTEGER PRIMARY KEY AUTOINCREMENT, TaskID INTEGER, DPKEY TEXT,
  APosX REAL DEFAULT 0, APosY REAL DEFAULT 0, APosZ REAL DEFAULT 0,
  BPosX REAL DEFAULT 0, BPosY REAL DEFAULT 0, BPosZ REAL DEFAULT 0,
  MPosX REAL DEFAULT 0, MPosY REAL DEFAULT 0, MPosZ REAL DEFAULT 0,
  NPosX REAL DEFAULT 0, NPosY REAL DEFAULT 0, NPosZ REAL DEFAULT 0,
  FocusX REAL, FocusY REAL, FocusZ REAL, Ready INTEGER DEFAULT 0,
  Note TEXT DEFAULT NULL, Mode integer default 0, ModeValue real default NULL,
  CONSTRAINT DATAPOINT_UNIQUE_ UNIQUE (TaskID, DPKEY));
CREATE INDEX DP_ABMN_TASKFOCUS ON DP_ABMN (TaskID, FocusX, FocusY);
CREATE TABLE DP_MEASURE (ID INTEGER PRIMARY KEY AUTOINCREMENT, DPID INTEGER,
  MeasureID INTEGER, Ready INTEGER DEFAULT 0,
  CONSTRAINT DP_MEASURE_UNIQUE_ UNIQUE (DPID, MeasureID));
CREATE INDEX DPV_MEASURE_DPID ON DP_MEASURE (DPID);
CREATE INDEX DPV_MEASURE_MEASUREID ON DP_MEASURE (MeasureID);
CREATE TABLE DPV (ID INTEGER PRIMARY KEY AUTOINCREMENT, TaskID INTEGER, MeasureID INTEGER,
  DPID INTEGER, Channel INTEGER, SeqNum INTEGER, DatatypeID INTEGER, DataValue REAL,
  DataSDev REAL, ADValue INTEGER, ADRange INTEGER, Status INTEGER DEFAULT 0, N INTEGER,
  MCycles INTEGER DEFAULT 1, DataSDevType INTEGER DEFAULT 0);
CREATE INDEX DPV_DPID ON DPV (DPID);
CREATE TABLE EventSources (ID INTEGER PRIMARY KEY, Name TEXT);
CREATE TABLE Log (ID INTEGER PRIMARY KEY AUTOINCREMENT, Time timestamp DEFAULT CURRENT_TIMESTAMP,
  PosLatitude REAL, PosLongitude REAL, PosQuality INTEGER, IntPowerVolt REAL,
  ExtPowerVolt REAL, Temp REAL, Light REAL, SourceTypeID INTEGER, SourceID TEXT,
  TaskID INTEGER, MeasureID INTEGER, WhatEnglish TEXT, What TEXT, Data BLOB,
  EventClass int default 0, EventClassId TEXT default '');
CREATE TABLE ElectrodeTestData (ID INTEGER PRIMARY KEY AUTOINCREMENT, TaskID INTEGER,
  StationID INTEGER, SwitchNumber INTEGER, SwitchAddress INTEGER, PosX REAL DEFAULT 0,
  PosY REAL DEFAULT 0, PosZ REAL DEFAULT 0, ResistanceValue REAL, CurrentValue Real,
  TestStatus INTEGER, UserSetting INTEGER, TxStatus INTEGER,
  Time TIMESTAMP DEFAULT CURRENT_TIMESTAMP, PositionId integer default NULL);
CREATE TABLE Positions (Id integer PRIMARY KEY AUTOINCREMENT, TaskId integer DEFAULT -1,
  PositionType integer, PosX REAL DEFAULT 0, PosY REAL DEFAULT 0, PosZ REAL DEFAULT 0,
  IsRemote integer default 0, MeasureID integer DEFAULT -1, MeasurePhase integer DEFAULT 0,
  MeasureTime REAL DEFAULT 0);

INSERT INTO EventSources (ID, Name) VALUES (1, 'Instrument');
INSERT INTO EventSources (ID, Name) VALUES (4, 'User');
INSERT INTO EventSources (ID, Name) VALUES (9, 'Receiver');

-- Tasks and their settings.
INSERT INTO Tasks (ID, Name, Active, PosX, PosY, PosZ, SpacingX, SpacingY, SpacingZ, ArrayCode, Time)
  VALUES (1, 'Linje Å-1', 1, 100, 50, 0, 2, 1, 1, 6, '2024-05-01 12:00:00');
INSERT INTO Tasks (ID, Name, Active, PosX, PosY, PosZ, SpacingX, SpacingY, SpacingZ, ArrayCode, Time)
  VALUES (2, 'IP line', 0, 0, 0, 0, 5, 5, 1, 11, '2024-05-01 12:10:00');
INSERT INTO Tasks (ID, Name, Active, PosX, PosY, PosZ, SpacingX, SpacingY, SpacingZ, ArrayCode, Time)
  VALUES (3, 'IP one window', 0, 0, 0, 0, 1, 1, 1, 11, '2024-05-01 12:20:00');
INSERT INTO Tasks (ID, Name, Active, PosX, PosY, PosZ, SpacingX, SpacingY, SpacingZ, ArrayCode, Time)
  VALUES (4, 'SP only', 0, 0, 0, 0, 1, 1, 1, 11, '2024-05-01 12:30:00');
INSERT INTO Tasks (ID, Name, Active, PosX, PosY, PosZ, SpacingX, SpacingY, SpacingZ, ArrayCode, Time)
  VALUES (5, 'Code 14', 0, 0, 0, 0, 1, 1, 1, 14, '2024-05-01 12:40:00');
INSERT INTO Tasks (ID, Name, Active, PosX, PosY, PosZ, SpacingX, SpacingY, SpacingZ, ArrayCode, Time)
  VALUES (6, 'Empty', 0, 0, 0, 0, 1, 1, 1, 11, '2024-05-01 12:50:00');
INSERT INTO Tasks (ID, Name, Active, PosX, PosY, PosZ, SpacingX, SpacingY, SpacingZ, ArrayCode, Time)
  VALUES (7, 'Borehole BH-1', 0, 0, 0, 1, 1, 1, 0.5, 1001, '2024-05-07 09:15:00');
INSERT INTO Tasks (ID, Name, Active, PosX, PosY, PosZ, SpacingX, SpacingY, SpacingZ, ArrayCode, Time)
  VALUES (8, 'VES Å', 0, 0, 0, 0, 2, 1, 1, 7, '2024-05-07 13:30:00');
INSERT INTO Tasks (ID, Name, Active, PosX, PosY, PosZ, SpacingX, SpacingY, SpacingZ, ArrayCode, Time)
  VALUES (9, 'Borehole empty', 0, 0, 0, 0, 1, 1, 1, 1001, '2024-05-07 16:00:00');

INSERT INTO TaskSettings (key1, key2, Setting, Value) VALUES
  (1, -1, 'ElectrodeSpacing', '2;1;1'), (1, -1, 'BaseReference', '100;50;0'),
  (1, -1, 'SpreadFile', 'Linje_64x2.xml'), (1, -1, 'ProtocolFile', 'PoleDipole_Å.xml'),
  (2, -1, 'ElectrodeSpacing', '5;5;1'), (2, -1, 'BaseReference', '0;0;0'),
  (2, -1, 'SpreadFile', 'Line.xml'), (2, -1, 'ProtocolFile', 'Gradient.xml'),
  (3, -1, 'ElectrodeSpacing', '1;1;1'), (3, -1, 'BaseReference', '0;0;0'),
  (3, -1, 'SpreadFile', 'Line.xml'), (3, -1, 'ProtocolFile', 'Gradient.xml'),
  (4, -1, 'ElectrodeSpacing', '1;1;1'), (4, -1, 'BaseReference', '0;0;0'),
  (4, -1, 'SpreadFile', 'Line.xml'), (4, -1, 'ProtocolFile', 'SP.xml'),
  (5, -1, 'ElectrodeSpacing', '1;1;1'), (5, -1, 'BaseReference', '0;0;0'),
  (5, -1, 'SpreadFile', 'Line.xml'), (5, -1, 'ProtocolFile', 'Multiple gradient.xml'),
  (6, -1, 'ElectrodeSpacing', '1;1;1'), (6, -1, 'BaseReference', '0;0;0'),
  (6, -1, 'SpreadFile', 'Line.xml'), (6, -1, 'ProtocolFile', 'Gradient.xml'),
  (7, -1, 'ElectrodeSpacing', '1;1;0.5'), (7, -1, 'BaseReference', '0;0;1'),
  (7, -1, 'SpreadFile', 'Borehole.xml'), (7, -1, 'ProtocolFile', 'Borehole log.xml'),
  (8, -1, 'ElectrodeSpacing', '2;1;1'), (8, -1, 'BaseReference', '0;0;0'),
  (8, -1, 'SpreadFile', 'Line.xml'), (8, -1, 'ProtocolFile', 'Schlumberger.xml'),
  (9, -1, 'ElectrodeSpacing', '1;1;1'), (9, -1, 'BaseReference', '0;0;0'),
  (9, -1, 'SpreadFile', 'Borehole.xml'), (9, -1, 'ProtocolFile', 'Borehole log.xml');

INSERT INTO Stations (ID, TaskID, SpreadPositionID, PosX, PosY, PosZ, Time) VALUES
  (1, 1, 0, 10, 0, 0, '2024-05-02 07:55:00'),
  (2, 3, 0, 0, 0, 0, '2024-05-04 07:55:00'),
  (3, 4, 0, 0, 0, 0, '2024-05-05 07:55:00'),
  (4, 5, 0, 0, 0, 0, '2024-05-06 07:55:00');

INSERT INTO Sessions (ID, Time, TaskID, InstrumentSerial, InstrumentSoftware) VALUES
  (1, '2024-05-02 08:00:00', 1, 'QV-000123', '1.15.4(2662)'),
  (2, '2024-05-03 09:30:00', 1, 'QV-000123', '1.15.4(2662)'),
  (3, '2024-05-03 11:00:00', 2, 'QV-000123', '1.15.4(2662)'),
  (4, '2024-05-04 08:00:00', 3, 'QV-000123', '1.15.4(2662)'),
  (5, '2024-05-05 08:00:00', 4, 'QV-000123', '1.15.4(2662)'),
  (6, '2024-05-06 08:00:00', 5, 'QV-000123', '1.15.4(2662)'),
  (7, '2024-05-07 09:16:00', 7, 'QV-000123', '1.15.4(2662)'),
  (8, '2024-05-07 13:31:00', 8, 'QV-000123', '1.15.4(2662)');

-- The complete settings group of session 1 as a measurement stores it; the other sessions
-- are copies with their own mode and windows.
INSERT INTO AcqSettings (key1, key2, Setting, Value, Auto) VALUES
  (1, 1, 'SampleRateHz', '1000.000000', 0), (1, 1, 'BaseFreqHz', '50.000000', 0),
  (1, 1, 'SP_TimeSec', '1.000000', 0), (1, 1, 'Acq_DelaySec', '0.300000', 0),
  (1, 1, 'Acq_TimeSec', '0.500000', 0), (1, 1, 'IPSP_TimeSec', '0.500000', 0),
  (1, 1, 'IP_OffTimeSec', '0.500000', 0), (1, 1, 'IP_MinOffTimeSec', '0.500000', 0),
  (1, 1, 'AGC_TimeSec', '0.060000', 0), (1, 1, 'SNR_TimeSec', '0.020000', 0),
  (1, 1, 'ErrorLimit', '0.010000', 0), (1, 1, 'IP_WindowSecList', '0.01 0.02 0.02', 0),
  (1, 1, 'MeasureMode', '2', 0), (1, 1, 'Measure_SNR', '0', 0), (1, 1, 'DoInitialAGC', '0', 0),
  (1, 1, 'AutoStack', '1', 0), (1, 1, 'StackLimitsLow', '1', 0),
  (1, 1, 'StackLimitsHigh', '1', 0), (1, 1, 'StackNorm', '0', 0),
  (1, 1, 'CurrentLimitLowAmpere', '0.001000', 0), (1, 1, 'CurrentLimitHighAmpere', '0.200000', 0),
  (1, 1, 'VoltageLimitLowVolt', '0.000000', 0), (1, 1, 'VoltageLimitHighVolt', '600.000000', 0),
  (1, 1, 'PowerLimitLowWatt', '0.000000', 0), (1, 1, 'PowerLimitHighWatt', '250.000000', 0),
  (1, 1, 'PowerLossLimitHighWatt', '25.000000', 0), (1, 1, 'MarginLimitHigh', '1.200000', 0),
  (1, 1, 'ElectrodeResistanceBadLimitLowOhm', '20000.000000', 0),
  (1, 1, 'ElectrodeResistanceBadLimitHighOhm', '300000.000000', 0),
  (1, 1, 'ElectrodeTestCurrentAmpere', '0.020000', 0), (1, 1, 'ElectrodeTest', '1', 0),
  (1, 1, 'Fullwaveform', '0', 0), (1, 1, 'LogTemperature', '2', 0),
  (1, 1, 'LogSelfPotential', '2', 0), (1, 1, 'LogShortNormal', '1', 0),
  (1, 1, 'LogLongNormal', '1', 0), (1, 1, 'LogLateral18foot', '1', 0),
  (1, 1, 'LogFluidResistivity', '1', 0), (1, 1, 'BoreholeStepUp', '1', 0),
  (1, 1, 'BoreholeStepDown', '1', 0);
INSERT INTO AcqSettings SELECT 1, 2, Setting, Value, Auto FROM AcqSettings WHERE key1 = 1 AND key2 = 1;
INSERT INTO AcqSettings SELECT 2, 3, Setting, Value, Auto FROM AcqSettings WHERE key1 = 1 AND key2 = 1;
INSERT INTO AcqSettings SELECT 3, 4, Setting, Value, Auto FROM AcqSettings WHERE key1 = 1 AND key2 = 1;
INSERT INTO AcqSettings SELECT 4, 5, Setting, Value, Auto FROM AcqSettings WHERE key1 = 1 AND key2 = 1;
INSERT INTO AcqSettings SELECT 5, 6, Setting, Value, Auto FROM AcqSettings WHERE key1 = 1 AND key2 = 1;
INSERT INTO AcqSettings SELECT 7, 7, Setting, Value, Auto FROM AcqSettings WHERE key1 = 1 AND key2 = 1;
INSERT INTO AcqSettings SELECT 8, 8, Setting, Value, Auto FROM AcqSettings WHERE key1 = 1 AND key2 = 1;
UPDATE AcqSettings SET Value = '3.000000' WHERE key1 = 1 AND key2 = 2 AND Setting = 'SP_TimeSec';
UPDATE AcqSettings SET Value = '1' WHERE key1 IN (2, 3) AND Setting = 'MeasureMode';
UPDATE AcqSettings SET Value = '0.01' WHERE key1 = 3 AND Setting = 'IP_WindowSecList';
UPDATE AcqSettings SET Value = '3' WHERE key1 = 4 AND Setting = 'MeasureMode';

-- Positions of type 6: the start and a roll-along 10 m further.
INSERT INTO Positions (Id, TaskId, PositionType, PosX, PosY, PosZ, IsRemote) VALUES
  (1, 1, 6, 0, 0, 0, 0), (2, 1, 6, 10, 0, 0, 0), (3, 2, 6, 0, 0, 0, 0);
-- The borehole's depths below its base reference.
INSERT INTO Positions (Id, TaskId, PositionType, PosX, PosY, PosZ, IsRemote) VALUES
  (4, 7, 6, 0, 0, 11.0, 0), (5, 7, 6, 0, 0, 10.995, 0), (6, 7, 6, 0, 0, 10.5, 0),
  (7, 7, 6, 0, 0, 10.49, 0);

-- Measures: 1 and 2 with transmitter rows, 3 without and with a position id that has no row.
INSERT INTO Measures (ID, StationID, PosLatitude, PosLongitude, PosQuality, Time, IntPowerVolt,
  ExtPowerVolt, Temp, Light, SessionID, PositionId) VALUES
  (1, 1, 59.3293, 18.0686, 1, '2024-05-02 08:05:00', 12.31, 13.08, 21.5, 0, 1, 1),
  (2, 1, 59.3294, 18.0701, 2, '2024-05-03 09:35:10', 12.2, 0, 19.25, 0, 2, 2),
  (3, 1, 0, 0, 0, '2024-05-03 09:40:00', 12.1, 0, 19.0, 0, 2, 99),
  (4, 0, 0, 0, 0, '2024-05-03 11:05:00', 12.0, 0, 18.0, 0, 3, 3),
  (5, 2, 0, 0, 0, '2024-05-04 08:05:00', 12.0, 0, 18.0, 0, 4, NULL),
  (6, 3, 0, 0, 0, '2024-05-05 08:05:00', 12.0, 0, 18.0, 0, 5, NULL),
  (7, 4, 0, 0, 0, '2024-05-06 08:05:00', 12.0, 0, 18.0, 0, 6, NULL),
  (8, 0, 0, 0, 0, '2024-05-07 09:16:10', 12.0, 0, 18.0, 0, 7, 4),
  (9, 0, 0, 0, 0, '2024-05-07 09:16:40', 12.0, 0, 18.0, 0, 7, 4),
  (10, 0, 0, 0, 0, '2024-05-07 09:17:10', 12.0, 0, 18.0, 0, 7, 5),
  (11, 0, 0, 0, 0, '2024-05-07 09:18:10', 12.0, 0, 18.0, 0, 7, 6),
  (12, 0, 0, 0, 0, '2024-05-07 09:19:10', 12.0, 0, 18.0, 0, 7, 7),
  (13, 0, 0, 0, 0, '2024-05-07 09:20:10', 12.0, 0, 18.0, 0, 7, 98),
  (14, 0, 0, 0, 0, '2024-05-07 16:01:00', 12.0, 0, 18.0, 0, -1, NULL),
  (15, 0, 0, 0, 0, '2024-05-07 13:32:00', 12.0, 0, 18.0, 0, 8, NULL),
  (16, 0, 0, 0, 0, '2024-05-07 13:40:00', 12.0, 0, 18.0, 0, 8, NULL);

-- Data points in grid coordinates; B of 1 and 2 is remote. 5 was never measured well.
INSERT INTO DP_ABMN (ID, TaskID, DPKEY, APosX, APosY, APosZ, BPosX, BPosY, BPosZ, MPosX, MPosY,
  MPosZ, NPosX, NPosY, NPosZ, FocusX, FocusY, FocusZ, Ready, Note) VALUES
  (1, 1, 'k1', 0, 0, 0, 'R', 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, -1.5, 1, 'wet' || char(9) || 'ground'),
  (2, 1, 'k2', 0, 0, 0, 'R', 0, 0, 2, 0, 0, 3, 0, 0, 5, 0, -2.5, 1, NULL),
  (3, 1, 'k3', 1, 1, 5, 2, 1, 5, 3, 1, 5, 4, 1, 5, 5, 1, -0.75, 1, ''),
  (4, 1, 'k4', 0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 3, 0, -0.6, 1, 'stone'),
  (5, 1, 'k5', 5, 0, 0, 6, 0, 0, 7, 0, 0, 8, 0, 0, 13, 0, -0.6, 0, NULL),
  (6, 2, 'k6', 0, 0, 0, 9, 0, 0, 4, 0, 0, 5, 0, 0, 22.5, 0, -4.1, 1, NULL),
  (7, 2, 'k7', 0, 0, 0, 9, 0, 0, 5, 0, 0, 6, 0, 0, 27.5, 0, -4.3, 1, NULL),
  (8, 3, 'k8', 0, 0, 0, 3, 0, 0, 1, 0, 0, 2, 0, 0, 1.5, 0, -0.5, 1, NULL),
  (9, 4, 'k9', 0, 0, 0, 0, 0, 0, 1, 0, 0, 2, 0, 0, 1.5, 0, 0, 1, NULL),
  (10, 4, 'k10', 0, 0, 0, 0, 0, 0, 2, 0, 0, 3, 0, 0, 2.5, 0, 0, 1, NULL),
  (11, 5, 'k11', 0, 0, 0, 3, 0, 0, 1, 0, 0, 2, 0, 0, 1.5, 0, -0.5, 1, NULL),
  (20, 8, 'v1', 0, 0, 0, 0, 0, 0, 1, 0, 0, 2, 0, 0, 1.5, 0, -0.5, 1, NULL),
  (21, 8, 'v2', 0, 0, 0, 3, 0, 0, 1, 0, 0, 2, 0, 0, 1.5, 0, -0.5, 1, NULL),
  (22, 8, 'v3', 0, 0, 0, 'R', 0, 0, 2, 0, 0, 'R', 0, 0, 1, 0, -0.5, 1, NULL),
  (23, 8, 'v4', 'R', 0, 0, 'R', 0, 0, 1, 0, 0, 3, 0, 0, 2, 0, -0.5, 1, NULL);
-- The borehole's data points: one per probe mode (1000 + mode id).
INSERT INTO DP_ABMN (ID, TaskID, DPKEY, Ready, Mode) VALUES
  (12, 7, 'b1003', 1, 1003), (13, 7, 'b1004', 1, 1004), (14, 7, 'b1005', 1, 1005),
  (15, 7, 'b1007', 1, 1007), (16, 7, 'b1008', 1, 1008), (17, 7, 'b1009', 1, 1009),
  (18, 7, 'b1010', 1, 1010), (19, 9, 'b1003', 0, 1003);

INSERT INTO DP_MEASURE (DPID, MeasureID, Ready) VALUES
  (1, 1, 1), (2, 1, 1), (3, 2, 1), (4, 2, 1), (5, 2, 0), (1, 3, 1),
  (6, 4, 1), (7, 4, 1), (8, 5, 1), (9, 6, 1), (10, 6, 1), (11, 7, 1),
  (12, 8, 1), (13, 8, 1), (14, 8, 1), (15, 8, 1), (16, 8, 1), (17, 8, 1), (15, 9, 1),
  (18, 10, 1), (12, 11, 1), (13, 11, 1), (15, 11, 1), (12, 12, 1), (15, 12, 1), (16, 12, 0),
  (12, 13, 1), (19, 14, 0),
  (20, 15, 1), (21, 15, 1), (22, 15, 1), (23, 15, 1), (21, 16, 1);

INSERT INTO DPV (TaskID, MeasureID, DPID, Channel, SeqNum, DatatypeID, DataValue, DataSDev,
  ADValue, ADRange, Status, N, MCycles) VALUES
  -- Task 1, measure 1: channel 1 on data point 1, channel 2 on data point 2, monitors.
  (1, 1, 1, 1, 0, 5, 12.5, 0.1, 0, 0, 0, 4, 2),
  (1, 1, 2, 2, 0, 5, 0.0005, 0.00001, 0, 0, 0, 4, 2),
  (1, 1, 1, 1, 0, 2, 157.08, 1.2, 0, 0, 0, 4, 2),
  (1, 1, 2, 2, 0, 2, 3.1, 0.5, 0, 0, 0, 4, 2),
  (1, 1, 1, 13, 0, 7, 95.5, 0, 0, 0, 0, 4, 2),
  (1, 1, 1, 14, 0, 6, 0.0125, 0, 0, 0, 0, 4, 2),
  (1, 1, 1, 1, 0, 1, 0.012, 0.001, 0, 0, 0, 4, 2),
  (1, 1, 1, 1, 0, 7, 0.15625, 0.001, 0, 0, 0, 4, 3),
  -- Task 1, measure 2: a negative resistance; a group with apparent resistivity only; the
  -- output voltage stored twice (the later one counts); a data point not ready.
  (1, 2, 3, 1, 0, 5, -2.0, 0.02, 0, 0, 0, 4, 1),
  (1, 2, 4, 2, 0, 2, 80.0, 0.8, 0, 0, 0, 4, 1),
  (1, 2, 3, 13, 0, 7, 120.25, 0, 0, 0, 0, 4, 1),
  (1, 2, 3, 14, 0, 6, 0.0205, 0, 0, 0, 0, 4, 1),
  (1, 2, 3, 13, 0, 7, 121.0, 0, 0, 0, 0, 4, 1),
  (1, 2, 3, 1, 0, 2, -25.1, 0.3, 0, 0, 0, 4, 1),
  (1, 2, 5, 3, 0, 5, 5.0, 0.05, 0, 0, 0, 4, 1),
  -- Task 1, measure 3: no transmitter rows.
  (1, 3, 1, 1, 0, 5, 13.0, 0.13, 0, 0, 0, 4, 1),
  (1, 3, 1, 1, 0, 2, 160.0, 1.6, 0, 0, 0, 4, 1),
  -- Task 2, measure 4: IP windows 0 (delay) to 3; window 3 is beyond the list.
  (2, 4, 6, 1, 0, 5, 20.0, 0.2, 0, 0, 0, 4, 1),
  (2, 4, 6, 1, 0, 2, 301.59, 3.0, 0, 0, 0, 4, 1),
  (2, 4, 6, 1, 0, 3, 0.001, 0.0001, 0, 0, 0, 4, 1),
  (2, 4, 6, 1, 1, 3, 0.0125, 0.0002, 0, 0, 0, 4, 1),
  (2, 4, 6, 1, 2, 3, 0.0087, 0.0002, 0, 0, 0, 4, 1),
  (2, 4, 6, 1, 3, 3, 0.005, 0.0002, 0, 0, 0, 4, 1),
  (2, 4, 7, 2, 0, 5, 10.0, 0.1, 0, 0, 0, 4, 1),
  (2, 4, 7, 2, 1, 3, 0.02, 0.0002, 0, 0, 0, 4, 1),
  (2, 4, 6, 13, 0, 7, 48.0, 0, 0, 0, 0, 4, 1),
  (2, 4, 6, 14, 0, 6, 0.1, 0, 0, 0, 0, 4, 1),
  -- The transmitter's own report on channel 0: current, load resistance, its output voltage
  -- under type 1 and its temperature. No kind of the task.
  (2, 4, 6, 0, 0, 6, 0.1, 0, 0, 0, 0, 1, 1),
  (2, 4, 6, 0, 0, 5, 480.0, 0, 0, 0, 0, 1, 1),
  (2, 4, 6, 0, 0, 1, 48.0, 0, 0, 0, 0, 1, 1),
  (2, 4, 6, 0, 0, 13, 35.5, 0, 0, 0, 0, 1, 1),
  -- Task 3, measure 5.
  (3, 5, 8, 1, 0, 5, 7.5, 0.01, 0, 0, 0, 4, 1),
  (3, 5, 8, 1, 0, 3, 0.002, 0.0001, 0, 0, 0, 4, 1),
  (3, 5, 8, 1, 1, 3, 0.01, 0.0001, 0, 0, 0, 4, 1),
  -- Task 4, measure 6: SP only, no transmitter.
  (4, 6, 9, 1, 0, 1, 0.0345, 0.0001, 0, 0, 0, 4, 1),
  (4, 6, 10, 2, 0, 1, -0.002, 0.0001, 0, 0, 0, 4, 1),
  -- Task 5, measure 7.
  (5, 7, 11, 1, 0, 5, 42.0, 0.21, 0, 0, 0, 4, 1),
  (5, 7, 11, 1, 0, 2, 791.68, 4.0, 0, 0, 0, 4, 1),
  (5, 7, 11, 14, 0, 6, 0.05, 0, 0, 0, 0, 4, 1),
  -- Task 7, measure 8 at depth 12: every curve. The second SP row of the measure and the
  -- temperature point's SP row and the depolarising mode show nowhere; the delay window and
  -- window 3 (beyond the list) count nowhere.
  (7, 8, 12, 1, 0, 13, 8.5, 0.01, 0, 0, 0, 4, 1),
  (7, 8, 13, 1, 0, 1, -0.0123, 0.0001, 0, 0, 0, 4, 1),
  (7, 8, 13, 1, 0, 1, -0.5, 0.0001, 0, 0, 0, 4, 1),
  (7, 8, 12, 1, 0, 1, 0.77, 0.0001, 0, 0, 0, 4, 1),
  (7, 8, 14, 1, 0, 2, 999.0, 1, 0, 0, 0, 4, 1),
  (7, 8, 15, 1, 0, 2, 45.6, 0.4, 0, 0, 0, 4, 1),
  (7, 8, 15, 1, 2, 3, 0.008, 0.0001, 0, 0, 0, 4, 1),
  (7, 8, 15, 1, 0, 3, 0.5, 0.0001, 0, 0, 0, 4, 1),
  (7, 8, 15, 1, 1, 3, 0.010, 0.0001, 0, 0, 0, 4, 1),
  (7, 8, 16, 1, 0, 2, 60.2, 0.6, 0, 0, 0, 4, 1),
  (7, 8, 16, 1, 1, 3, 0.005, 0.0001, 0, 0, 0, 4, 1),
  (7, 8, 16, 1, 2, 3, 0.004, 0.0001, 0, 0, 0, 4, 1),
  (7, 8, 16, 1, 3, 3, 0.003, 0.0001, 0, 0, 0, 4, 1),
  (7, 8, 17, 1, 0, 2, 70.1, 0.7, 0, 0, 0, 4, 1),
  (7, 8, 17, 1, 1, 3, 0.002, 0.0001, 0, 0, 0, 4, 1),
  -- Measure 9, same depth: the short normal again (the larger measure id wins).
  (7, 9, 15, 1, 0, 2, 46.0, 0.4, 0, 0, 0, 4, 1),
  -- Measure 10, 0.005 m higher: fluid resistivity, on the same line.
  (7, 10, 18, 1, 0, 2, 12.3, 0.1, 0, 0, 0, 4, 1),
  -- Measures 11 and 12, 0.01 m apart: two lines. Measure 12's long normal is not ready.
  (7, 11, 12, 1, 0, 13, 8.4, 0.01, 0, 0, 0, 4, 1),
  (7, 11, 13, 1, 0, 1, -0.011, 0.0001, 0, 0, 0, 4, 1),
  (7, 11, 15, 1, 0, 2, 50.0, 0.5, 0, 0, 0, 4, 1),
  (7, 12, 12, 1, 0, 13, 8.3, 0.01, 0, 0, 0, 4, 1),
  (7, 12, 15, 1, 0, 2, 51.0, 0.5, 0, 0, 0, 4, 1),
  (7, 12, 16, 1, 0, 2, 1.0, 0.5, 0, 0, 0, 4, 1),
  -- Measure 13: temperature only, at a position without a row.
  (7, 13, 12, 1, 0, 13, 8.2, 0.01, 0, 0, 0, 4, 1),
  -- Task 9, measure 14: not ready.
  (9, 14, 19, 1, 0, 13, 9.9, 0.01, 0, 0, 0, 4, 1),
  -- Task 8, measures 15 and 16; data point 22's rows come between those of 21.
  (8, 15, 20, 1, 0, 5, 10.0, 0.1, 0, 0, 0, 4, 1),
  (8, 15, 20, 1, 0, 2, 0.0, 0.1, 0, 0, 0, 4, 1),
  (8, 15, 21, 2, 0, 5, 5.0, 0.05, 0, 0, 0, 4, 1),
  (8, 15, 22, 3, 0, 5, 2.0, 0.02, 0, 0, 0, 4, 1),
  (8, 15, 21, 2, 0, 2, 120.5, 1.205, 0, 0, 0, 4, 1),
  (8, 15, 21, 2, 0, 3, 0.001, 0.0001, 0, 0, 0, 4, 1),
  (8, 15, 22, 3, 0, 2, 50.0, 2.5, 0, 0, 0, 4, 1),
  (8, 15, 21, 2, 1, 3, 0.010, 0.0001, 0, 0, 0, 4, 1),
  (8, 15, 21, 2, 2, 3, 0.008, 0.0001, 0, 0, 0, 4, 1),
  (8, 15, 23, 4, 0, 5, 1.0, 0.01, 0, 0, 0, 4, 1),
  (8, 15, 20, 14, 0, 6, 0.05, 0, 0, 0, 0, 4, 1),
  (8, 16, 21, 2, 0, 5, 5.1, 0.05, 0, 0, 0, 4, 1),
  (8, 16, 21, 2, 0, 2, 121.0, 2.42, 0, 0, 0, 4, 1),
  (8, 16, 21, 2, 1, 3, 0.011, 0.0001, 0, 0, 0, 4, 1);

INSERT INTO ElectrodeTestData (TaskID, StationID, PosX, PosY, PosZ, ResistanceValue,
  CurrentValue, TestStatus, UserSetting) VALUES
  (1, 1, 'R', 0, 0, 800, 0.019, 3, 0),
  (1, 1, 1, 0, 0, 350000, 0.0, 2, 2),
  (1, 1, 0, 0, 0, 1500.4, 0.02, 4, 1),
  (1, 1, 2, 0, 0, 0, 0, 7, 5),
  (1, 1, 3, 0, 0, 2100, 0.0205, 0, -1);

INSERT INTO Log (Time, PosLatitude, PosLongitude, PosQuality, SourceTypeID, SourceID, TaskID,
  MeasureID, WhatEnglish, What) VALUES
  ('2024-05-02 08:04:00', 59.3293, 18.0686, 1, 1, 'Instrument', 1, 0, 'Started', 'Started'),
  ('2024-05-02 08:05:30', 59.3293, 18.0686, 1, 9, 'Rx03', 1, 1,
   'Receiver data error:' || char(13, 10) || 'channel 3' || char(9) || 'over range', ''),
  ('2024-05-03 09:41:00', NULL, NULL, NULL, 42, NULL, 1, 3, 'Unknown source', ''),
  ('2024-05-03 11:06:00', 0, 0, 0, 4, 'User', 2, 4, 'Other task', ''),
  ('2024-05-07 09:16:05', 59.1, 18.1, 4, 1, 'Instrument', 7, 0, 'No measure yet', ''),
  ('2024-05-07 09:16:10', 59.2, 18.2, 2, 9, 'GPS', 7, 8, 'Poor fix', ''),
  ('2024-05-07 09:16:20', 59.858563, 17.638927, 4, 9, 'GPS', 7, 8, 'Good fix', ''),
  ('2024-05-07 13:32:00', 59.3, 18.0, 2, 9, 'GPS', 8, 15, 'Poor fix', '');
