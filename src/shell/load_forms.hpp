#pragma once
// LoadFormsAndOpenLog: the settings read again, the data log name chosen, the form file of
// the ECM type read, the good data pack the values stand for converted again so that they
// follow the settings just read (before the first good pack there is none: nothing is
// converted, and no speed sample is taken either way), and, while logging is on, the data
// log created with its header. The clocks (LogOrigin, CycleTime, PaceClock) restart at the
// current reading.
//
// The start-up runs it once, the settings editor after every save; the acquisition cycle,
// the main menu and the shutdown hand it to StartLogging and StopLogging, which run it where
// a log run begins a file of its own (shell/cycle_wiring wires it for the cycle).

#include <functional>
#include <string>

#include "logging/data_log.hpp"
#include "shell/program.hpp"

namespace gmecm::shell {

// On `ctx`, which is built on the program's pieces (LogContextOf, or a CycleWiring's).
// Returns what went wrong, in words for a fault box; empty when all went well.
// `adjust`, when given, changes the settings just read before anything follows from them
// (headless logging's command-line settings).
std::string LoadFormsAndOpenLog(Program& program, logging::LogContext& ctx,
                                const std::function<void(config::Settings&)>& adjust = {});
// On the program's own logging context.
std::string LoadFormsAndOpenLog(Program& program);

}  // namespace gmecm::shell
