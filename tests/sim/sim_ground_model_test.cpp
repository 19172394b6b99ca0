// The ground model's physics against the worked numbers of a 1 m spread over 100 ohm-metres:
// array voltages rho I / K, contact and load resistances, and the polarisation's response to
// switching the current on and off.
#include "sim/sim_ground_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRho = 100;
constexpr double kSpacing = 1;

SimElectrodeId Electrode(int takeOut) { return {1, takeOut}; }
const SimElectrodeId kRemoteB{2, 1};
const SimElectrodeId kRemoteN{2, 2};

SimGroundModel Spread() {
  SimGroundModel ground;
  ground.SetResistivity(kRho);
  for (int takeOut = 1; takeOut <= 12; ++takeOut) {
    SimElectrode electrode;
    electrode.x = (takeOut - 1) * kSpacing;
    ground.SetElectrode(Electrode(takeOut), electrode);
  }
  SimElectrode remote;
  remote.remote = true;
  ground.SetElectrode(kRemoteB, remote);
  ground.SetElectrode(kRemoteN, remote);
  return ground;
}

TEST(SimGroundModel, ArrayVoltagesAreRhoITimesOneOverK) {
  const SimGroundModel ground = Spread();
  const struct {
    const char* legend;
    SimElectrodeId a, b, m, n;
    double k;
  } cases[] = {
      {"Wenner a = 1", Electrode(1), Electrode(4), Electrode(2), Electrode(3), 2 * kPi},
      {"dipole-dipole a = 1, n = 1", Electrode(2), Electrode(1), Electrode(3), Electrode(4),
       6 * kPi},
      {"pole-pole A-M 10 m", Electrode(1), kRemoteB, Electrode(11), kRemoteN, 20 * kPi},
      {"pole-dipole a = 1, n = 1", Electrode(1), kRemoteB, Electrode(2), Electrode(3), 4 * kPi},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_NEAR(ground.DcPotential(c.m, c.n, c.a, c.b, 0.1), kRho * 0.1 / c.k, 1e-12);
    // Reversed polarity reverses the sign.
    EXPECT_NEAR(ground.DcPotential(c.m, c.n, c.a, c.b, -0.1), -kRho * 0.1 / c.k, 1e-12);
  }
  EXPECT_NEAR(ground.DcPotential(Electrode(2), Electrode(3), Electrode(1), Electrode(4), 0.1),
              1.592, 0.0005);
}

// Buried electrodes see the surface through their images: a source at depth d puts
// rho I / (2 pi sqrt(h^2 + d^2)) on the surface at the horizontal distance h, and a normal probe
// (A and M in the ground, B and N remote) rho I / (4 pi) (1 / AM + 1 / (zA + zM)), which deep
// down is the full space's rho I / (4 pi AM).
TEST(SimGroundModel, BuriedElectrodesAddTheirImages) {
  SimGroundModel ground = Spread();
  const SimElectrodeId a{3, 1}, m{3, 2};
  const auto place = [&ground](SimElectrodeId id, double x, double z) {
    SimElectrode electrode;
    electrode.x = x;
    electrode.z = z;
    ground.SetElectrode(id, electrode);
  };
  place(a, 0, 4);
  EXPECT_NEAR(kRho * 0.1 / (2 * kPi * 5),
              ground.DcPotential(Electrode(4), kRemoteN, a, kRemoteB, 0.1), 1e-12)
      << "take-out 4 lies 3 m from the borehole, the source 4 m down";
  const struct { double depthM, spacingM; } probes[] = {{4, 0.5}, {50, 0.5}, {200, 1.6}};
  for (const auto& probe : probes) {
    SCOPED_TRACE(testing::Message() << "probe at " << probe.depthM << " m, AM " << probe.spacingM);
    place(a, 0, probe.depthM);
    place(m, 0, probe.depthM - probe.spacingM);
    const double volts = ground.DcPotential(m, kRemoteN, a, kRemoteB, 0.1);
    EXPECT_NEAR(
        kRho * 0.1 / (4 * kPi) * (1 / probe.spacingM + 1 / (2 * probe.depthM - probe.spacingM)),
        volts, 1e-12);
    if (probe.depthM >= 50) {
      EXPECT_NEAR(kRho, 4 * kPi * probe.spacingM * volts / 0.1, 0.01 * kRho) << "full space";
    }
  }
}

TEST(SimGroundModel, ContactAndLoadResistances) {
  SimGroundModel ground = Spread();
  EXPECT_NEAR(ground.ContactResistance(Electrode(1)), 1591.5, 0.1);
  EXPECT_NEAR(ground.LoadResistance(Electrode(1), Electrode(4)), 3183.1 - 10.61, 0.1);
  // A remote electrode drops the mutual term.
  EXPECT_NEAR(ground.LoadResistance(Electrode(1), kRemoteB), 2 * 1591.55, 0.1);
  ground.SetElectrodeRadius(0.05);
  EXPECT_NEAR(ground.LoadResistance(Electrode(1), Electrode(4)), 626, 1);
  SimElectrode dry;
  dry.x = 20;
  dry.extraContactOhm = SimGroundModel::kNoContact;
  ground.SetElectrode(Electrode(21), dry);
  EXPECT_TRUE(std::isinf(ground.LoadResistance(Electrode(1), Electrode(21))));
  EXPECT_TRUE(std::isinf(ground.ContactResistance(Electrode(99))));  // unknown
}

