// The switch-address record that says under which switch and address the switching hardware
// reaches an electrode, or which relay a relay list switches. A plain value type.
#pragma once

// Switch ids of the record.
enum SwitchId : int {
  SWITCH_ID_TERMINALS = 0,  // the instrument's own terminals, addresses 1-4 (A, B, M, N)
  SWITCH_ID_INTERNAL = 1,   // the internal relay switch
  SWITCH_ID_EXTERNAL = 2,   // the external electrode selectors on the serial bus
  SWITCH_ID_PROBE = 3,      // the borehole probe
};

struct ExternalUnitConfig {
  int switchId = SWITCH_ID_INTERNAL;
  int address = -1;     // the electrode's number on that switch; above 0 when set
  int busRow = -1;      // the line the electrode is connected to, 0-9; -1 none
  int addressType = 0;  // 0 standard; named by the relay switch
  int value = 0;        // board or probe mode for address type 9
  bool state = true;    // the relay or connection is wanted on

  // Address above 0 and switch id not negative; with `busRowRequired` also a bus row.
  bool IsValid(bool busRowRequired = false) const;
};

// The leading part {switch id, address, bus row} of a switch-address record, named kind,
// number and role, with the flat electrode code that lets the relay routing treat the
// electrodes of every switch as one range.
struct ElectrodeRef {
  // The terminal codes: the own terminals M and N.
  static constexpr int kTerminalCodeM = 64;
  static constexpr int kTerminalCodeN = 65;

  int kind = SWITCH_ID_INTERNAL;
  int number = -1;
  int role = -1;

  ElectrodeRef() = default;
  ElectrodeRef(int kind, int number, int role) : kind(kind), number(number), role(role) {}
  explicit ElectrodeRef(const ExternalUnitConfig& record)
      : kind(record.switchId), number(record.address), role(record.busRow) {}

  // Take-out n: n - 1; own terminals M and N: 64 and 65; external electrode n: n + 65;
  // anything else 0.
  int Code() const;
  // Kind and number from a code; the role stays.
  void FromCode(int code);
  bool IsTerminal() const { return kind == SWITCH_ID_TERMINALS; }
  // Own terminal n (1 A, 2 B, 3 M, 4 N).
  bool IsTerminal(int n) const { return kind == SWITCH_ID_TERMINALS && number == n; }

  bool operator==(const ElectrodeRef& other) const {
    return Code() == other.Code() && role == other.role;
  }
  bool operator!=(const ElectrodeRef& other) const { return !(*this == other); }
  bool operator<(const ElectrodeRef& other) const {
    const int code = Code();
    const int otherCode = other.Code();
    return code != otherCode ? code < otherCode : role < other.role;
  }
};
