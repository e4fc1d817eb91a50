#pragma once

#include <functional>

#include <QtGlobal>

// Lets pending window messages be processed, so that a long step keeps the window alive.
void DoEvents();
// Processes pending messages for about the given time, sleeping between them.
void DoEventsFor(int milliseconds);
// Processes pending messages once they have waited a good part of the time a person or an
// assistive tool notices: a long step (one large file, a copy, a compare, a cipher pass) calls
// it as often as it likes between its pieces of work. Other threads than the program's main
// one never process them.
void KeepAnswering();
// Runs one call that the kernel may hold for long (a rename or removal of a large file, which
// waits for its data to reach the disk; a copy of one) on a thread of its own, while the main
// thread goes on processing its messages; errno is as the call left it. Elsewhere than on the
// main thread, or without an application, the call runs in place.
void AnswerWhile(const std::function<void()>& call);
// The same for a call on a file of that many bytes; one on a small file is over before a thread
// would have started, and runs in place.
void AnswerWhile(qint64 bytes, const std::function<void()>& call);
// Inside a call that AnswerWhile runs beside the main thread: runs what it is given on the main
// thread, in order, before AnswerWhile returns (what touches the window must run there).
// Anywhere else it runs in place.
void OnCallerThread(const std::function<void()>& work);
