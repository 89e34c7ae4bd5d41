// package_file.cpp: TOML (toml++) to a build request and back.
#include "package_file.h"

#include <filesystem>
#include <set>
#include <sstream>

#include <toml++/toml.h>

#include "dos_time.h"
#include "host_files.h"

namespace {

using Keys = std::set<std::string>;

// An empty path stays empty, and a path that cannot be made absolute is returned unchanged;
// lexically_normal drops "." and ".." segments as text, without touching the disk.
std::string Absolute(const std::string& path) {
    if (path.empty()) return path;
    std::error_code code;
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::u8path(path), code);
    return code ? path : absolute.lexically_normal().u8string();
}

// Reads keys of one TOML table into existing fields. Each reader leaves its field untouched when
// the key is absent, so values set earlier survive. On a wrongly typed value it writes "where:
// "key" message" to the shared error and returns false.
class TableReader {
public:
    TableReader(const toml::table& table, std::string where, std::string base, std::string* error)
        : table_(table), where_(std::move(where)), base_(std::move(base)), error_(error) {}

    // False with a message for a key that is not among known.
    bool OnlyKeys(const Keys& known) {
        // The first unknown key met fails the whole table. The message lists the known keys in
        // std::set order, which is sorted.
        for (auto&& [key, node] : table_) {
            if (known.count(std::string(key.str())) == 0) {
                return Fail(std::string(key.str()), "is no setting here (known: " + Join(known) + ")");
            }
        }
        return true;
    }
    bool Text(const char* key, std::string* value) {
        const toml::node* node = table_.get(key);
        if (node == nullptr) return true;
        if (!node->is_string()) return Fail(key, "must be a text in quotes");
        *value = node->as_string()->get();
        return true;
    }
    // A relative text gets base_ prepended by plain concatenation, with no separator added. A key
    // given as "" clears the field, while an absent key keeps it.
    bool Path(const char* key, std::string* value) {
        std::string text;
        if (!Text(key, &text)) return false;
        if (!text.empty()) {
            const std::filesystem::path path = std::filesystem::u8path(text);
            *value = path.is_absolute() || base_.empty() ? text : base_ + text;
        } else if (table_.get(key) != nullptr) {
            *value = "";
        }
        return true;
    }
    bool Flag(const char* key, bool* value) {
        const toml::node* node = table_.get(key);
        if (node == nullptr) return true;
        if (!node->is_boolean()) return Fail(key, "must be true or false");
        *value = node->as_boolean()->get();
        return true;
    }
    // Negative numbers and numbers above limit are refused. The given flag is set only after the
    // value is stored, so it stays false on absence or failure.
    bool Number(const char* key, uint64_t limit, uint64_t* value, bool* given = nullptr) {
        const toml::node* node = table_.get(key);
        if (node == nullptr) return true;
        if (!node->is_integer() || node->as_integer()->get() < 0 ||
            static_cast<uint64_t>(node->as_integer()->get()) > limit) {
            return Fail(key, "must be a whole number from 0 to " + std::to_string(limit));
        }
        *value = static_cast<uint64_t>(node->as_integer()->get());
        if (given != nullptr) *given = true;
        return true;
    }
    // A list of texts, joined with commas as the entry stores it.
    bool List(const char* key, std::string* value) {
        const toml::node* node = table_.get(key);
        if (node == nullptr) return true;
        if (!node->is_array()) return Fail(key, "must be a list of texts, [\"a.cab\", \"b.cab\"]");
        std::string joined;
        for (const toml::node& item : *node->as_array()) {
            if (!item.is_string()) return Fail(key, "must be a list of texts");
            joined += (joined.empty() ? "" : ",") + item.as_string()->get();
        }
        *value = joined;
        return true;
    }
    bool Fail(const std::string& key, const std::string& message) {
        *error_ = where_ + ": \"" + key + "\" " + message;
        return false;
    }

private:
    static std::string Join(const Keys& keys) {
        std::string text;
        for (const std::string& key : keys) text += (text.empty() ? "" : ", ") + key;
        return text;
    }
    const toml::table& table_;
    std::string where_;
    std::string base_;
    std::string* error_;
};

