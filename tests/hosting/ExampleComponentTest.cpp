// The example component module (examples/component) probes cleanly: both
// instrument classes, their automatable parameters and nested unit paths.
#include <gtest/gtest.h>

#include "TestSupport.h"

using namespace zoqtest;

namespace {

// Runs the probe on the built DuoSynth module and compares the whole info file with one literal
// text. The text starts with the number of classes; each class then gives its name and parameter
// count, and each parameter its identifier, title, number of unit names and those names from the
// outermost inwards.
TEST(ExampleComponent, DuoSynthListsBothInstrumentsWithTheirUnitPaths)
{
    TempDir dir;
    auto output = dir / "info.txt";
    RunResult run = RunProbe({std::string(ZOQ_EXAMPLE_PLUGIN_DIR) + "/DuoSynth.zoq3", output.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Attack reads as 4206, its title, a 2 and two names, while Master has a 0 and so no name
    // lines.
    EXPECT_EQ(ReadFile(output), "2\n"
                                "Duo Lead\n7\n"
                                "4201\nWave\n2\nOscillators\nOsc 1\n"
                                "4202\nLevel\n2\nOscillators\nOsc 1\n"
                                "4203\nDetune\n2\nOscillators\nOsc 2\n"
                                "4204\nCutoff\n1\nFilter\n"
                                "4205\nResonance\n1\nFilter\n"
                                "4206\nAttack\n2\nFilter\nEnvelope\n"
                                "4207\nVolume\n1\nAmp\n"
                                "Duo Pad\n5\n"
                                "4301\nLevel\n2\nLayers\nLayer A\n"
                                "4302\nLevel\n2\nLayers\nLayer B\n"
                                "4303\nSpread\n1\nLayers\n"
                                "4304\nReverb Mix\n1\nEffects\n"
                                "4305\nMaster\n0\n");
}

}  // namespace
