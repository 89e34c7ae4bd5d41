// package_checks.cpp: the checks of a package's settings against its payload.
#include "package_checks.h"

#include <map>

#include "code_page.h"
#include "name_rules.h"
#include "entry_texts.h"
#include "package_entries.h"
#include "safe_name.h"

namespace {

// Gives the stored text of entry id, or an empty string when the entry is absent, so every check
// below treats a missing entry and an empty one alike.
std::string Text(const StringEntries& entries, int id) {
    auto it = entries.find(static_cast<uint16_t>(id));
    return it == entries.end() ? std::string() : it->second;
}

void Add(std::vector<PackageFinding>* findings, FindingLevel level, const std::string& message) {
    findings->push_back(PackageFinding{level, message});
}

// The program count comes from the stored entry text; a count of 0 or less ends the checks here,
// so no per-program finding and no in-place or ask-folder conflict is reported.
void CheckPrograms(const PackageFacts& facts, std::vector<PackageFinding>* findings) {
    // Converts code-page bytes to UTF-8 only for the messages; every comparison below works on the
    // stored bytes.
    const auto utf8 = [&facts](const std::string& text) { return Utf8OfCodePage(facts.codePage, text); };
    const int64_t count = ReadNumber((Text(facts.entries, EntryProgramCount)).c_str());
    if (count <= 0) return;
    const bool inPlace = (IsFlagOn((Text(facts.entries, EntryExtractInPlace)).c_str()) != 0);
    const bool askFolder = (IsFlagOn((Text(facts.entries, EntryAskForFolder)).c_str()) != 0);
    // One finding covers both settings: when in-place and ask-folder are both on, only the
    // in-place wording appears.
    if (inPlace || askFolder) {
        Add(findings, FindingLevel::Forcible,
            std::string("kestrel never starts programs when it ") +
                (inPlace ? "extracts beside the package (in-place)" : "lets the user pick the folder (ask-folder)") +
                ", but the package names " + std::to_string(count) + " program(s); drop the programs or that setting");
    }
    // Payload names and beside-cabinet names go into one map keyed by WindowsNameKey, the same key
    // CheckNames uses, so a program entry matches a stored name whenever their keys agree; the
    // bool value itself is never read.
    std::map<std::u16string, bool> known;
    for (const std::string& name : facts.names) known[WindowsNameKey(facts.codePage, name)] = true;
    for (const std::string& name : facts.besideNames) known[WindowsNameKey(facts.codePage, name)] = true;
    // Entry ids run from the base plus 0, while messages count from 1: the third program is read
    // from EntryProgramBase + 2 and reported as "program 3". A count above maxPrograms checks only
    // the first maxPrograms programs.
    for (int64_t k = 0; k < count && k < maxPrograms; ++k) {
        const std::string file = Text(facts.entries, EntryProgramBase + static_cast<int>(k));
        const std::string arguments = Text(facts.entries, EntryArgumentsBase + static_cast<int>(k));
        // An empty file name skips the remaining checks for that program, including the arguments
        // check.
        if (file.empty()) {
            Add(findings, FindingLevel::Forcible, "program " + std::to_string(k + 1) + " has no file name");
            continue;
        }
        // The outside-payload test comes first, so the not-in-payload finding is reached only for
        // an entry inside the payload, and only when namesKnown says the payload's names were
        // read.
        if (!IsProgramEntryInsidePayload(file.c_str())) {
            // kestrel starts it as configured but never deletes it; a vendor
            // who names a system program on purpose builds with --force.
            Add(findings, FindingLevel::Forcible,
                "the program \"" + utf8(file) +
                    "\" lies outside the payload (an absolute path, a drive, \"..\", a device name or a character "
                    "Windows refuses); name a file of the payload, relative to it, or build with --force to start a "
                    "program outside it on purpose");
        } else if (facts.namesKnown && known.count(WindowsNameKey(facts.codePage, file)) == 0) {
            Add(findings, FindingLevel::Forcible,
                "the program \"" + utf8(file) +
                    "\" is not in the payload; name it by its path below the payload folder, with '\\' between "
                    "folders");
        }
        // Matches the exact text <tempdir> followed by a double quote; this is only a Warning, so
        // it never fails a build.
        if (arguments.find("<tempdir>\"") != std::string::npos) {
            Add(findings, FindingLevel::Warning,
                "the arguments of \"" + utf8(file) +
                    "\" put <tempdir> right before a closing quote; <tempdir> ends in a backslash, which escapes "
                    "that quote for most programs (write \"<tempdir>.\" or leave the quotes out)");
        }
    }
}

// Each stored name is tested against kestrel's name rule with workFolderPrefixChars of room. The
// first name with a given key is remembered, and each later one is reported against it: for
// "A.txt", "a.TXT" and "A.TXT", two findings are added, both naming "A.txt".
void CheckNames(const PackageFacts& facts, std::vector<PackageFinding>* findings) {
    std::map<std::u16string, std::string> seen;
    for (const std::string& name : facts.names) {
        const std::string shown = Utf8OfCodePage(facts.codePage, name);
        std::string reason;
        if (!CheckStoredName(name, workFolderPrefixChars, &reason)) {
            Add(findings, FindingLevel::Forcible, "the file \"" + shown + "\" would be skipped: " + reason);
        }
        const std::u16string key = WindowsNameKey(facts.codePage, name);
        auto it = seen.find(key);
        if (it != seen.end()) {
            Add(findings, FindingLevel::Forcible,
                "the files \"" + it->second + "\" and \"" + shown +
                    "\" differ only in capitals; Windows takes them for one file, so one would replace the other");
        } else {
            seen[key] = shown;
        }
    }
}

// Nothing is checked when the payload was not looked at. At most one finding is added. A cabinet
// that is first of a set and has additional cabinets named reports no cabinetProblem, because the
// last branch requires it not to be first of a set.
void CheckCabinet(const PackageFacts& facts, std::vector<PackageFinding>* findings) {
    if (!facts.cabinetKnown) return;
    const bool othersNamed = !Text(facts.entries, EntryAdditionalCabinets).empty();
    if (facts.cabinetLaterOfSet) {
        Add(findings, FindingLevel::Forcible,
            "the payload cabinet continues an earlier cabinet of a set; the payload must be a whole cabinet or the "
            "first of a set");
    } else if (facts.cabinetFirstOfSet && !othersNamed) {
        Add(findings, FindingLevel::Forcible,
            "the payload cabinet is the first of a set, but the package names no additional cabinets "
            "(--additional) through which kestrel would find the others");
    } else if (!facts.cabinetFirstOfSet && !facts.cabinetProblem.empty()) {
        Add(findings, FindingLevel::Forcible, "the payload does not extract: " + facts.cabinetProblem);
    }
}

}  // namespace

// Only the presence of entries 103 and 115 is tested; their texts are not compared, so an empty
// text still counts.
bool IsKestrelStubStrings(const StringEntries& entries) { return entries.count(103) != 0 && entries.count(115) != 0; }

// The stub finding is raised only when the stub was read. Findings follow a fixed order: stub,
// programs, names, cabinet.
std::vector<PackageFinding> CheckPackageFacts(const PackageFacts& facts) {
    std::vector<PackageFinding> findings;
    if (facts.stubKnown && !facts.stubIsKestrel) {
        Add(&findings, FindingLevel::Error,
            "the stub is not kestrel.exe: its string table lacks kestrel's own texts (103 and 115); build on "
            "kestrel.exe");
    }
    CheckPrograms(facts, &findings);
    CheckNames(facts, &findings);
    CheckCabinet(facts, &findings);
    return findings;
}
