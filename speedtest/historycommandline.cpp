/*
 * Registers --history-file on the main command and the `history` subcommand with its options.
 * Every option writes straight into the caller's Options through references held by CLI11
 * callbacks, so Options must outlive parsing. The subcommand's final callback is what switches the
 * action to History.
 */
#include "historycommandline.h"

#include "historytime.h"

#include <CLI/CLI.hpp>

void HistoryCommandLine::add(CLI::App &app, Options &options)
{
    // Also added to the subcommand below, with both writing options.historyFile, so the file can
    // be named before or after `history`.
    app.add_option("--history-file", options.historyFile,
                   "The result history, an SQLite database (default: history.sqlite in the "
                   "user's data folder)");

    CLI::App *history = app.add_subcommand(
        "history", "Show the recorded results (speedtest history --help), or clear them");
    // Runs only when `history` itself was given on the command line.
    history->final_callback([&options]() { options.action = Options::Action::History; });
    auto *limit = history
                      ->add_option("--limit", options.history.limit,
                                   "Only the latest N runs (0: all, the default)")
                      ->check(CLI::Validator(
                          [](std::string &text) {
                              // Accepts digits only: a sign, a space or an empty value is refused
                              // with a message, while an empty returned string means valid, as
                              // CLI11 validators expect. "0" passes and means every run.
                              const bool digits = !text.empty()
                                  && text.find_first_not_of("0123456789") == std::string::npos;
                              return digits ? std::string() : "not a number of runs: " + text;
                          },
                          ""));
    auto *since
        = history
              ->add_option_function<std::string>(
                  "--since",
                  [&options](const std::string &text) {
                      // Stores the UTC bound that sinceBound derives from DATE, or empty when it
                      // gives none.
                      options.history.sinceUtc = HistoryTime::sinceBound(text).value_or("");
                  },
                  "Only runs from DATE on: YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS] in local time, "
                  "or either ending in Z for UTC")
              ->type_name("DATE")
              ->check(CLI::Validator(
                  [](std::string &text) {
                      return HistoryTime::sinceBound(text) ? std::string() : "not a date: " + text;
                  },
                  ""));
    auto *format
        = history
              ->add_option_function<std::string>(
                  "--format",
                  [&options](const std::string &text) {
                      // Any text other than csv or json maps to Table; IsMember below refuses
                      // names outside the three.
                      options.history.format = text == "csv" ? HistoryOptions::Format::Csv
                          : text == "json"                   ? HistoryOptions::Format::Json
                                                             : HistoryOptions::Format::Table;
                  },
                  "table (to read), csv (for a spreadsheet: UTC times, SI units in the header) "
                  "or json (one run per line)")
              ->check(CLI::IsMember({ "table", "csv", "json" }))
              ->default_str("table");
    auto *clear = history->add_flag("--clear", options.history.clear,
                                    "Delete every recorded run (needs --yes); the result pages "
                                    "stay");
    // --yes binds no variable: only its presence counts, as clear->needs(yes) demands.
    auto *yes = history->add_flag("--yes", "Confirm --clear");
    clear->needs(yes);
    // --clear cannot be combined with the listing options, since it prints nothing but the number
    // of runs removed.
    clear->excludes(limit)->excludes(since)->excludes(format);
    history->add_option("--history-file", options.historyFile,
                        "The result history, an SQLite database (default: history.sqlite in "
                        "the user's data folder)");
}
