// cli_support.cpp: CLI11 errors as exit codes and messages.
#include "cli_support.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Gathers each long option name with its "--" prefix, then recurses into all subcommands, nested
// ones too, through a filter that accepts each of them.
void CollectNames(const CLI::App& app, std::vector<std::string>* names) {
    for (const CLI::Option* option : app.get_options()) {
        for (const std::string& name : option->get_lnames()) names->push_back("--" + name);
    }
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) CollectNames(*sub, names);
}

}  // namespace

size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    // One row suffices: before row[j] is overwritten it holds the distance between a's first i-1
    // characters and b's first j, and diagonal carries the old row[j-1]. "jbos" to "jobs" ends at
    // 2, two substitutions.
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string SuggestOption(const CLI::App& app, const std::string& option) {
    // Drops any "=value", so "--jbos=4" is matched as "--jbos".
    const std::string name = option.substr(0, option.find('='));
    std::vector<std::string> names;
    CollectNames(app, &names);
    std::string best;
    size_t bestDistance = 3;  // at most two edits away
    for (const std::string& candidate : names) {
        const size_t distance = EditDistance(name, candidate);
        // The strict comparison keeps the first of equally near names; the exact name itself is
        // never suggested.
        if (distance < bestDistance && candidate != name) {
            bestDistance = distance;
            best = candidate;
        }
    }
    return best;
}

int ParseToolArgs(CLI::App* app, const std::vector<std::string>& args, std::string* output, std::string* error) {
    std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them last first
    // The help and version exceptions are caught before CLI::ParseError, from which CLI11 derives
    // them; in the other order they would be reported as usage errors.
    try {
        app->parse(reversed);
    } catch (const CLI::CallForHelp&) {
        *output = app->help();
        return toolExitOk;
    } catch (const CLI::CallForAllHelp&) {
        *output = app->help("", CLI::AppFormatMode::All);
        return toolExitOk;
    } catch (const CLI::CallForVersion& version) {
        *output = std::string(version.what()) + "\n";
        return toolExitOk;
    } catch (const CLI::ParseError& failure) {
        *error = failure.what();
        // The prefix test is rfind at 0; CLI11's messages for leftover arguments are reworded,
        // keeping the arguments that follow the prefix.
        for (const char* extras :
             {"The following argument was not expected: ", "The following arguments were not expected: "}) {
            if (error->rfind(extras, 0) == 0)
                *error = "unknown option or extra argument: " + error->substr(strlen(extras));
        }
        for (const std::string& arg : args) {
            const std::string name = arg.substr(0, arg.find('='));
            // Only arguments that start with "--", have a name after it and appear in the message
            // get a suggestion; one message can gain several.
            if (name.size() > 2 && name.compare(0, 2, "--") == 0 && error->find(name) != std::string::npos) {
                const std::string suggestion = SuggestOption(*app, name);
                if (!suggestion.empty()) *error += " (did you mean " + suggestion + "?)";
            }
        }
        return toolExitUsage;
    }
    // Reached only when parsing succeeded; the caller goes on with the options.
    return -1;
}

int ParseToolCommandLine(CLI::App* app, const std::string& tool, const std::vector<std::string>& args) {
    std::string output, error;
    const int code = ParseToolArgs(app, args, &output, &error);
    // With -1 nothing is printed.
    if (code == toolExitOk) std::fputs(output.c_str(), stdout);
    if (code == toolExitUsage) {
        std::fprintf(stderr, "%s: %s\nRun %s --help for the usage.\n", tool.c_str(), error.c_str(), tool.c_str());
    }
    return code;
}
