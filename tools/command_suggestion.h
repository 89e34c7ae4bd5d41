// command_suggestion.h: "did you mean" for a misspelt command or option.
#pragma once

#include <string>
#include <vector>

// The candidate closest to typed by edit distance, when it is close enough to
// be a likely misspelling (at most 2 edits, and fewer than half its length);
// empty otherwise.
std::string ClosestName(const std::string& typed, const std::vector<std::string>& candidates);
