/*
 * Builds the one CommandLine that every invocation goes through: the help title and footer, the
 * value kinds these commands need, and one table entry per command whose run function reads the
 * parsed Arguments and calls the report, export, status-line, watch or rendering code. Commands
 * that act in Claude Code's folder are wrapped so the folder is chosen from --claude-dir or the
 * settings before they run. commands() builds the table on first use and returns that same
 * instance afterwards, which the --help entry relies on to print the help.
 */
#include "app/Commands.h"

#include <cstdio>
#include <filesystem>

#include "app/ExportCommand.h"
#include "app/ReportCommand.h"
#include "app/ShowCommand.h"
#include "app/StatusLineCommands.h"
#include "app/WatchCommand.h"
#include "app/WatchLine.h"
#include "drawing/Bitmap.h"
#include "drawing/render/RenderCommand.h"
#include "panel/RenderPanelCommand.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "platform/Setting.h"
#include "platform/Translate.h"

namespace brimwell::app {

namespace {

namespace Render = drawing::render::RenderCommand;
using Kind = CommandLine::Kind;
using Option = CommandLine::Option;
using Value = CommandLine::Value;

using platform::translate;

// The first lines of --help; %s is the version.
std::string title() {
    // The %s in the translated text is filled with the version macro, so translations must keep
    // exactly one %s.
    return platform::fill(translate("Brimwell %s: Claude Code usage in the system tray.\n"
                                    "\n"
                                    "Usage: brimwell [command]\n"
                                    "Without a command, Brimwell starts in the tray.\n"),
                          {BRIMWELL_VERSION});
}

std::string footer() {
    return translate(
        "Environment: BRIMWELL_STATUS=window shows the dials in a window of their own instead of\n"
        "the tray; BRIMWELL_SELFTEST=1 runs the tray's self-test; BRIMWELL_ALLOW_SECOND=1 lets a\n"
        "second instance start.\n"
        "\n"
        "Exit status: 0 when done, 1 when a command fails (the reason is on standard error),\n"
        "2 for a command line it doesn't understand (the reason, then this text, on standard "
        "error).\n");
}

// Claude Code's folder for a command: the one after --claude-dir (relative to the working
// folder), else the one the settings choose.
void chooseClaudeDir(const Arguments& arguments) {
    namespace Paths = platform::Paths;
    // has() is needed here because text() gives an empty string both for an absent option and for
    // none given.
    if (arguments.has("--claude-dir")) {
        const std::filesystem::path given = arguments.text("--claude-dir");
        std::error_code ec;
        // A relative --claude-dir is resolved against the working folder now; if that fails, ec is
        // set and the path is passed on as given.
        const std::filesystem::path absolute = std::filesystem::absolute(given, ec);
        Paths::chooseClaudeDir(ec ? given : absolute);
        return;
    }
    // Without --claude-dir, the folder comes from the saved settings, read from the settings file
    // on every call.
    const platform::Defaults defaults(Paths::settingsFile());
    Paths::chooseClaudeDir(platform::Setting::claudeDir(defaults));
}

// A command that acts in Claude Code's folder.
template <typename Run>
std::function<int(const Arguments&)> inClaudeDir(Run run) {
    // The folder is chosen each time the command runs, just before its own code, so the command
    // always runs with it already set.
    return [run](const Arguments& arguments) {
        chooseClaudeDir(arguments);
        return run(arguments);
    };
}

// One of a few words.
CommandLine::Kind oneOf(std::vector<std::string> words) {
    // For {"day", "model", "project"} this builds "day, model or project", using the translated
    // separators.
    std::string list;
    for (size_t i = 0; i < words.size(); ++i)
        list += (i == 0                  ? ""
                 : i + 1 == words.size() ? translate(" or ")
                                         : translate(", ")) +
                words[i];
    return {platform::fill(translate("one of %s"), {list}),
            [words](std::string_view text) -> std::optional<Arguments::Value> {
                // Matching is exact and case-sensitive; the stored value is the table's word, with
                // its number left at 0.
                for (const auto& word : words)
                    if (text == word) return Arguments::Value{word};
                return std::nullopt;
            }};
}

CommandLine::Kind isoDate() {
    return {translate("a date written YYYY-MM-DD"),
            [](std::string_view text) -> std::optional<Arguments::Value> {
                // ExportCommand::date checks the text here; a rejected date makes parse report
                // "takes a date written YYYY-MM-DD, not …" instead of failing later.
                if (!ExportCommand::date(text)) return std::nullopt;
                return Arguments::Value{std::string(text)};
            }};
}

// The formats of --watch.
CommandLine::Kind watchFormat() {
    // Validity is decided by WatchLine::format, so the formats accepted here and those the watch
    // command understands cannot differ.
    return {translate("json, waybar, i3bar or text"), [](std::string_view text) {
                return WatchLine::format(text) ? std::optional(Arguments::Value{std::string(text)})
                                               : std::nullopt;
            }};
}

CommandLine table() {
    // These kinds only refuse an empty text; whether the file can be written or the folder exists
    // is left to the rendering command.
    const Kind file = CommandLine::text(translate("the PNG file to write"));
    const Kind folder = CommandLine::text(translate("a folder that exists"));
    const Value path{"PATH", file};
    const Value dir{"DIR", folder};
    // An unreadable SIZE such as "big" becomes 1024, but "0" reads as a number, bypasses the
    // fallback, and is refused because it is below 1.
    const Value size{"SIZE", CommandLine::wholeNumber(1, drawing::Bitmap::maxSide, 1024)};
    // Shared by several commands with the same help, so --help lists it once, as "with --report,
    // --export, …".
    const Option claudeDir{
        "--claude-dir", Value{"DIR", CommandLine::text(translate("a folder"))},
        translate("Claude Code's folder (else the one chosen in the settings, else "
                  "$CLAUDE_CONFIG_DIR, else ~/.claude)")};
    // The help prints a heading whenever the section changes from one command to the next, so
    // commands of a section must stay together in the table.
    const std::string commands = translate("Commands:");
    const std::string pictures =
        translate("Pictures as PNG files, without a display (folders must exist):");

    // The icon and the card differ only in fullBleed; both read the PATH and SIZE that parsing has
    // already checked.
    auto art = [](bool fullBleed) {
        return [fullBleed](const Arguments& a) {
            return Render::art(a.text("PATH"), a.integer("SIZE"), fullBleed);
        };
    };
    // Table order sets the help order and decides which command wins when several are given. PHASE
    // in --preview is optional and decimal(0): an unreadable or absent phase both read as 0.
    return CommandLine(
        title(),
        {
            {commands,
             "--report",
             {},
             {{"--json", {}, translate("as one JSON object with exact integers, for scripts")},
              {"--days", Value{"N", CommandLine::wholeNumber(1, 366)},
               translate("the last N days day by day (1 to 366, 7 by default)")},
              {"--by", Value{"WHAT", oneOf({"day", "model", "project"})},
               translate("the last N days' tokens by day, model or project")},
              claudeDir},
             translate("print the token usage and limits"),
             inClaudeDir([](const Arguments& a) {
                 // Unless --days is given, days stays at the Options default.
                 ReportCommand::Options options;
                 options.json = a.has("--json");
                 if (a.has("--days")) options.days = static_cast<int>(a.integer("--days"));
                 if (a.has("--by")) options.by = a.text("--by");
                 return ReportCommand::run(options);
             })},
            {commands,
             "--export",
             {{"FORMAT", oneOf({"csv", "json"})}},
             {{"--since", Value{"DATE", isoDate()},
               translate("from that day on (YYYY-MM-DD, local)")},
              {"--until", Value{"DATE", isoDate()}, translate("up to that day, included")},
              {"--by", Value{"WHAT", oneOf({"day", "model", "project"})},
               translate("one row per day, model or project instead of per all three")},
              claudeDir},
             translate("write the tokens per day, model and project as CSV or JSON"),
             inClaudeDir([](const Arguments& a) {
                 ExportCommand::Options options;
                 // FORMAT is required and limited to csv or json, so anything but "json" here is
                 // "csv".
                 options.json = a.text("FORMAT") == "json";
                 // The date text was already checked by isoDate during parsing; it is parsed again
                 // here into the form Options holds.
                 if (a.has("--since")) options.since = ExportCommand::date(a.text("--since"));
                 if (a.has("--until")) options.until = ExportCommand::date(a.text("--until"));
                 if (a.has("--by")) options.by = a.text("--by");
                 return ExportCommand::run(options);
             })},
            {commands,
             "--install-status-line",
             {},
             {claudeDir},
             translate("let Claude Code report plan usage to Brimwell"),
             inClaudeDir([](const Arguments&) { return StatusLineCommands::install(); })},
            {commands,
             "--remove-status-line",
             {},
             {claudeDir},
             translate("put Claude Code's previous status line back"),
             inClaudeDir([](const Arguments&) { return StatusLineCommands::remove(); })},
            {commands,
             "--status-line-state",
             {},
             {claudeDir},
             translate("tell whether Claude Code's status line is set up"),
             inClaudeDir([](const Arguments&) { return StatusLineCommands::state(); })},
            {commands,
             "--show",
             {},
             {},
             translate("open the panel of the running Brimwell (or start Brimwell with it)"),
             [](const Arguments&) { return ShowCommand::run(); }},
            {commands,
             "--watch",
             {},
             {{"--format", Value{"F", watchFormat()},
               translate("json, waybar (a custom module), i3bar (its protocol) or text (the "
                         "default)")}},
             translate("print a line for status bars now and one on every change, following "
                       "the running Brimwell (or the logs while none runs)"),
             inClaudeDir([](const Arguments& a) {
                 // Parsing has already checked --format with watchFormat, and without the option
                 // the format is "text", so format() gives a value here.
                 return WatchCommand::run(
                     WatchLine::format(a.has("--format") ? a.text("--format") : "text").value());
             })},
            {commands,
             "--version",
             {},
             {},
             translate("show the version"),
             [](const Arguments&) {
                 std::printf("%s\n", BRIMWELL_VERSION);
                 return 0;
             }},
            {commands,
             "--help",
             {},
             {},
             translate("show this text"),
             [](const Arguments&) {
                 // The entry is marked anywhere, so parse picks it whenever --help appears on the
                 // line, whatever else is given; by then commands() has finished building the
                 // table it prints.
                 std::fputs(app::commands().help().c_str(), stdout);
                 return 0;
             },
             true},
            {pictures,
             "--render-icon",
             {path, size},
             {},
             translate("the icon, SIZE x SIZE pixels"),
             art(false)},
            {pictures,
             "--render-card",
             {path, size},
             {},
             translate("the icon's picture without its tile"),
             art(true)},
            {pictures,
             "--render-card-frames",
             {dir,
              {"SIZE", CommandLine::wholeNumber(1, drawing::Bitmap::maxSide, 800)},
              {"COUNT", CommandLine::wholeNumber(0, Render::maxCardFrames, 36)}},
             {},
             translate("COUNT frames DIR/c000.png ... of the card"),
             [](const Arguments& a) {
                 // An unreadable SIZE means 800 and an unreadable COUNT 36; a COUNT of 0 is
                 // accepted, since that range starts at 0.
                 return Render::cardFrames(a.text("DIR"), a.integer("SIZE"), a.integer("COUNT"));
             }},
            {pictures,
             "--render-demo",
             {dir},
             {{"--dark", {}, translate("dark labels, for a dark background")}},
             translate("154 frames DIR/f000.png ... of one dial"),
             [](const Arguments& a) {
                 // The --dark switch is stored with an empty value, so its presence alone chooses
                 // the dark appearance.
                 return Render::demo(a.text("DIR"), a.has("--dark") ? drawing::Appearance::dark
                                                                    : drawing::Appearance::light);
             }},
            {pictures,
             "--render-sequence",
             {dir},
             {},
             translate("94 frames DIR/s000.png ... of two dials"),
             [](const Arguments& a) { return Render::sequence(a.text("DIR")); }},
            {pictures,
             "--arrival-strip",
             {path},
             {},
             translate("a dial arriving, light and dark"),
             [](const Arguments& a) { return Render::arrival(a.text("PATH")); }},
            {pictures,
             "--preview",
             {path, {"PHASE", CommandLine::decimal(0), true}},
             {},
             translate("nine dials from empty to full, light and dark"),
             [](const Arguments& a) { return Render::preview(a.text("PATH"), a.number("PHASE")); }},
            {pictures,
             "--render-panel",
             {path},
             {{"--settings", {}, translate("the settings instead of the usage")},
              {"--dark", {}, translate("on a dark palette")}},
             translate("the panel as it would show now"),
             [](const Arguments& a) {
                 // Both switches reach the panel renderer as plain booleans, so they can be
                 // combined.
                 return panel::RenderPanelCommand::run(a.text("PATH"), a.has("--settings"),
                                                       a.has("--dark"));
             }},
        },
        footer());
}

}  // namespace

// A function-local static, so the table is built once, on first call, and C++ makes that first
// build safe when threads race to it.
const CommandLine& commands() {
    static const CommandLine line = table();
    return line;
}

}  // namespace brimwell::app
