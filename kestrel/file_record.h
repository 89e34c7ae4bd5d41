// file_record.h: the decoder's notices, passed on to the extraction driver
// and recorded: each file written, or declined and why. A file that is not
// written for any reason other than the user's (or the switches') choice to
// keep an existing file makes the run's extraction count as failed.
#pragma once

#include <cstdint>

#include "cabdecode.h"

// The notification callback that ExtractCabinetFile hands to the decoder:
// HandleCabinetNotice with the record around it.
int32_t RecordedCabinetNotice(int32_t type, CabNotice* notice);
