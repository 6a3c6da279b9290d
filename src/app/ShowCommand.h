#pragma once

// `brimwell --show`: opens the panel of the running Brimwell (for a keyboard shortcut), or
// starts Brimwell with its panel open when none runs.
namespace brimwell::app::ShowCommand {

int run();

}  // namespace brimwell::app::ShowCommand
