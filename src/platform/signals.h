#pragma once
// What a signal does to a run. A closed pipe on standard output is no
// failure: SIGPIPE is ignored, and what cannot be written is dropped. SIGTERM,
// SIGHUP and SIGINT (Ctrl-C or Ctrl-Break on Windows) are noted; the file
// layer turns a noted signal into a failure at its next operation, so the
// run ends as a failed one does, changing no file, and the program then ends
// by the signal itself. Once a commit has put the files in place the run has
// succeeded: a signal noted from then on no longer ends it.

namespace ry {

/// Called once, first thing in main.
void installSignalHandling();

/// What the handler does: notes `signal` unless one was noted before.
/// Safe within a signal handler.
void noteSignal(int signal);

/// The signal noted and not yet overtaken by a commit, or 0.
int pendingSignal();

/// The files of the run are in place: a signal no longer ends the run.
void noteCommitted();

/// Throws the failure a noted signal makes of the operation about to start.
void stopIfSignalled();

/// Ends the program by the noted signal, if there is one that still counts;
/// returns otherwise.
void endByPendingSignal();

}  // namespace ry
