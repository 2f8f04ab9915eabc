/*
 * Holds the names that the rules in PluginRules.cpp match against a plug-in's base name, as
 * constant data with no code of its own.
 */
#include "driver/NameLists.h"

const std::array<std::string_view, 14> kIgnoredPluginNames = {
    "grainverb",
    "tapecho",
    "flanjet",
    "chorale",
    "pitchlet",
    "limitron",
    "Tessera Pro Plug-in Set",
    "Tessera Artist Plug-in Set",
    "Tessera Elements Plug-in Set",
    "Meridian Plug-in Set",
    "Tessera LE Plug-in Set",
    "Tessera AI Plug-in Set",
    "Quadrant Tools 32",
    "Quadrant Tools 64",
};

const std::array<std::string_view, 2> kFixedRecordInstrumentNames = {
    "Aurelia",
    "Boreal",
};

// Matching takes whole names, so "Solenne" does not cover "Solenne Player" and each variant needs
// its own entry.
const std::array<std::string_view, 7> kListedInstrumentNames = {
    "Cadenza", "Solenne", "Solenne Player", "Solenne Player Free Edition", "Grand Hall Piano", "Nimbus", "Nimbus_x64",
};

const std::string_view kComponentDllInstrumentName = "Vireo";
