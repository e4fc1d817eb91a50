#pragma once

// Lets pending window messages be processed, so that a long step keeps the window alive.
void DoEvents();
// Processes pending messages for about the given time, sleeping between them.
void DoEventsFor(int milliseconds);
// Processes pending messages once they have waited a good part of the time a person or an
// assistive tool notices: a long step (one large file, a copy, a compare, a cipher pass) calls
// it as often as it likes between its pieces of work. Other threads than the program's main
// one never process them.
void KeepAnswering();
