#pragma once

#include "app/CommandLine.h"

// Brimwell's commands: the one table the command line is read, checked and explained with.
// A command is one entry here with its runner.
namespace brimwell::app {

const CommandLine& commands();

}  // namespace brimwell::app
