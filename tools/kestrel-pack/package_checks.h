// package_checks.h: what kestrel-pack knows will fail on the user's machine,
// checked at build time and again by verify, on the same facts.
//
//   program entries  each names a file of the payload (as Windows compares
//                    names: capitals and small letters alike) or of a
//                    cabinet beside the package; none climbs out of the
//                    work folder ("..", an absolute path, a drive); none is
//                    combined with in-place extraction or a picked folder,
//                    with which kestrel never starts programs
//  names            every stored name passes kestrel's own name rule and
//                    what Windows can create, fits kestrel's 260-character
//                    paths under its longest work folder, and no two differ
//                    only in capitals
//  payload          the cabinet extracts; it is one whole cabinet, or the
//                    first of a set when the package names further cabinets
//  stub             it is a kestrel stub
//
// A finding is forcible when kestrel survives it (a skipped file, a program
// that fails to start): --force turns those into warnings. Warnings never
// fail a build.
#pragma once

#include <string>
#include <vector>

#include "string_table.h"

enum class FindingLevel { Error, Forcible, Warning };

struct PackageFinding {
    FindingLevel level = FindingLevel::Error;
    std::string message;
};

struct PackageFacts {
    int codePage = 1252;
    StringEntries entries;                 // as stored (code-page bytes)
    bool namesKnown = false;               // the payload's names were read
    std::vector<std::string> names;        // of the payload cabinet, as stored
    std::vector<std::string> besideNames;  // of the additional and optional cabinets found
    bool cabinetKnown = true;              // the payload was looked at
    std::string cabinetProblem;            // why it does not extract, or ""
    bool cabinetFirstOfSet = false;
    bool cabinetLaterOfSet = false;
    bool stubKnown = false;
    bool stubIsKestrel = true;
};

// Every finding, in the order above. Messages name the file or setting (in
// UTF-8) and say what to change.
std::vector<PackageFinding> CheckPackageFacts(const PackageFacts& facts);

// True for a kestrel stub: its string table holds kestrel's own texts 103
// (the title) and 115 (the folder browser's line), which plover and other
// programs lack.
bool IsKestrelStubStrings(const StringEntries& entries);
