// The simulated field from the configuration: every key read (a missing or malformed one
// gives its default), and the ground the simulated instrument is built with: take-outs on a
// line at the spacing, their contact resistances and self potentials, the electrodes without
// contact and the polarisation.
#include "sim/sim_ground_scenario.h"

#include <gtest/gtest.h>
#include <wx/config.h>

#include <cmath>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/config.h"
#include "sim/sim_device_provider.h"
#include "support/temp_dir.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Electrodes without contact, beyond the configured take-outs or unknown to the model report a
// contact resistance that compares equal to this.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

using Entries = std::vector<std::pair<std::string, std::string>>;

// The options read from a configuration of the entries; what the reading printed on standard
// error into `printed` when given.
SimOptions OptionsFrom(const TempDir& dir, const Entries& entries, std::string* printed = nullptr) {
  // Both configuration paths lie inside the case's temporary directory, so each call reads only
  // the entries written below.
  OpenConfig((dir / "quorvane.conf").string(), (dir / "no_global.conf").string());
  {
    wxMutexLocker lock(ConfigMutex);
    // The storage directory also points into the temporary directory, so whatever the simulator
    // stores stays inside it.
    wxConfigBase::Get()->Write("/Simulator/DataStorageDirectory",
                               wxString((dir / "hda1").string()));
    for (const auto& [key, value] : entries)
      wxConfigBase::Get()->Write(wxString(key), wxString(value));
  }
  // Capture starts only when the caller asks for it and spans only ReadSimOptions, so `printed`
  // holds exactly what reading the options said; the capture and its end sit under the same
  // condition so they always pair.
  if (printed != nullptr) testing::internal::CaptureStderr();
  SimOptions options = ReadSimOptions();
  if (printed != nullptr) *printed = testing::internal::GetCapturedStderr();
  // The configuration is closed before returning, so the next OptionsFrom, often in the same case,
  // can open a fresh file in another directory.
  CloseConfig();
  return options;
}