TEST(SimGroundModel, PolarisationChargesAndDecays) {
  SimGroundModel ground = Spread();
  const double m = 0.05;
  const double tau = 0.5;
  ground.SetPolarisation(m, tau);
  const SimElectrodeId a = Electrode(1), b = Electrode(4), pm = Electrode(2), pn = Electrode(3);
  const double dc = ground.DcPotential(pm, pn, a, b, 0.1);
  ground.InjectCurrent(10, a, b, 0.1);
  EXPECT_NEAR(ground.Potential(10, pm, pn), (1 - m) * dc, 1e-12);
  EXPECT_NEAR(ground.Potential(10 + tau, pm, pn), (1 - m * std::exp(-1)) * dc, 1e-12);
  EXPECT_NEAR(ground.Potential(100, pm, pn), dc, 1e-12);
  ground.InjectCurrent(100, a, b, 0);  // after a long on-time the decay is m V_DC exp(-t/tau)
  EXPECT_NEAR(ground.Potential(100 + 2 * tau, pm, pn), m * dc * std::exp(-2), 1e-12);
  EXPECT_NEAR(ground.Potential(200, pm, pn), 0, 1e-12);
  // Settled steps keep their sum: on again long after.
  ground.InjectCurrent(300, a, b, -0.1);
  EXPECT_NEAR(ground.Potential(400, pm, pn), -dc, 1e-12);
  EXPECT_DOUBLE_EQ(ground.TransmitterVolts(), -0.1 * ground.LoadResistance(a, b));
}

TEST(SimGroundModel, SelfPotentialDriftsAndHumCancelsOverWholePeriodsOfTheRightMains) {
  SimGroundModel ground = Spread();
  SimElectrode withSp;
  withSp.x = 1;
  withSp.selfPotentialV = 0.012;
  withSp.selfPotentialDriftVPerS = 0.001;
  ground.SetElectrode(Electrode(2), withSp);
  ground.ConnectChannel(0, Electrode(2), Electrode(3));
  EXPECT_NEAR(ground.Potential(2, Electrode(2), Electrode(3)), 0.014, 1e-12);
  ground.SetHum(1e-3, 50);
  const int samplesPerPeriod = 20;  // 1000 per second at 50 Hz
  double sum = 0;
  for (int k = 0; k < 10 * samplesPerPeriod; ++k) sum += ground.ChannelTerminalVolts(0, k / 1000.0);
  const double sp = 0.012;  // drift over 0.2 s adds a mean of 0.0001
  EXPECT_NEAR(sum / (10 * samplesPerPeriod), sp + 0.001 * 0.0995, 1e-9);
  EXPECT_EQ(ground.ChannelTerminalVolts(1, 0), 0);  // open channel

  // Mains at 60 Hz while the periods are taken as 50 Hz ones: the hum no longer cancels.
  SimGroundModel mismatched = Spread();
  mismatched.ConnectChannel(0, Electrode(2), Electrode(3));
  mismatched.SetHum(1e-3, 60);
  double worst = 0;
  for (int period = 0; period < 10; ++period) {
    double periodSum = 0;
    for (int k = 0; k < samplesPerPeriod; ++k) {
      periodSum += mismatched.ChannelTerminalVolts(0, (period * samplesPerPeriod + k) / 1000.0);
    }
    worst = std::max(worst, std::abs(periodSum / samplesPerPeriod));
  }
  EXPECT_GT(worst, 1e-5);
}

// A channel's terminals (without hum and noise) see what Potential computes, after every kind
// of change the channel's worked-out geometry depends on.
TEST(SimGroundModel, ChannelVoltsFollowEveryChangeOfTheGround) {
  SimGroundModel ground = Spread();
  ground.SetPolarisation(0.05, 0.5);
  ground.ConnectChannel(0, Electrode(2), Electrode(3));
  const struct {
    const char* legend;
    double t;
    std::function<void(SimGroundModel&)> change;
  } steps[] = {
      {"no current", 1, [](SimGroundModel&) {}},
      {"current on", 2,
       [](SimGroundModel& g) { g.InjectCurrent(2, Electrode(1), Electrode(4), 0.1); }},
      {"while charging", 2.3, [](SimGroundModel&) {}},
      {"reversed", 3,
       [](SimGroundModel& g) { g.InjectCurrent(3, Electrode(1), Electrode(4), -0.1); }},
      {"resistivity", 3.1, [](SimGroundModel& g) { g.SetResistivity(250); }},
      {"polarisation", 3.2, [](SimGroundModel& g) { g.SetPolarisation(0.2, 0.1); }},
      {"electrode moved", 3.3,
       [](SimGroundModel& g) {
         SimElectrode moved;
         moved.x = 1.5;
         moved.selfPotentialV = 0.02;
         moved.selfPotentialDriftVPerS = 0.001;
         g.SetElectrode(Electrode(2), moved);
       }},
      {"other pair", 3.4,
       [](SimGroundModel& g) { g.ConnectChannel(0, Electrode(5), Electrode(7)); }},
      {"electrode removed", 3.5, [](SimGroundModel& g) { g.RemoveElectrode(Electrode(7)); }},
      {"settled long after", 100,
       [](SimGroundModel& g) { g.InjectCurrent(100, Electrode(2), Electrode(6), 0.05); }},
      {"current off", 101,
       [](SimGroundModel& g) { g.InjectCurrent(101, Electrode(2), Electrode(6), 0); }},
      {"decaying", 101.05, [](SimGroundModel&) {}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.legend);
    step.change(ground);
    const SimChannelPair& pair = ground.ChannelPair(0);
    const double expected = ground.Potential(step.t, pair.m, pair.n);
    EXPECT_NEAR(expected, ground.ChannelTerminalVolts(0, step.t), 1e-12 * (1 + std::abs(expected)));
  }
  ground.DisconnectChannel(0);
  EXPECT_EQ(0, ground.ChannelTerminalVolts(0, 102));
}

}  // namespace