// For a key present but not a table, wrongType is set and null is returned; for an absent key,
// null is returned with wrongType false.
const toml::table* SubTable(const toml::table& root, const char* name, bool* wrongType) {
    const toml::node* node = root.get(name);
    *wrongType = node != nullptr && !node->is_table();
    return node != nullptr ? node->as_table() : nullptr;
}

// Fills request from the root table in a fixed order: top-level keys, [payload], [[program]],
// [run], [cabinets], [parts], [integrity], [strings], [branding], [signing]. Fields whose keys are
// absent keep what request held before, and the first failure stops reading.
bool ReadTables(const toml::table& root, const std::string& where, const std::string& base, BuildRequest* request,
                std::string* error) {
    TableReader top(root, where, base, error);
    if (!top.OnlyKeys({"stub", "output", "codepage", "payload", "program", "run", "cabinets", "parts", "integrity",
                       "strings", "branding", "signing"}) ||
        !top.Path("stub", &request->stubPath) || !top.Path("output", &request->outputPath) ||
        !top.Text("codepage", &request->codePage)) {
        return false;
    }
    PackageSettings& settings = request->settings;
    bool wrong = false;
    // All sub-tables share the wrong flag. An absent table counts as success, and a present one
    // must pass OnlyKeys before its reader lambda runs.
    const auto table = [&](const char* name, const Keys& keys, auto&& read) {
        const toml::table* sub = SubTable(root, name, &wrong);
        if (wrong) {
            *error = where + ": [" + name + "] must be a table";
            return false;
        }
        if (sub == nullptr) return true;
        TableReader reader(*sub, where + " [" + name + "]", base, error);
        return reader.OnlyKeys(keys) && read(reader);
    };
    // Both folder and cabinet are accepted here. file-time is parsed only when non-empty, and
    // fixedStamp is set only after ParseDosStamp succeeds.
    if (!table("payload", {"folder", "cabinet", "compression", "file-time"}, [&](TableReader& r) {
            std::string fileTime;
            if (!r.Path("folder", &request->folder.folder) || !r.Path("cabinet", &request->cabinetPath) ||
                !r.Text("compression", &request->folder.method) || !r.Text("file-time", &fileTime)) {
                return false;
            }
            if (fileTime.empty()) return true;
            std::string problem;
            if (!ParseDosStamp(fileTime, &request->folder.stamp, &problem)) return r.Fail("file-time", problem);
            request->folder.fixedStamp = true;
            return true;
        })) {
        return false;
    }
    if (const toml::node* programs = root.get("program")) {
        if (!programs->is_array_of_tables()) {
            *error = where + ": programs are written [[program]] with file = \"...\"";
            return false;
        }
        // A present [[program]] list replaces the earlier programs rather than adding to them.
        settings.programs.clear();
        for (const toml::node& node : *programs->as_array()) {
            // as_table is valid for each item because is_array_of_tables was checked above. The
            // empty base matters only to Path, which program tables do not use.
            TableReader reader(*node.as_table(), where + " [[program]]", "", error);
            PackageProgram program;
            if (!reader.OnlyKeys({"file", "arguments"}) || !reader.Text("file", &program.file) ||
                !reader.Text("arguments", &program.arguments)) {
                return false;
            }
            if (program.file.empty()) return reader.Fail("file", "is missing: every [[program]] names its file");
            settings.programs.push_back(program);
        }
    }
    if (!table("run", {"cleanup", "progress", "in-place", "ask-folder", "browse-title"},
               [&](TableReader& r) {
                   // hasBrowseTitle is only ever set to true here, never cleared, so a title set
                   // before reading stays marked. A title given as "" still counts as given.
                   const bool hadTitle = root["run"]["browse-title"].is_string();
                   if (hadTitle) settings.hasBrowseTitle = true;
                   return r.Flag("cleanup", &settings.cleanupWorkDir) && r.Flag("progress", &settings.showProgress) &&
                          r.Flag("in-place", &settings.extractInPlace) &&
                          r.Flag("ask-folder", &settings.askForFolder) && r.Text("browse-title", &settings.browseTitle);
               }) ||
        !table("cabinets", {"additional", "optional"},
               [&](TableReader& r) {
                   return r.List("additional", &settings.additionalCabinets) &&
                          r.List("optional", &settings.optionalCabinets);
               }) ||
        !table("parts", {"count", "size", "head-size", "base"},
               [&](TableReader& r) {
                   // Starting from the current splitParts keeps the earlier count when the key is
                   // absent. The 999 limit also lets the cast to uint32_t hold the value
                   // unchanged.
                   uint64_t count = settings.splitParts;
                   std::string size;
                   if (!r.Number("count", 999, &count) ||
                       !r.Number("head-size", 0xFFFFFFFFull, &settings.headBytes, &settings.hasHeadBytes) ||
                       !r.Text("base", &settings.partBaseName) || !r.Text("size", &size)) {
                       return false;
                   }
                   settings.splitParts = static_cast<uint32_t>(count);
                   // size stays text so forms such as "500M" are accepted. An absent or empty size
                   // leaves partBytes as it was.
                   if (!size.empty() && !ParseByteSize(size, &request->partBytes)) {
                       return r.Fail("size", "must be a size such as \"500M\", \"64K\" or \"1000000\"");
                   }
                   return true;
               }) ||
        !table("integrity", {"marker", "check-off"}, [&](TableReader& r) {
            // hasMarker follows the key's presence as a text, so a marker of any length, even "",
            // is marked as given; its length is checked later by the assembly.
            if (root["integrity"]["marker"].is_string()) settings.hasMarker = true;
            return r.Text("marker", &settings.marker) && r.Flag("check-off", &settings.checkOff);
        })) {
        return false;
    }
    if (const toml::table* strings = SubTable(root, "strings", &wrong)) {
        for (auto&& [key, node] : *strings) {
            const std::string id(key.str());
            // The length check comes before stoul, so the conversion always sees at most five
            // digits and the 65535 test settles the range. Leading zeros are accepted: "00461"
            // stores under 461, so "461" and "0461" write the same override and one of them wins.
            if (id.empty() || id.size() > 5 || id.find_first_not_of("0123456789") != std::string::npos ||
                std::stoul(id) > 65535 || !node.is_string()) {
                *error = where + " [strings]: \"" + id + "\" must be an entry id from 0 to 65535 with a text";
                return false;
            }
            settings.overrides[static_cast<uint16_t>(std::stoul(id))] = node.as_string()->get();
        }
    }
    BrandingOptions& b = request->branding;
    SigningOptions& s = request->signing;
    return table("branding",
                 {"title", "icon", "file-version", "product-version", "company", "product-name", "description",
                  "copyright", "original-filename", "execution-level"},
                 [&](TableReader& r) {
                     // icon and the signing file keys go through Path, so they resolve against the
                     // package file's folder; the other keys are stored as written.
                     return r.Text("title", &b.title) && r.Path("icon", &b.iconPath) &&
                            r.Text("file-version", &b.fileVersion) && r.Text("product-version", &b.productVersion) &&
                            r.Text("company", &b.companyName) && r.Text("product-name", &b.productName) &&
                            r.Text("description", &b.fileDescription) && r.Text("copyright", &b.legalCopyright) &&
                            r.Text("original-filename", &b.originalFilename) &&
                            r.Text("execution-level", &b.executionLevel);
                 }) &&
           table("signing",
                 {"cert", "key", "pkcs12", "password-file", "password-env", "timestamp-url", "description", "url"},
                 [&](TableReader& r) {
                     return r.Path("cert", &s.certificatePath) && r.Path("key", &s.keyPath) &&
                            r.Path("pkcs12", &s.pkcs12Path) && r.Path("password-file", &s.passwordFile) &&
                            r.Text("password-env", &s.passwordEnv) && r.Text("timestamp-url", &s.timestampUrl) &&
                            r.Text("description", &s.description) && r.Text("url", &s.url);
                 });
}

