/*
 * Runs the probe on a plug-in and turns what it left behind into values a test can compare.
 * ProbePlugin starts the run, collects the info file and, for the describing form, hands the
 * description file to ReadDescription, which cuts it at line feeds into JSON values. The queries
 * of SDescription then search those lines from the front, so their answers depend on the lines
 * keeping the file's order.
 */
#include "DescriptionLines.h"

namespace zoqtest {

using json = nlohmann::json;

int SDescription::Result() const
{
    const int at = Position("result");
    return at < 0 ? -1 : lines[static_cast<size_t>(at)]["result"].get<int>();
}

bool SDescription::Ended() const
{
    // Compares the whole object, so an end line with a further member would not count.
    return !lines.empty() && lines.back() == json{{"end", true}};
}

std::vector<json> SDescription::With(const std::string& key) const
{
    std::vector<json> found;
    for (const json& line : lines) {
        if (line.contains(key)) {
            found.push_back(line);
        }
    }
    return found;
}

int SDescription::Position(const std::string& key, const json& value) const
{
    for (size_t i = 0; i < lines.size(); ++i) {
        // A null `value` matches whatever the key holds. `contains` is false for anything but an
        // object, so lines that failed to parse are passed over.
        if (lines[i].contains(key) && (value.is_null() || lines[i][key] == value)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

SDescription ReadDescription(const std::filesystem::path& file)
{
    SDescription description;
    if (!std::filesystem::exists(file)) {
        description.wellFormed = false;
        return description;
    }
    description.text = ReadFile(file);
    size_t start = 0;
    while (start < description.text.size()) {
        const size_t end = description.text.find('\n', start);
        if (end == std::string::npos) {
            description.cut = true;
            break;
        }
        const std::string_view text = std::string_view(description.text).substr(start, end - start);
        // A list of millions is checked, not held: its objects would take
        // more memory than a test may.
        if (text.size() > SDescription::kLargeLine) {
            // `accept` takes any JSON value, so the first character must show that it is an
            // object.
            if (!json::accept(text) || text.front() != '{') {
                description.wellFormed = false;
            }
            description.lines.push_back({{"large", text.size()}});
        } else {
            // With exceptions off, a bad line parses to a discarded value. It is still stored,
            // which keeps positions equal to line numbers in the file.
            json line = json::parse(text, nullptr, false);
            if (!line.is_object()) {
                description.wellFormed = false;
            }
            description.lines.push_back(std::move(line));
        }
        start = end + 1;
    }
    return description;
}

SProbeRun ProbePlugin(const std::filesystem::path& plugin, const std::filesystem::path& folder, bool describe)
{
    const auto output = folder / "info.txt";
    const auto described = folder / "description.jsonl";
    SProbeRun probe;
    probe.run = describe ? RunProbe({"--describe", described.string(), plugin.string(), output.string()})
                         : RunProbe({plugin.string(), output.string()});
    probe.wrote = std::filesystem::exists(output);
    if (probe.wrote) {
        probe.info = ReadFile(output);
    }
    if (describe) {
        probe.description = ReadDescription(described);
    }
    return probe;
}

bool DiedOf(const RunResult& run, int signal, const char* sanitizerWord)
{
    return run.signal == signal || (run.exitCode > 0 && run.err.find(sanitizerWord) != std::string::npos);
}

}  // namespace zoqtest
