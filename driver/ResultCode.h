// Result codes of one probe run; each is also the process exit status. The
// readers answer the codes of loading and reading, the probe those of the
// name rules and the writing, and the scanner turns each into a status.
#pragma once

enum ResultCode : int {
    kResultSuccess = 0,        // a reader succeeded and the writer ran
    kResultListed = 1,         // a listed instrument: nothing loaded or written
    kResultFixedRecord = 2,    // a fixed-record instrument: the file was written
    kResultIgnored = 3,        // no usable base name, or on the ignore list
    kResultBadArguments = 4,   // missing or empty paths
    kResultCannotLoad = 5,     // legacy: no bundle, or its executable does not load
    kResultNoEntry = 6,        // legacy: neither entry is exported
    kResultNoInstance = 7,     // no extension, no legacy instance, no component module
    kResultNotInstrument = 8,  // not a synthesizer / no instrument class
    kResultNoRule = 9,         // internal: no name rule applies, go on
    kResultWriteFailed = 10,   // the info file could not be written
    kResultPluginExited = 11,  // the plug-in called exit() while its code ran
};