// The defaults are resistivity 100, chargeability 0, tau 1, spacing 1, 64 take-outs, contacts {0},
// no take-out without contact, 0 unstable set-ups, self potentials {0} and drift 0.
TEST(SimGroundScenarioConfig, EveryKeyAndItsDefault) {
  struct Case {
    const char* legend;
    Entries entries;
    double rho, chargeability, tau, spacing;
    int takeOuts;
    std::vector<double> contacts;
    std::set<int> noContact;
    int unstable;
    // Defaulted so that cases leaving out the self potentials and the drift expect their defaults.
    std::vector<double> selfPotentials = {0};
    double drift = 0;
  };
  // In the last case a take-out count of 1e300 falls back to 64, and an unstable count of 1e300
  // reads as -1, the value the "everything" case configures directly; every entry of that
  // NoContact list is zero, fractional or beyond 64, and the list yields an empty set.
  const Case cases[] = {
      {"nothing configured", {}, 100, 0, 1, 1, 64, {0}, {}, 0},
      {"everything",
       {{"/Simulator/ResistivityOhmM", "250.5"},
        {"/Simulator/Chargeability", "0.05"},
        {"/Simulator/DebyeTauSec", "0.2"},
        {"/Simulator/TakeOuts", "8"},
        {"/Simulator/SpacingM", "2.5"},
        {"/Simulator/ContactOhm", "100, 200"},
        {"/Simulator/NoContact", " 3,7 "},
        {"/Simulator/UnstableTxSetups", "-1"},
        {"/Simulator/SelfPotentialMv", "-12.5, 3, 40"},
        {"/Simulator/SelfPotentialDriftMvPerS", "0.25"}},
       250.5,
       0.05,
       0.2,
       2.5,
       8,
       {100, 200},
       {3, 7},
       -1,
       {-12.5, 3, 40},
       0.25},
      {"malformed numbers and lists keep their defaults",
       {{"/Simulator/ResistivityOhmM", "ohm"},
        {"/Simulator/SpacingM", "2,5"},
        {"/Simulator/ContactOhm", "100, x, 300"},
        {"/Simulator/UnstableTxSetups", ""},
        {"/Simulator/SelfPotentialMv", "5, mV"},
        {"/Simulator/SelfPotentialDriftMvPerS", "1, 2"}},
       100,
       0,
       1,
       1,
       64,
       {0},
       {},
       0,
       {0},
       0},
      {"no take-out beyond the switch's; any count too large to count is every set-up",
       {{"/Simulator/TakeOuts", "1e300"},
        {"/Simulator/NoContact", "0, 3, 2.5, 1e300, 65, -1, 64"},
        {"/Simulator/UnstableTxSetups", "1e300"}},
       100,
       0,
       1,
       1,
       64,
       {0},
       {},
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // A fresh directory for each case keeps one case's entries out of the next.
    TempDir dir;
    const SimOptions options = OptionsFrom(dir, c.entries);
    // Even with nothing configured the options carry a ground scenario.
    ASSERT_TRUE(options.ground.has_value());
    const SimGroundScenario& ground = *options.ground;
    EXPECT_DOUBLE_EQ(c.rho, ground.resistivityOhmM);
    EXPECT_DOUBLE_EQ(c.chargeability, ground.chargeability);
    EXPECT_DOUBLE_EQ(c.tau, ground.tauSeconds);
    EXPECT_DOUBLE_EQ(c.spacing, ground.spacingM);
    EXPECT_EQ(c.takeOuts, ground.takeOuts);
    EXPECT_EQ(c.contacts, ground.contactOhm);
    EXPECT_EQ(c.noContact, ground.noContact);
    EXPECT_EQ(c.unstable, options.unstableTxSetups);
    EXPECT_EQ(c.selfPotentials, ground.selfPotentialMv);
    EXPECT_DOUBLE_EQ(c.drift, ground.selfPotentialDriftMvPerS);
  }
}

// Every field the options carry, as one text: two options are the same field when their
// texts are.
std::string FieldText(const SimOptions& options) {
  // The fields are written in a fixed order, and the borehole only when present, so a field with a
  // borehole never matches one without.
  std::ostringstream text;
  const SimGroundScenario& g = *options.ground;
  text << g.resistivityOhmM << ' ' << g.chargeability << ' ' << g.tauSeconds << ' ' << g.takeOuts
       << ' ' << g.spacingM << ' ' << g.selfPotentialDriftMvPerS << ' ' << options.unstableTxSetups
       << " contacts";
  for (double ohm : g.contactOhm) text << ' ' << ohm;
  text << " none";
  for (int takeOut : g.noContact) text << ' ' << takeOut;
  text << " sp";
  for (double mv : g.selfPotentialMv) text << ' ' << mv;
  if (g.borehole) {
    text << " borehole " << g.borehole->x << ' ' << g.borehole->y << ' ' << g.borehole->probeDepthM
         << ' ' << g.borehole->probeSpacingM;
  }
  return text.str();
}

// A value the simulator can not use is named on standard error with the value used instead,
// and the field is the one without the key; a usable value, at the edges of its range too,
// is taken without a word. The borehole is placed, so that the probe's keys are read.
TEST(SimGroundScenarioConfig, UnusableValuesAreNamedAndTheDefaultIsUsed) {
  const std::pair<std::string, std::string> borehole{"/Simulator/Borehole", "3,0"};
  struct Case {
    const char* key;
    const char* value;
    const char* said;  // after "<key>=<value> "
  };
  const Case unusable[] = {
      {"ResistivityOhmM", "abc", "is not a number; using 100"},
      {"ResistivityOhmM", "-5", "is not greater than 0; using 100"},
      {"ResistivityOhmM", "0", "is not greater than 0; using 100"},
      {"Chargeability", "1.5", "is not from 0 to 1; using 0"},
      {"Chargeability", "-0.1", "is not from 0 to 1; using 0"},
      {"DebyeTauSec", "0", "is not greater than 0; using 1"},
      {"TakeOuts", "65", "is not a whole number from 0 to 64; using 64"},
      {"TakeOuts", "-8", "is not a whole number from 0 to 64; using 64"},
      {"TakeOuts", "2.5", "is not a whole number from 0 to 64; using 64"},
      {"SpacingM", "0", "is not greater than 0; using 1"},
      {"SpacingM", "2,5", "is not a number; using 1"},
      {"ContactOhm", "100, x", "is not a list of numbers of 0 or more; using 0"},
      {"ContactOhm", "100, -5", "is not a list of numbers of 0 or more; using 0"},
      {"NoContact", "3, 65", "is not a list of take-outs from 1 to 64; using none"},
      {"NoContact", "0", "is not a list of take-outs from 1 to 64; using none"},
      {"SelfPotentialMv", "5, mV", "is not a list of numbers; using 0"},
      {"SelfPotentialDriftMvPerS", "fast", "is not a number; using 0"},
      {"UnstableTxSetups", "2.5", "is not a whole number; using 0"},
      {"UnstableTxSetups", "some", "is not a number; using 0"},
      {"Borehole", "3", "is not two numbers x,y; using none"},
      {"Borehole", "3,0,1", "is not two numbers x,y; using none"},
      {"Borehole", "x,y", "is not two numbers x,y; using none"},
      {"ProbeDepthM", "-50", "is not greater than 0; using 50"},
      {"ProbeDepthM", "deep", "is not a number; using 50"},
      {"ProbeSpacingM", "0", "is not greater than 0; using 0.5"},
  };
  for (const Case& c : unusable) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    Entries without;
    // For the Borehole key itself the reference field is one without a borehole, since an unusable
    // position falls back to none.
    if (std::string(c.key) != "Borehole") without.push_back(borehole);
    Entries entries = without;
    entries.emplace_back(std::string("/Simulator/") + c.key, c.value);
    // Two directories, because the field under test and the reference field without the key are
    // read from separate configurations.
    TempDir dir, defaultDir;
    std::string printed;
    const SimOptions options = OptionsFrom(dir, entries, &printed);
    // Exactly one line per unusable value: "SIM: [Simulator] ", key=value, the reason with the
    // value used instead, and a newline; e.g. "SIM: [Simulator] TakeOuts=65 is not a whole number
    // from 0 to 64; using 64\n".
    EXPECT_EQ(std::string("SIM: [Simulator] ") + c.key + "=" + c.value + " " + c.said + "\n",
              printed);
    // The fallback must give the same whole field as leaving the key out, e.g. TakeOuts=65 reads
    // like no TakeOuts at all, 64.
    EXPECT_EQ(FieldText(OptionsFrom(defaultDir, without)), FieldText(options));
  }

  // Each usable value differs from its key's default, so the inequality below shows it was taken;
  // edge values such as Chargeability 1 or TakeOuts 0 are included.
  const std::pair<const char*, const char*> usable[] = {
      {"ResistivityOhmM", "0.5"},
      {"Chargeability", "1"},
      {"Chargeability", "0.3"},
      {"DebyeTauSec", "0.001"},
      {"TakeOuts", "0"},
      {"TakeOuts", "12"},
      {"SpacingM", "0.25"},
      {"ContactOhm", "0, 1e6"},
      {"NoContact", "1, 64"},
      {"SelfPotentialMv", "-40, 3"},
      {"SelfPotentialDriftMvPerS", "-0.5"},
      {"UnstableTxSetups", "-1"},
      {"UnstableTxSetups", "2"},
      {"Borehole", "-2.5, 4"},
      {"ProbeDepthM", "1"},
      {"ProbeSpacingM", "0.9"},
  };
  for (const auto& [key, value] : usable) {
    SCOPED_TRACE(std::string(key) + "=" + value);
    Entries without;
    if (std::string(key) != "Borehole") without.push_back(borehole);
    Entries entries = without;
    entries.emplace_back(std::string("/Simulator/") + key, value);
    TempDir dir, defaultDir;
    std::string printed;
    const SimOptions options = OptionsFrom(dir, entries, &printed);
    EXPECT_EQ("", printed);
    EXPECT_NE(FieldText(OptionsFrom(defaultDir, without)), FieldText(options)) << "taken";
  }
}

