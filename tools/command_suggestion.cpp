// command_suggestion.cpp: the closest of a few names, by the host layer's
// edit distance.
#include "command_suggestion.h"

#include "cli_support.h"

std::string ClosestName(const std::string& typed, const std::vector<std::string>& candidates) {
    std::string best;
    size_t bestDistance = 3;
    for (const std::string& candidate : candidates) {
        const size_t distance = EditDistance(typed, candidate);
        if (distance < bestDistance && distance * 2 < candidate.size()) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}
