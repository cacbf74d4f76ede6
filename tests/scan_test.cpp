// The pass-arc scan: the worked node positions, the count and divisor of the
// average, and the reports of out-of-range inclinations in call order.
#include "geometry/scan.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include "console/streams.hpp"
#include "engine/row_scans.hpp"
#include "geometry/constants.hpp"
#include "geometry/literal.hpp"
#include "geometry/run.hpp"
#include "geometry/sound.hpp"
#include "geometry/survey.hpp"
#include "reference_scan.hpp"
#include "report/dialogue_report.hpp"

namespace {

using namespace geometry;

RunQuantities quantities(double height, double inclination, double step) {
  return reference::run_quantities(height, inclination, step, model_survey().elevations);
}

// The program's scan of one row.
std::vector<real> scan_latitude(real lat, const RunQuantities& q) {
  return reference::scan_row(lat, q, engine::FastScanner());
}

double degrees(real angle) { return angle.value() / RAD.value(); }

// Height 800, inclination 98, step 10 (nrsteps 36), latitude 42; angles in
// degrees to four decimals, test to six.
struct NodeCase {
  int k;
  double dlon, tonode, A, ATNODE;
  struct Pass {
    int l;
    double test;
    bool crosses;
    double los, aos, artest;  // NAN where not given
  } passes[2];
  int pass_count;
};

const NodeCase node_cases[] = {
    {18,
     5.0,
     42.2416,
     84.4712,
     13.5288,
     {{0, 0.342788, true, 67.3156, 15.5651, 51.7505}, {3, 0.934299, true, 44.9239, 37.9568, 6.9671}},
     2},
    {17, -5.0, 42.2416, 84.4712, 2.4712, {{0, NAN, true, NAN, NAN, 54.5233}}, 1},
    {20, 25.0, 47.6608, NAN, 33.1437, {{0, NAN, true, NAN, NAN, 27.4659}, {3, 2.40, false, NAN, NAN, NAN}}, 2},
};

void expect_near_if_given(double got, double want, double tolerance, const char* what, int k) {
  if (!std::isnan(want)) {
    EXPECT_NEAR(got, want, tolerance) << what << " at k = " << k;
  }
}

TEST(PassArcScan, WorkedNodePositions) {
  const RunQuantities q = quantities(800.0, 98.0, 10.0);
  ASSERT_EQ(q.nrsteps.value(), 36.0);
  const real lat = RAD * 42.0;
  for (const NodeCase& c : node_cases) {
    const NodeTriangle node = node_triangle(c.k, lat, q);
    expect_near_if_given(degrees(node.dlon), c.dlon, 0.5e-4, "dlon", c.k);
    expect_near_if_given(degrees(node.tonode), c.tonode, 0.5e-4, "tonode", c.k);
    expect_near_if_given(degrees(node.A), c.A, 0.5e-4, "A", c.k);
    expect_near_if_given(degrees(node.ATNODE), c.ATNODE, 0.5e-4, "ATNODE", c.k);
    for (int p = 0; p < c.pass_count; ++p) {
      const auto& want = c.passes[p];
      const PassArc pass = pass_arc(node.tonode, q.mindist[want.l], node.ATNODE);
      EXPECT_EQ(pass.crosses, want.crosses) << "k = " << c.k << " l = " << want.l;
      expect_near_if_given(pass.test.value(), want.test, want.test > 2.0 ? 0.005 : 0.5e-6, "test", c.k);
      if (!want.crosses) continue;
      expect_near_if_given(degrees(pass.los), want.los, 0.5e-4, "los", c.k);
      expect_near_if_given(degrees(pass.aos), want.aos, 0.5e-4, "aos", c.k);
      expect_near_if_given(degrees(pass.artest), want.artest, 0.5e-4, "artest", c.k);
    }
  }
}

TEST(PassArcScan, TouchingTrackIsNoCrossing) {
  // test = 1 exactly: sin(a) sin(B) = sin(b) with a = b and B a right angle.
  const PassArc pass = pass_arc(0.5, 0.5, 1.5707963267948966);
  EXPECT_EQ(pass.test.value(), 1.0);
  EXPECT_FALSE(pass.crosses);
}

TEST(PassArcScan, TouchingTrackIsNoCrossingInABatch) {
  // The batch's own crossing test at test = 1 exactly: node position 18 of a
  // 10-degree step at latitude 42 (dlon = 5 degrees, so A - incl), the track
  // turned a right angle from the arc to the observer (sin(ATNODE) = 1) and
  // circle 0 as wide as the arc to the node (sin(a) = sin(b)). The other
  // circles are the model's, for comparison with the literal form.
  const real lat = RAD * 42.0;
  RunQuantities q = quantities(800.0, 98.0, 10.0);
  const NodeTriangle seen = node_triangle(18, lat, q);
  q.incl = seen.A + 1.5707963267948966;
  const NodeTriangle node = node_triangle(18, lat, q);
  q.mindist[0] = node.tonode;
  ASSERT_EQ(pass_arc(node.tonode, q.mindist[0], node.ATNODE).test.value(), 1.0);

  const ScanTerms run = scan_terms(q);
  const LatitudeTerms row = latitude_terms(lat);
  ASSERT_TRUE(run.steady && row.steady);  // the batch, not the literal form
  std::vector<real> artest(q.mindist.size());
  std::vector<std::byte> memory(ScanScratch::bytes(run.circles()));
  // A scratch for fewer circles than the run's is refused, not overrun.
  EXPECT_THROW(scan_nodes(row, run, 18, 19, ScanScratch(memory.data(), run.circles() - 1), artest.data()),
               std::invalid_argument);
  scan_nodes(row, run, 18, 19, ScanScratch(memory.data(), run.circles()), artest.data());
  for (std::size_t l = 0; l < q.mindist.size(); ++l) {
    const PassArc pass = pass_arc(node.tonode, q.mindist[l], node.ATNODE);
    const double want = pass.crosses ? pass.artest.value() : 0.0;
    EXPECT_EQ(artest[l].value(), want) << "circle " << l;
  }
  EXPECT_EQ(artest[0].value(), 0.0);
}

TEST(PassArcScan, SumsNodePositionsInOrderAndDividesByTheRealCount) {
  // A 7-degree step: nrsteps = 51.43, so 51 positions, k = 0 ... 50.
  const RunQuantities q = quantities(800.0, 98.0, 7.0);
  const real lat = RAD * 42.0;
  const std::vector<real> arcrad = scan_latitude(lat, q);

  real by_hand[5] = {};
  for (int k = 0; k < 51; ++k) {
    const NodeTriangle node = node_triangle(k, lat, q);
    for (int l = 0; l < 5; ++l) {
      const PassArc pass = pass_arc(node.tonode, q.mindist[l], node.ATNODE);
      if (pass.crosses) by_hand[l] += pass.artest;
    }
  }
  ASSERT_EQ(arcrad.size(), 5u);
  for (int l = 0; l < 5; ++l) {
    EXPECT_EQ(arcrad[l].value(), by_hand[l].value()) << "elevation " << l;
    // The real nrsteps as divisor: 51 / 51.43 of the mean over the positions.
    const double per_position = arcrad[l].value() / 51.0 / TWOPI.value() * 1440.0;
    EXPECT_NEAR(average_time(arcrad[l], q.nrsteps).value(), per_position * 51.0 / (360.0 / 7.0), 1e-9);
  }
  EXPECT_LT(average_time(arcrad[0], q.nrsteps).value(), 0.992 * arcrad[0].value() / 51.0 / TWOPI.value() * 1440.0);
}

TEST(PassArcScan, TrackThatNeverMeetsACircle) {
  // Latitude 89.9 at inclination 51.6: the track stays 38 degrees from the
  // observer, beyond every circle of a 500 km orbit.
  const RunQuantities q = quantities(500.0, 51.6, 1.0);
  const std::vector<real> arcrad = scan_latitude(RAD * 89.9, q);
  ASSERT_EQ(arcrad.size(), 5u);
  for (std::size_t l = 0; l < arcrad.size(); ++l) EXPECT_EQ(arcrad[l].value(), 0.0) << l;
}

TEST(PassArcScan, NoNodePositionsWithAnInfiniteStep) {
  const RunQuantities q = quantities(800.0, 98.0, std::numeric_limits<double>::infinity());
  const std::vector<real> arcrad = scan_latitude(RAD * 42.0, q);
  EXPECT_EQ(arcrad[0].value(), 0.0);
  EXPECT_THROW(average_time(arcrad[0], q.nrsteps), num::ArithmeticFault);  // 0 / 0
}

TEST(PassArcScan, HugeInclinationReportsInCallOrder) {
  // With incl = RAD 1e12 beyond 2^31, sin(ATNODE) loses all precision: test
  // is 0, A = 0, and both Napier arcs meet cos TLOSS twice and atan2(0, 0).
  const RunQuantities q = quantities(800.0, 1e12, 180.0);
  console::MemoryOutput reports;
  const num::ScopedReportSink sink(&reports);
  const NodeTriangle node = node_triangle(0, RAD * 42.0, q);
  const PassArc pass = pass_arc(node.tonode, q.mindist[0], node.ATNODE);
  EXPECT_TRUE(pass.crosses);
  EXPECT_EQ(pass.artest.value(), 0.0);
  EXPECT_EQ(reports.text(),
            "sin: TLOSS error\n"
            "cos: TLOSS error\ncos: TLOSS error\natan2: DOMAIN error\n"
            "cos: TLOSS error\ncos: TLOSS error\natan2: DOMAIN error\n");
}

// The sound pass arc's limit: a track through the observer (d = 0) spends
// the circle's diameter inside it, and the cross-track sine is 0 wherever
// every track passes overhead.
TEST(SoundPassArc, TrackThroughTheObserverIsTheDiameter) {
  for (double b : {1e-300, 2.5e-7, 0.1, 0.4766201598, 1.4189, 1.5707963}) {
    const PassArc pass = sound_pass_arc(0.0, b, sin(real(b)));
    EXPECT_TRUE(pass.crosses) << b;
    EXPECT_NEAR(pass.artest.value(), 2.0 * b, 4e-16 * b) << b;
  }
  // A circle wider than a hemisphere (2e-10 beyond, at the highest heights):
  // its arc folds into [0, pi] with the exact half-turn.
  const double wide = 1.5707963272;
  EXPECT_NEAR(sound_pass_arc(0.0, wide, sin(real(wide))).artest.value(), 2.0 * 3.141592653589793 - 2.0 * wide, 1e-15);
  // Every track passes within 4.2e-10 of the observer: the western tracks
  // are tilted by the ten-digit PI of their node angle (node_inclination),
  // and the model's 90 degrees, RAD 90, is 2e-10 beyond a quarter-turn.
  const real equator = 0.0, pole = RAD * 90.0;
  for (double dlon : {-3.0, -0.4, 0.0, 1e-17, 2.9}) {
    // Inclination 0 or 180 seen from the equator, a node on the observer.
    EXPECT_LE(cross_track_sine(equator, 0.0, dlon).value(), 4.2e-10) << dlon;
    EXPECT_LE(cross_track_sine(equator, RAD * 180.0, dlon).value(), 4.2e-10) << dlon;
    EXPECT_LE(cross_track_sine(pole, pole, dlon).value(), 4.2e-10) << dlon;
    if (dlon >= 0.0) {
      EXPECT_EQ(cross_track_sine(equator, 0.0, dlon).value(), 0.0) << dlon;
    }
  }
  // So close to the centre a pass is the diameter to the last bits.
  EXPECT_NEAR(sound_pass_arc(4.2e-10, 0.4766201598, sin(real(0.4766201598))).artest.value(), 2.0 * 0.4766201598, 2e-16);
}

// Away from the band the sound arc is the literal one but for the ten-digit
// half-turn: the worked node positions, within 1e-8.
TEST(SoundPassArc, AgreesWithTheLiteralArcAwayFromTheBand) {
  const RunQuantities q = quantities(800.0, 98.0, 10.0);
  const real lat = RAD * 42.0;
  for (const NodeCase& c : node_cases) {
    const NodeTriangle node = node_triangle(c.k, lat, q);
    const real sind = cross_track_sine(lat, q.incl, node.dlon);
    EXPECT_NEAR(sind.value(), real(sin(node.tonode) * sin(node.ATNODE)).value(), 4e-15) << c.k;
    for (std::size_t l = 0; l < q.mindist.size(); ++l) {
      const PassArc literal = pass_arc(node.tonode, q.mindist[l], node.ATNODE);
      const PassArc sound = sound_pass_arc(sind, q.mindist[l], sin(q.mindist[l]));
      EXPECT_EQ(sound.crosses, literal.crosses) << "k " << c.k << " circle " << l;
      if (literal.crosses) {
        EXPECT_NEAR(sound.artest.value(), literal.artest.value(), 1e-8) << c.k << " " << l;
      }
    }
  }
}

// A sound run solves the node position on an observer at the equator, where
// the literal triangle divides 0 by 0: every circle gets its diameter.
TEST(SoundPassArc, NodeOnTheObserverGivesTheDiameterInASoundRun) {
  RunQuantities q{};
  q.incl = RAD * 98.0;
  q.scanstep = TWOPI;
  q.nrsteps = 1.0;
  q.mindist = {0.3, 0.05};
  q.evaluation = Evaluation::sound;
  const reference::ScanOutcome outcome = reference::scan_outcome(0.0, q, engine::FastScanner(1));
  EXPECT_EQ(outcome.reports, "");
  ASSERT_FALSE(outcome.fault.has_value());
  for (std::size_t l = 0; l < q.mindist.size(); ++l) {
    EXPECT_NEAR(outcome.arcrad[l], 2.0 * q.mindist[l].value(), 4e-16 * q.mindist[l].value()) << l;
    EXPECT_EQ(outcome.crossings[l], 1) << l;
  }
}

TEST(PassArcScan, RowOfFiveCellsAsTheReportWritesThem) {
  const RunQuantities q = quantities(800.0, 98.0, 1.0);
  console::MemoryOutput out;
  report::DialogueReport report(out);
  for (real sum : scan_latitude(RAD * 42.0, q)) report.cell(average_time(sum, q.nrsteps).value());
  EXPECT_EQ(out.text(), "        74.5        50.8        35.0         9.1         0.5");
}

}  // namespace
