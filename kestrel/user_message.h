// user_message.h: a message box that a quiet run does not show.
#pragma once

// Records text in the log; shows it in a box with an OK button and no owner
// unless the run is quiet (the exit code and the log then report it).
void ShowUserMessage(const char* text, const char* caption);