TEST(SimGroundScenarioConfig, TheInstrumentStandsOnTheConfiguredField) {
  TempDir dir;
  const SimOptions options = OptionsFrom(dir, {{"/Simulator/ResistivityOhmM", "250"},
                                               {"/Simulator/Chargeability", "0.1"},
                                               {"/Simulator/DebyeTauSec", "0.5"},
                                               {"/Simulator/TakeOuts", "8"},
                                               {"/Simulator/SpacingM", "2.5"},
                                               {"/Simulator/ContactOhm", "100, 200"},
                                               {"/Simulator/NoContact", "3"},
                                               {"/Simulator/SelfPotentialMv", "10, -5"},
                                               {"/Simulator/SelfPotentialDriftMvPerS", "2"}});
  // The provider builds its sample stream's ground model from these options; GroundValue evaluates
  // a function on that model.
  SimDeviceProvider sim(options);
  SimSampleStream& stream = sim.SampleStream();
  const auto contact = [&](int takeOut) {
    return stream.GroundValue([takeOut](const SimGroundModel& g) {
      return g.ContactResistance({1, takeOut});
    });
  };
  // For 250 ohm-m this is about 3978.9 ohm per electrode.
  const double spreading = 250 / (2 * kPi * 0.01);  // the electrodes' hemisphere of 1 cm
  const struct {
    int takeOut;
    double ohm;
  } contacts[] = {{1, spreading + 100}, {2, spreading + 200}, {5, spreading + 200},
                  {8, spreading + 200}, {3, kInfinity},       {9, kInfinity}};
  for (const auto& c : contacts) {
    SCOPED_TRACE(c.takeOut);
    EXPECT_DOUBLE_EQ(c.ohm, contact(c.takeOut));
  }
  // Wenner with a = 2.5 m on take-outs 4 to 7: rho I / (2 pi a).
  const double wenner = stream.GroundValue([](const SimGroundModel& g) {
    return g.DcPotential({1, 5}, {1, 6}, {1, 4}, {1, 7}, 1.0);
  });
  EXPECT_NEAR(250 / (2 * kPi * 2.5), wenner, 1e-12);
  // Half a second after a long pulse the polarisation left m exp(-1) of the DC voltage.
  SimGroundModel ground;
  // A separate model built from the same scenario, so the current pulses below leave the
  // provider's model untouched.
  options.ground->ApplyTo(ground);
  ground.InjectCurrent(0, {1, 4}, {1, 7}, 1.0);
  ground.InjectCurrent(100, {1, 4}, {1, 7}, 0.0);
  // 0.1 exp(-1) 15.915 V is about 0.586 V.
  EXPECT_NEAR(0.1 * std::exp(-1.0) * wenner, ground.Potential(100.5, {1, 5}, {1, 6}), 1e-12);
  // Self potentials by take-out, the last for the rest, all drifting alike: a dipole's
  // difference stays, a take-out's own potential moves 2 mV a second.
  const struct {
    int m, n;
    double t, volts;
  } potentials[] = {{1, 2, 0, 0.015}, {2, 1, 7, -0.015}, {1, 8, 3, 0.015}, {5, 8, 3, 0}};
  for (const auto& p : potentials) {
    SCOPED_TRACE(testing::Message() << "M " << p.m << " N " << p.n);
    EXPECT_NEAR(p.volts, ground.Potential(200 + p.t, {1, p.m}, {1, p.n}), 1e-12);
  }
  // 10 mV plus 4.5 s at 2 mV/s gives 19 mV.
  EXPECT_NEAR(0.010 + 0.002 * 4.5, ground.SelfPotential({1, 1}, 4.5), 1e-12);
  // Take-out 6 uses the last listed value, -5 mV, plus 9 mV of drift, giving 4 mV.
  EXPECT_NEAR(-0.005 + 0.002 * 4.5, ground.SelfPotential({1, 6}, 4.5), 1e-12);
}

