// The answers on which the program's scan is held against the
// straightforward one, both in whole dialogues and sum by sum.
#pragma once

namespace differential {

// Inputs chosen for what they give: reports from the elevation circles
// (heights at and below 0), TLOSS and DOMAIN reports in the scan (huge and
// infinite inclinations, inclinations outside 0 to 180 degrees), node
// positions on the observer's meridian (steps of 360/(2m+1) degrees; at 360
// the one node position has dlon = 0 exactly), a whole-number and a
// fractional nrsteps, n = 0 and 1, steps fine enough for the threaded scan
// (0.5 degrees and less), and the faults: 0/0 for an infinite step, division
// by zero at height -REARTH, overflow for a huge height.
struct Case {
  const char* height;
  const char* inclination;
  const char* step;
};

inline constexpr Case fixed_cases[] = {
    {"800", "98", "1"},          {"500", "51.6", "1"},       {"35786", "0", "2"},      {"800", "120", "3"},
    {"800", "98", "7"},          {"800", "98", "0.012"},     {"800", "98", "360"},     {"800", "98", "400"},
    {"800", "98", "1e999"},      {"0", "98", "1"},           {"-1", "98", "1"},        {"-6378.145", "98", "1"},
    {"1e200", "98", "1"},        {"1e999", "98", "1"},       {"-1e999", "45", "5"},    {"800", "1e12", "180"},
    {"800", "1e12", "0.45"},     {"800", "-1e12", "2"},      {"800", "1e999", "0.45"}, {"800", "-1e999", "4"},
    {"800", "200", "0.4"},       {"800", "-30", "0.45"},     {"800", "270", "1"},      {"800", "2.5e11", "1"},
    {"800", "1.2e11", "0.35"},   {"-4.6e-13", "98", "0.45"}, {"1e-13", "98", "8"},     {"-20000", "98", "1"},
    {"800", "98", "0.17991004"}, {"500", "0", "0.24"},       {"800", "98", "24"},      {"800", "98", "120"},
    {"800", "90", "0.5"},        {"800", "180", "0.5"},      {"150000", "60", "0.3"},  {"-12756.29", "10", "1"},
};

}  // namespace differential