// A TOML basic string.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04X", c);
                    out += escaped;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// Splits the comma-joined entry text back into a TOML list and skips empty segments: "a,,b" gives
// ["a", "b"] and "" gives []. The result reads back through List as "a,b", not "a,,b".
std::string ListText(const std::string& joined) {
    std::string out = "[";
    size_t start = 0;
    bool first = true;
    while (start < joined.size()) {
        size_t end = joined.find(',', start);
        if (end == std::string::npos) end = joined.size();
        if (end > start) {
            out += (first ? "" : ", ") + Quoted(joined.substr(start, end - start));
            first = false;
        }
        start = end + 1;
    }
    return out + "]";
}

const char* Bool(bool value) { return value ? "true" : "false"; }

}  // namespace

// A final K, M or G, in either case, multiplies by 1024, 1024² or 1024³: "500M" gives 500 ×
// 1048576 = 524288000. At most 12 digits are allowed, so stoull always gets a number it can
// convert. "0", "K" and "5X" are refused.
bool ParseByteSize(const std::string& text, uint64_t* bytes) {
    if (text.empty()) return false;
    uint64_t multiplier = 1;
    std::string digits = text;
    const char unit = digits.back();
    if (unit == 'K' || unit == 'k') multiplier = 1ull << 10;
    if (unit == 'M' || unit == 'm') multiplier = 1ull << 20;
    if (unit == 'G' || unit == 'g') multiplier = 1ull << 30;
    if (multiplier != 1) digits.pop_back();
    if (digits.empty() || digits.size() > 12 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *bytes = std::stoull(digits) * multiplier;
    return *bytes > 0;
}

// sourceName names the text both for toml++ and for error messages. A parse error becomes
// "source:line:column: description"; any other exception is not caught here.
bool ParsePackageText(const std::string& text, const std::string& baseFolder, const std::string& sourceName,
                      BuildRequest* request, std::string* error) {
    try {
        const toml::table root = toml::parse(text, sourceName);
        return ReadTables(root, sourceName, baseFolder, request, error);
    } catch (const toml::parse_error& failure) {
        std::ostringstream where;
        where << sourceName << ":" << failure.source().begin.line << ":" << failure.source().begin.column << ": "
              << failure.description();
        *error = where.str();
        return false;
    }
}

// Relative paths in the file resolve against the folder of path itself, not the working directory.
bool ReadPackageFile(const std::string& path, BuildRequest* request, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!ReadHostFile(path, &bytes, error)) return false;
    const std::string folder = HostFolderOf(path);
    return ParsePackageText(std::string(bytes.begin(), bytes.end()), folder, path, request, error);
}

