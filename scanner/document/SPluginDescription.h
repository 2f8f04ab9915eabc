// The outline of a probe's description of one plug-in (CDescriptionReader
// reads it from the description's text, which a result keeps whole): the
// classes of a component module in the order the factory lists them, or the
// one legacy plug-in, each with how far the probe got with its parameters;
// the result the probe wrote and whether it ended. The parameters stay in
// the text: each read class knows the line that lists them, so an outline
// costs a few strings a class, whatever the number of parameters.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct SPluginDescription {
    // Why the probe could not read a class's parameters: the step it was at
    // and its one-line reason.
    struct SFailure {
        std::string step;
        std::string error;
    };

    // How far the probe got with the parameters of a class, or of the legacy
    // plug-in.
    struct SParameters {
        bool begun = false;               // the probe began reading them
        bool begunBeforeResult = false;   // ... before it wrote its result: read as an instrument
        std::optional<size_t> line;       // the offset of the line that lists them in the text
        std::optional<SFailure> failure;  // or why they could not be read

        // Begun, and neither listed nor refused: the probe ended while it read them.
        bool Unfinished() const { return begun && !line && !failure; }
    };

    // One class the factory of a component module lists.
    struct SClass {
        long long index = 0;  // its place in the factory's list
        std::string id;       // its identifier, in the identifier's text form
        std::string category;
        std::string subCategories;  // empty where the factory gives none
        std::string name;
        bool instrument = false;
        SParameters parameters;
    };

    // The legacy plug-in.
    struct SLegacy {
        long long category = 0;  // the plug-in's answer to the category request
        std::string name;        // as the plug-in wrote it
        SParameters parameters;
    };

    bool begun = false;  // the header line was read
    std::string kind;    // "component" or "legacy", as the header says
    std::vector<SClass> classes;
    std::optional<SLegacy> legacy;
    std::optional<int> result;           // the result code the probe wrote
    bool ended = false;                  // the probe wrote its last line
    std::optional<long long> lastBegun;  // the index of the parameters the probe began last
    // The step the probe took last outside the reading of a class, while no
    // class was read after it: a probe that died there died in that step.
    std::string lastStep;
    // Why the plug-in as a whole could not be read, or was not probed: the
    // reason the probe also writes on its standard error.
    std::optional<SFailure> failure;

    // The parameters of the class listed with `index` (the first such), or
    // of the legacy plug-in (any index); null when there is none.
    const SParameters* ParametersOf(long long index) const;
    SParameters* ParametersOf(long long index);

    // The parameters the probe began last, when it did not finish them: it
    // ended while it read them. Null otherwise.
    const SParameters* Unfinished() const;
};
