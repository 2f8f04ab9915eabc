// The scan document's layout and the name of each of its fields, in one
// place. The writers (CScanDocument for the document's own levels,
// CProbeResultJson for a plug-in's entry) and the readers (CScanDocument-
// Reader for the report, CProbeResultJson::Read for the cache's take-over of
// its old JSON file, whose entries have this layout) take every name from
// here; schema/scan.schema.json describes the same layout to other programs.
//
//   document:    {formatVersion, scannerVersion, probe, folders: [path, ...],
//                 skippedFolders: [skipped, ...], excluded: [exclusion, ...],
//                 containment, plugins: [entry, ...] (sorted by path), summary}
//   skipped:     {path, reason}
//   exclusion:   {pattern, plugins, folders}
//   containment: {processes, network, files, landlock, memory, syscalls}
//   entry:       {path, kind, status, exitCode, signal, durationMs, cached,
//                 limit, error (only when there is something to say),
//                 output (only when the probe wrote anything),
//                 instruments: [instrument, ...],
//                 classes: [class, ...] (component) | description (legacy)}
//   output:      {stdout, stderr}
//   instrument:  {name, parameters: [parameter, ...]}
//   parameter:   {id, name, unitPath: [unit, ...] (outermost first)}
//   class:       {index, id, category, subCategories, name, instrument,
//                 parameters: [parameter, ...] | null, failure}
//   description: {category, name, instrument, parameters: [parameter, ...]
//                 | null, failure} | null
//   failure:     {step, error} | null
//   summary:     {total, cached, byStatus: {status name: count, ...}}
//
// An entry's path holds U+FFFD where the path's bytes are not UTF-8; such an
// entry also has pathBytes (after path): the path's bytes in hexadecimal.
//
// The events of a scan (CScanEvents, schema/events.schema.json), one object
// a line, each with its kind first in "event" (warnings may come before the
// start):
//   start:   {event, formatVersion, scannerVersion, probe, folders,
//             skippedFolders, containment (as the document's), total}
//   probing: {event, path[, pathBytes]}
//   result:  {event, done, total, plugin: entry}
//   warning: {event, message}
//   writing: {event}
//   end:     {event, outcome: "complete" | "failed" | "interrupted",
//             error (only when failed), summary}
//
// The members stand in this order. A new field gets its name here, is
// written where its object is written, is read by the readers that want it
// (each passes over fields it does not know) and is described in the
// schema; a change that a reader would have to tell apart raises
// CScanDocument::kFormatVersion.
#pragma once

#include <string_view>

namespace ScanKey {

namespace Document {
inline constexpr std::string_view kFormatVersion = "formatVersion";
inline constexpr std::string_view kScannerVersion = "scannerVersion";
inline constexpr std::string_view kProbe = "probe";
inline constexpr std::string_view kFolders = "folders";
inline constexpr std::string_view kSkippedFolders = "skippedFolders";
inline constexpr std::string_view kExcluded = "excluded";
inline constexpr std::string_view kContainment = "containment";
inline constexpr std::string_view kPlugins = "plugins";
inline constexpr std::string_view kSummary = "summary";
}  // namespace Document

namespace Skipped {
inline constexpr std::string_view kPath = "path";
inline constexpr std::string_view kReason = "reason";
}  // namespace Skipped

namespace Exclusion {
inline constexpr std::string_view kPattern = "pattern";
inline constexpr std::string_view kPlugins = "plugins";
inline constexpr std::string_view kFolders = "folders";
}  // namespace Exclusion

namespace Containment {
inline constexpr std::string_view kProcesses = "processes";
inline constexpr std::string_view kNetwork = "network";
inline constexpr std::string_view kFiles = "files";
inline constexpr std::string_view kLandlock = "landlock";
inline constexpr std::string_view kMemory = "memory";
inline constexpr std::string_view kSyscalls = "syscalls";
}  // namespace Containment

namespace Entry {
inline constexpr std::string_view kPath = "path";
inline constexpr std::string_view kPathBytes = "pathBytes";
inline constexpr std::string_view kKind = "kind";
inline constexpr std::string_view kStatus = "status";
inline constexpr std::string_view kExitCode = "exitCode";
inline constexpr std::string_view kSignal = "signal";
inline constexpr std::string_view kDurationMs = "durationMs";
inline constexpr std::string_view kCached = "cached";
inline constexpr std::string_view kLimit = "limit";
inline constexpr std::string_view kError = "error";
inline constexpr std::string_view kOutput = "output";
inline constexpr std::string_view kInstruments = "instruments";
inline constexpr std::string_view kClasses = "classes";
inline constexpr std::string_view kDescription = "description";
}  // namespace Entry

namespace Output {
inline constexpr std::string_view kStdout = "stdout";
inline constexpr std::string_view kStderr = "stderr";
}  // namespace Output

namespace Instrument {
inline constexpr std::string_view kName = "name";
inline constexpr std::string_view kParameters = "parameters";
}  // namespace Instrument

namespace Parameter {
inline constexpr std::string_view kId = "id";
inline constexpr std::string_view kName = "name";
inline constexpr std::string_view kUnitPath = "unitPath";
}  // namespace Parameter

// A class of a component module, and the description of a legacy plug-in,
// which has no index, identifier or sub-categories and whose category is a
// number.
namespace Class {
inline constexpr std::string_view kIndex = "index";
inline constexpr std::string_view kId = "id";
inline constexpr std::string_view kCategory = "category";
inline constexpr std::string_view kSubCategories = "subCategories";
inline constexpr std::string_view kName = "name";
inline constexpr std::string_view kInstrument = "instrument";
inline constexpr std::string_view kParameters = "parameters";
inline constexpr std::string_view kFailure = "failure";
}  // namespace Class

namespace Failure {
inline constexpr std::string_view kStep = "step";
inline constexpr std::string_view kError = "error";
}  // namespace Failure

namespace Summary {
inline constexpr std::string_view kTotal = "total";
inline constexpr std::string_view kCached = "cached";
inline constexpr std::string_view kByStatus = "byStatus";
}  // namespace Summary

namespace Event {
inline constexpr std::string_view kEvent = "event";
inline constexpr std::string_view kTotal = "total";
inline constexpr std::string_view kDone = "done";
inline constexpr std::string_view kPlugin = "plugin";
inline constexpr std::string_view kMessage = "message";
inline constexpr std::string_view kOutcome = "outcome";
inline constexpr std::string_view kError = "error";
inline constexpr std::string_view kSummary = "summary";
// The kinds of event, the values of kEvent.
inline constexpr std::string_view kStart = "start";
inline constexpr std::string_view kProbing = "probing";
inline constexpr std::string_view kResult = "result";
inline constexpr std::string_view kWarning = "warning";
inline constexpr std::string_view kWriting = "writing";
inline constexpr std::string_view kEnd = "end";
}  // namespace Event

}  // namespace ScanKey
