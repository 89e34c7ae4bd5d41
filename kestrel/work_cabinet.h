// work_cabinet.h: the work cabinet file, which is always the run's own.
//
// The payload is written into a file that the run creates new in the work
// folder: "zelka_ms.cab" when that name is free; when a file, a folder or a
// link holds it, the first free of "zelka001.cab" to "zelka999.cab". Nothing
// that is there already is ever opened, emptied, followed or deleted. While
// the run works, the file is held open without delete sharing, so that it
// cannot be removed or renamed (and a link put in its place) under the
// names the run later opens it by. It is deleted at the end only when this
// run created it.
#pragma once

// Creates the work cabinet file in workDir and sets cabinetPath to it.
// Returns 1; or 0 with cabinetPath naming "zelka_ms.cab" in workDir when no
// name could be created.
int CreateWorkCabinet();

// Releases the work cabinet file and deletes it when this run created it;
// does nothing otherwise (also when called again).
void DeleteWorkCabinet();
