-- Rows of a calibration task (ID 1) for the range calibration tests, added to a project
-- database that already has its schema. Each case has channels and measures of its own,
-- since the multimeter readings are matched to the values by measure. Ranges: 561 (0x231)
-- on the measuring channels, 17 (0x11) and 18 (0x12) on the voltage monitor (column 13).
INSERT INTO Tasks (ID, Name) VALUES (1, 'Calibration');

-- Column 1, good fit: reading = 2.5e-6 V per code; zero-input codes 10 and 14.
INSERT INTO DPV (TaskID, MeasureID, DPID, Channel, SeqNum, DatatypeID, ADValue, ADRange, Status)
  VALUES (1, 1, 1, 1, 1, 1, 100000, 561, 0), (1, 2, 1, 1, 1, 1, 200000, 561, 0),
         (1, 3, 1, 1, 1, 1, 400000, 561, 0);
INSERT INTO ExternalData (TaskID, MeasureID, PhaseID, DatatypeID, DataValue)
  VALUES (1, 1, 1, 1, 0.25), (1, 2, 1, 1, 0.5), (1, 3, 1, 1, 1.0);
INSERT INTO DP_ABMN (ID, TaskID, DPKEY, Note) VALUES (2, 1, 'zero', 'ZERO');
INSERT INTO DPV (TaskID, MeasureID, DPID, Channel, SeqNum, DatatypeID, ADValue, ADRange, Status)
  VALUES (1, 4, 2, 1, 1, 1, 10, 561, 0), (1, 5, 2, 1, 1, 1, 14, 561, 0);

-- Column 2, bad fit: readings that do not follow the codes.
INSERT INTO DPV (TaskID, MeasureID, DPID, Channel, SeqNum, DatatypeID, ADValue, ADRange, Status)
  VALUES (1, 10, 1, 2, 1, 1, 1000, 561, 0), (1, 11, 1, 2, 1, 1, 2000, 561, 0),
         (1, 12, 1, 2, 1, 1, 3000, 561, 0), (1, 13, 1, 2, 1, 1, 4000, 561, 0);
INSERT INTO ExternalData (TaskID, MeasureID, PhaseID, DatatypeID, DataValue)
  VALUES (1, 10, 1, 1, 1.0), (1, 11, 1, 1, -1.0), (1, 12, 1, 1, 1.0), (1, 13, 1, 1, -1.0);

-- Column 3, too few points: one reading; a REFERENCE note that must not be used.
INSERT INTO DPV (TaskID, MeasureID, DPID, Channel, SeqNum, DatatypeID, ADValue, ADRange, Status)
  VALUES (1, 20, 1, 3, 1, 1, 1000, 561, 0);
INSERT INTO ExternalData (TaskID, MeasureID, PhaseID, DatatypeID, DataValue)
  VALUES (1, 20, 1, 1, 0.5);
INSERT INTO DP_ABMN (ID, TaskID, DPKEY, Note) VALUES (3, 1, 'ref3a', '1 REFERENCE'),
  (4, 1, 'ref3b', '2 REFERENCE');
INSERT INTO DPV (TaskID, MeasureID, DPID, Channel, SeqNum, DatatypeID, ADValue, ADRange, Status)
  VALUES (1, 21, 3, 3, 1, 1, 5000, 561, 0), (1, 22, 4, 3, 1, 1, 9000, 561, 0);

-- Column 4: one direct reading and three reversed ones (falling with the code).
INSERT INTO DPV (TaskID, MeasureID, DPID, Channel, SeqNum, DatatypeID, ADValue, ADRange, Status)
  VALUES (1, 30, 1, 4, 1, 1, 100, 561, 0), (1, 31, 1, 4, 1, 1, 100000, 561, 2),
         (1, 32, 1, 4, 1, 1, 200000, 561, 2), (1, 33, 1, 4, 1, 1, 300000, 561, 2);
INSERT INTO ExternalData (TaskID, MeasureID, PhaseID, DatatypeID, DataValue)
  VALUES (1, 30, 1, 1, 0.1), (1, 31, 1, 1, -0.1), (1, 32, 1, 1, -0.2), (1, 33, 1, 1, -0.3);

-- Column 5: the only multimeter reading ends the readings at once (status 1), so the
-- references come from the notes: "0.5 REFERENCE", "1 reference", "REFERENCE" (0 V), and a
-- note that does not end in REFERENCE.
INSERT INTO DPV (TaskID, MeasureID, DPID, Channel, SeqNum, DatatypeID, ADValue, ADRange, Status)
  VALUES (1, 40, 1, 5, 1, 1, 123, 561, 1);
INSERT INTO ExternalData (TaskID, MeasureID, PhaseID, DatatypeID, DataValue)
  VALUES (1, 40, 1, 1, 7.0);
INSERT INTO DP_ABMN (ID, TaskID, DPKEY, Note) VALUES (5, 1, 'ref5a', '0.5 REFERENCE'),
  (6, 1, 'ref5b', '1 reference'), (7, 1, 'ref5c', 'REFERENCE'), (8, 1, 'ref5d', '3 REFERENCES');
INSERT INTO DPV (TaskID, MeasureID, DPID, Channel, SeqNum, DatatypeID, ADValue, ADRange, Status)
  VALUES (1, 41, 5, 5, 1, 1, 200000, 561, 0), (1, 42, 6, 5, 1, 1, 400000, 561, 0),
         (1, 43, 7, 5, 1, 1, 0, 561, 0), (1, 44, 8, 5, 1, 1, 999, 561, 0);

-- One measure with two phases, read by the multimeter in each: column 6 (a measuring
-- channel) and the voltage monitor (column 13, range 17 with zero-monitor codes -50 and -30,
-- range 18 without). The monitor signal is data type 11; reading = 1e-4 V per code + 1 V.
INSERT INTO DPV (TaskID, MeasureID, DPID, Channel, SeqNum, DatatypeID, ADValue, ADRange, Status)
  VALUES (1, 50, 1, 6, 1, 1, 1000, 561, 0), (1, 50, 1, 6, 2, 1, 3000, 561, 0),
         (1, 50, 1, 13, 1, 11, 1000, 17, 0), (1, 50, 1, 13, 2, 11, 3000, 17, 0),
         (1, 50, 1, 13, 1, 11, 1000, 18, 0), (1, 50, 1, 13, 2, 11, 3000, 18, 0);
INSERT INTO ExternalData (TaskID, MeasureID, PhaseID, DatatypeID, DataValue)
  VALUES (1, 50, 1, 1, 1.1), (1, 50, 2, 1, 1.3);
INSERT INTO DP_ABMN (ID, TaskID, DPKEY, Note) VALUES (9, 1, 'zero13', 'ZEROMONITORU');
INSERT INTO DPV (TaskID, MeasureID, DPID, Channel, SeqNum, DatatypeID, ADValue, ADRange, Status)
  VALUES (1, 51, 9, 13, 1, 1, -50, 17, 0), (1, 52, 9, 13, 1, 1, -30, 17, 0);