// The borehole's keys, and the probe's electrodes on the own terminals in every mode but 0.
TEST(SimGroundScenarioConfig, TheBoreholeProbeStandsInItsBorehole) {
  struct Case {
    const char* legend;
    Entries entries;
    bool borehole;
    double x, y, depth, spacing;
  };
  // The position alone takes probe depth 50 and spacing 0.5; a depth of 0.2 with the default
  // spacing of 0.5 would put P 0.3 m above the surface, so no borehole is placed at all.
  const Case cases[] = {
      {"nothing configured: no borehole", {}, false, 0, 0, 0, 0},
      {"the position alone", {{"/Simulator/Borehole", "12.5, -3"}}, true, 12.5, -3, 50, 0.5},
      {"everything",
       {{"/Simulator/Borehole", "4,0"},
        {"/Simulator/ProbeDepthM", "30"},
        {"/Simulator/ProbeSpacingM", "1.6"}},
       true,
       4,
       0,
       30,
       1.6},
      {"one number is no position", {{"/Simulator/Borehole", "4"}}, false, 0, 0, 0, 0},
      {"P above the surface",
       {{"/Simulator/Borehole", "4,0"}, {"/Simulator/ProbeDepthM", "0.2"}},
       false,
       0,
       0,
       0,
       0},
      {"no spacing: the default one",
       {{"/Simulator/Borehole", "4,0"}, {"/Simulator/ProbeSpacingM", "0"}},
       true,
       4,
       0,
       50,
       0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    TempDir dir;
    const SimOptions options = OptionsFrom(dir, c.entries);
    ASSERT_TRUE(options.ground.has_value());
    ASSERT_EQ(c.borehole, options.ground->borehole.has_value());
    if (!c.borehole) continue;
    const SimBorehole& borehole = *options.ground->borehole;
    EXPECT_DOUBLE_EQ(c.x, borehole.x);
    EXPECT_DOUBLE_EQ(c.y, borehole.y);
    EXPECT_DOUBLE_EQ(c.depth, borehole.probeDepthM);
    EXPECT_DOUBLE_EQ(c.spacing, borehole.probeSpacingM);
  }

  // The scenario is filled in directly here instead of read from the configuration.
  SimGroundScenario scenario;
  scenario.resistivityOhmM = 100;
  scenario.borehole = SimBorehole{4, 0, 30, 1.6};
  SimGroundModel ground;
  scenario.ApplyTo(ground);
  // The probe's own terminals are the four electrodes of group 0.
  const SimElectrodeId a{0, 1}, b{0, 2}, m{0, 3}, n{0, 4};
  const double spreading = 100 / (2 * kPi * 0.01);
  // Modes come in mixed order, so each PlaceProbe has to replace the previous placement: mode 0
  // after mode 8 must leave every terminal without contact, and mode 12 after it must connect them
  // again.
  for (int mode : {7, 8, 0, 12, 2, 5}) {
    SCOPED_TRACE(mode);
    scenario.PlaceProbe(ground, mode);
    // In modes 2 and 12 only A and B are placed; M and N stay without contact.
    const bool check = mode == 2 || mode == 12;
    EXPECT_EQ(mode != 0, std::isfinite(ground.ContactResistance(a)));
    EXPECT_EQ(mode != 0, std::isfinite(ground.ContactResistance(b)));
    for (SimElectrodeId terminal : {m, n})
      EXPECT_EQ(mode != 0 && !check, std::isfinite(ground.ContactResistance(terminal)));
    if (mode == 0) continue;
    if (check) {
      // Current from C to P, 1.6 m apart: the two contacts less their mutual term.
      EXPECT_NEAR(2 * spreading - 100 / kPi * (1 / 1.6 + 1 / (60 - 1.6)) / 2,
                  ground.LoadResistance(a, b), 1e-9);
      continue;
    }
    // C 30 m down, P 1.6 m above it, B and N remote: a normal probe with AM 1.6 m.
    const double volts = ground.DcPotential(m, n, a, b, 1.0);
    // 100 / (4 pi) times (0.625 + 1 / 58.4) is about 5.110 V.
    EXPECT_NEAR(100 / (4 * kPi) * (1 / 1.6 + 1 / (60 - 1.6)), volts, 1e-12);
  }
  // Without a borehole the terminals stay empty in any mode.
  scenario.borehole.reset();
  scenario.PlaceProbe(ground, 7);
  EXPECT_EQ(kInfinity, ground.ContactResistance(a));
}

// Options without a ground scenario give a provider whose ground has no electrodes, so any
// take-out has infinite contact resistance.
TEST(SimGroundScenarioConfig, WithoutAScenarioTheGroundHasNoElectrodes) {
  TempDir dir;
  SimOptions options;
  // No configuration is read here, so the storage root is set by hand to the temporary directory.
  options.storageRoot = dir.path();
  SimDeviceProvider sim(options);
  EXPECT_EQ(kInfinity, sim.SampleStream().GroundValue([](const SimGroundModel& g) {
    return g.ContactResistance({1, 1});
  }));
}

}  // namespace