// Writes a file that ReadPackageFile reads back into the same request. Paths are made absolute, so
// the folder the file is later read from does not matter. [cabinets] and [parts] are always
// written; [integrity], [strings] and [signing] are written only when they hold something.
std::string PackageFileText(const BuildRequest& request) {
    const PackageSettings& s = request.settings;
    std::ostringstream out;
    out << "# kestrel-pack package file: kestrel-pack build THIS-FILE\n";
    out << "stub = " << Quoted(Absolute(request.stubPath)) << "\n";
    out << "output = " << Quoted(Absolute(request.outputPath)) << "\n";
    out << "codepage = " << Quoted(request.codePage) << "\n";
    out << "\n[payload]\n";
    // Only one payload source is written, and a cabinet path wins over a folder.
    if (!request.cabinetPath.empty()) {
        out << "cabinet = " << Quoted(Absolute(request.cabinetPath)) << "\n";
    } else {
        out << "folder = " << Quoted(Absolute(request.folder.folder)) << "\n";
        out << "compression = " << Quoted(request.folder.method) << "\n";
        if (request.folder.fixedStamp) {
            out << "file-time = " << Quoted(FormatDosDateTime(request.folder.stamp.date, request.folder.stamp.time))
                << "\n";
        }
    }
    for (const PackageProgram& program : s.programs) {
        out << "\n[[program]]\nfile = " << Quoted(program.file) << "\n";
        if (!program.arguments.empty()) out << "arguments = " << Quoted(program.arguments) << "\n";
    }
    out << "\n[run]\ncleanup = " << Bool(s.cleanupWorkDir) << "\nprogress = " << Bool(s.showProgress)
        << "\nin-place = " << Bool(s.extractInPlace) << "\nask-folder = " << Bool(s.askForFolder) << "\n";
    // browse-title is written only when hasBrowseTitle is set, because reading the key back sets
    // that flag.
    if (s.hasBrowseTitle) out << "browse-title = " << Quoted(s.browseTitle) << "\n";
    out << "\n[cabinets]\nadditional = " << ListText(s.additionalCabinets)
        << "\noptional = " << ListText(s.optionalCabinets) << "\n";
    out << "\n[parts]\ncount = " << s.splitParts << "\n";
    // partBytes is written as quoted plain digits because the reader takes size as text;
    // ParseByteSize accepts digits without a unit.
    if (request.partBytes != 0) out << "size = " << Quoted(std::to_string(request.partBytes)) << "\n";
    if (s.hasHeadBytes) out << "head-size = " << s.headBytes << "\n";
    if (!s.partBaseName.empty()) out << "base = " << Quoted(s.partBaseName) << "\n";
    // check-off is written inside [integrity] whenever the section appears, even when it is false.
    if (s.hasMarker || s.checkOff) {
        out << "\n[integrity]\n";
        if (s.hasMarker) out << "marker = " << Quoted(s.marker) << "\n";
        out << "check-off = " << Bool(s.checkOff) << "\n";
    }
    if (!s.overrides.empty()) {
        out << "\n[strings]\n";
        // Entry ids become quoted keys, since the [strings] reader takes each key as digit text.
        for (const auto& [id, text] : s.overrides) out << "\"" << id << "\" = " << Quoted(text) << "\n";
    }
    const BrandingOptions& b = request.branding;
    out << "\n[branding]\n";
    const std::pair<const char*, std::string> brandingKeys[] = {
        {"title", b.title},
        {"icon", Absolute(b.iconPath)},
        {"file-version", b.fileVersion},
        {"product-version", b.productVersion},
        {"company", b.companyName},
        {"product-name", b.productName},
        {"description", b.fileDescription},
        {"copyright", b.legalCopyright},
        {"original-filename", b.originalFilename},
        {"execution-level", b.executionLevel},
    };
    for (const auto& [key, value] : brandingKeys) {
        // Empty values are left out; Absolute keeps an empty icon path empty, so an unset icon
        // writes no key.
        if (!value.empty()) out << key << " = " << Quoted(value) << "\n";
    }
    const SigningOptions& g = request.signing;
    if (g.Requested()) {
        out << "\n[signing]\n";
        const std::pair<const char*, std::string> signingKeys[] = {
            {"cert", Absolute(g.certificatePath)}, {"key", Absolute(g.keyPath)},
            {"pkcs12", Absolute(g.pkcs12Path)},    {"password-file", Absolute(g.passwordFile)},
            {"password-env", g.passwordEnv},       {"timestamp-url", g.timestampUrl},
            {"description", g.description},        {"url", g.url},
        };
        for (const auto& [key, value] : signingKeys) {
            if (!value.empty()) out << key << " = " << Quoted(value) << "\n";
        }
    }
    return out.str();
}
