/*
 * Compares a baseline recording with the current device and prints the differences as text or
 * JSON. showDifferences opens the recording, evaluates the current device, then makes the
 * recording current and evaluates that, so both states come from the same evaluation code. The
 * current device is shared state, which fixes this order. A change names its concept by an index
 * into stateConcepts(), where both writers look up what to print for it.
 */
#include "cli/diff_command.hpp"

#include "cli/state_changes.hpp"
#include "core/profile.hpp"
#include "foundation/display_text.hpp"
#include "foundation/format.hpp"
#include "platform/snapshot/snapshot_device.hpp"
#include "render/json_writer.hpp"

namespace tarnwick {
namespace {
const char* whatName(StateChange::What what) {
    switch (what) {
        case StateChange::What::Appeared:
            return "appeared";
        case StateChange::What::Disappeared:
            return "disappeared";
        case StateChange::What::Changed:
            // Leaves the switch for the return below, which also gives a result for a value
            // outside the enumerators.
            break;
    }
    return "changed";
}

// Joins the fields with "; ". In a changed row a field going from "ro" to empty reads "mode: ro →
// (none)", so that a lost value stays visible.
std::string fieldsText(const StateChange& change) {
    std::string text;
    for (const auto& field : change.fields) {
        std::string part;
        if (change.what == StateChange::What::Changed) {
            part = field.name + ": " + (field.before.empty() ? "(none)" : field.before) + " → " +
                   (field.after.empty() ? "(none)" : field.after);
        } else {
            const std::string& value =
                change.what == StateChange::What::Appeared ? field.after : field.before;
            // In a row that appeared or disappeared, an empty field says nothing and is dropped.
            // When all are empty the text is empty too, and writeText leaves out the parentheses.
            if (value.empty()) continue;
            part = field.name + ": " + value;
        }
        text += (text.empty() ? "" : "; ") + part;
    }
    return text;
}

// At most this many notes of a change in text; --json gives them all.
constexpr std::size_t kNotesShown = 8;

void writeText(const StateComparison& comparison, std::ostream& out) {
    const auto& concepts = stateConcepts();
    // Starts one past the last valid index, so the first change prints its heading. A heading is
    // printed whenever the index differs from the previous change's, so changes of one concept
    // must be adjacent to share one.
    std::size_t heading = concepts.size();
    for (const auto& change : comparison.changes) {
        if (change.concept_ != heading) {
            heading = change.concept_;
            out << concepts[heading].heading << "\n";
        }
        const std::string fields = fieldsText(change);
        out << format("  %-11s %s%s\n", whatName(change.what), displayText(change.key),
                      fields.empty() ? std::string() : " (" + displayText(fields) + ")");
        for (std::size_t i = 0; i < change.notes.size() && i < kNotesShown; ++i)
            out << "              " << displayText(change.notes[i]) << "\n";
        // With 11 notes, 8 are printed and this says "and 3 more".
        if (change.notes.size() > kNotesShown)
            out << "              and " << change.notes.size() - kNotesShown << " more\n";
    }
    if (comparison.changes.empty()) out << "No differences.\n";
    // Concepts left out of the comparison are named even after "No differences.", and do not
    // affect the exit status.
    if (!comparison.notCompared.empty()) {
        std::string names;
        for (const std::size_t i : comparison.notCompared)
            names += (names.empty() ? "" : ", ") + std::string(concepts[i].heading);
        out << "Not compared (only one side reports it): " << names << "\n";
    }
}

void writeJson(const StateComparison& comparison, std::ostream& out) {
    const auto& concepts = stateConcepts();
    JsonWriter writer;
    writer.beginObject().key("format").value(kJsonFormat).key("changes").beginArray();
    for (const auto& change : comparison.changes) {
        writer.beginObject()
            .key("kind")
            .value(concepts[change.concept_].kind)
            .key("change")
            .value(whatName(change.what))
            .key("key")
            .value(change.key)
            .key("fields")
            .beginArray();
        for (const auto& field : change.fields) {
            writer.beginObject().key("name").value(field.name);
            // A changed field has both "old" and "new", the other kinds just one of them. Empty
            // values are written here, unlike in the text.
            if (change.what != StateChange::What::Appeared) writer.key("old").value(field.before);
            if (change.what != StateChange::What::Disappeared) writer.key("new").value(field.after);
            writer.endObject();
        }
        writer.endArray().key("notes").beginArray();
        for (const auto& note : change.notes)
            writer.value(note);
        writer.endArray().endObject();
    }
    writer.endArray().key("notCompared").beginArray();
    for (const std::size_t i : comparison.notCompared)
        writer.value(concepts[i].kind);
    writer.endArray().endObject();
    out << writer.str() << "\n";
}

}  // namespace

std::shared_ptr<Device> openBaseline(const std::string& path) {
    auto old = SnapshotDevice::open(path);
    if (old->profileName() != currentProfile().name) {
        throw SnapshotError(path + ": a recording of a " + old->profileName() +
                            " device cannot be compared with a " + currentProfile().name +
                            " device");
    }
    return old;
}

DeviceState stateOfDevice(std::shared_ptr<Device> device) {
    // Has to come first: evaluateDeviceState takes no device and works on the current one.
    setCurrentDevice(std::move(device));
    return evaluateDeviceState();
}

int showDifferences(const Options& options, std::ostream& out, std::ostream& err) {
    std::shared_ptr<Device> old;
    try {
        // The caller must have set options.baseline. Opening it first ends the run with 2 before
        // anything is evaluated or printed to out.
        old = openBaseline(*options.baseline);
    } catch (const SnapshotError& e) {
        err << "tarnwick: cannot use baseline file: " << e.what() << "\n";
        return 2;
    }
    // Needs its own statement before stateOfDevice replaces the current device. As an argument of
    // compareStates it could be evaluated second, since C++ leaves that order open, and would then
    // describe the recording.
    const DeviceState after = evaluateDeviceState();
    const StateComparison comparison = compareStates(stateOfDevice(std::move(old)), after);
    if (options.json) {
        writeJson(comparison, out);
    } else {
        writeText(comparison, out);
    }
    return comparison.changes.empty() ? 0 : 1;
}

}  // namespace tarnwick
