// One run of every performance measurement, printed as one table of goals: each measured
// ratio or figure beside its limit, met or not. It builds nothing: it runs the benchmark
// programs of a build tree (bench_construction, bench_persist, the Google Benchmark growth
// programs, bench_rules) once each, reads what they report, and times whole processes itself:
// the minimal host (bench_host) building a set, beside SAX2Count and xmllint validating the
// same file against the same shipped schema.
//
//   bench_goals BUILD_DIR [--cores N] [--rounds N] [--log DIR]
//
// A benchmark, not a test: it exits 0 whether the goals are met or not, 1 when something could
// not be measured (a program missing or failing, a tool that did not validate), 2 on a usage
// error.
#include "DatabaseGenerator.h"
#include "Options.h"
#include "Statistics.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Upper bound for --rounds, also printed in the usage text.
constexpr int kMostRounds = 50;
constexpr int kMostCores = 1024;

// The goals' limits.
constexpr double kMostHostToSax2Count = 1.3;
// Compared strictly, unlike the other limits: the host has to be faster than xmllint, and a tie is
// not enough.
constexpr double kMostHostToXmllint = 1.0;
constexpr double kMostExponent = 1.1;
// Multiplied by the tolerance below this gives a limit of 0.4625 microseconds, which the table
// shows as 0.46 us.
constexpr double kValueChangeMicros = 0.37;     // the cost of one change as it stands
constexpr double kValueChangeTolerance = 1.25;  // what a shared machine adds to it
// Compares two figures of the same run, so it shows growth with the rule count whatever the speed
// of the machine.
constexpr double kMostRulesRatio = 1.2;         // 100k rules against 100

// The entries of the databases the whole processes are timed on.
constexpr long kProcessEntries = 100000;

// ---- The table ----

struct Row {
  // One line of the table, with its figures already formatted as text.
  std::string goal;
  std::string measured;  // empty: not measured
  std::string limit;
  // Means nothing while measured is empty; PrintTable tests that first.
  bool met = false;
};

// Filled by AddRow and NotMeasured in the order the measurements run, which is also the order of
// the table.
std::vector<Row> rows;
// One entry for each NotMeasured call. Whether it is empty decides the exit status of the program.
std::vector<std::string> problems;  // what could not be measured, said at the end

// The format must consume exactly one double. Anything longer than 63 characters is cut.
std::string Format(double value, const char* format) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Judges the unrounded figures and only then shows them rounded, so a row can show two equal
// numbers and still fail: 1.302 against 1.3 prints as 1.30 x on both sides and is NOT MET. A value
// that is not a number fails too, since its comparisons are false.
void AddRow(const std::string& goal, double value, double limit, const char* format,
            bool strict = false) {
  rows.push_back({goal, Format(value, format), Format(limit, format),
                  strict ? value < limit : value <= limit});
  if (strict) rows.back().limit = "< " + rows.back().limit;
}

// Adds both a row and a problem, so the gap shows in the table and turns the exit status to 1. The
// limit comes as text because some callers have no figure to give and pass an empty one.
void NotMeasured(const std::string& goal, const std::string& limit, const std::string& why) {
  rows.push_back({goal, "", limit, false});
  problems.push_back(goal + ": " + why);
}

void PrintTable() {
  // Starts at the length of the heading "goal", then grows to the longest goal so that the columns
  // line up.
  std::size_t width = 4;
  for (const Row& r : rows) width = std::max(width, r.goal.size());
  std::printf("\n%-*s  %-14s  %-14s  %s\n", static_cast<int>(width), "goal", "measured", "limit",
              "result");
  // The gaps and the two 14-wide columns take 34 characters, which leaves 14 for the result; the
  // longest result, "not measured", has 12.
  std::printf("%s\n", std::string(width + 48, '-').c_str());
  for (const Row& r : rows) {
    std::printf("%-*s  %-14s  %-14s  %s\n", static_cast<int>(width), r.goal.c_str(),
                r.measured.empty() ? "-" : r.measured.c_str(), r.limit.c_str(),
                r.measured.empty() ? "not measured"
                : r.met            ? "met"
                                   : "NOT MET");
  }
}

// ---- Processes ----

struct Outcome {
  int status = -1;  // the exit status; -1 when it did not exit normally or could not start
  // Stays 0 when the process could not be started or waited for, so look at status before using
  // it.
  double seconds = 0.0;
};

// Runs argv with standard output and error into the files named (in the log directory), and
// waits for it; the wall-clock seconds from the fork to its end.
Outcome Run(const std::vector<std::string>& argv, const std::string& out, const std::string& err) {
  // The pointers borrow the strings of argv, which outlive the call. argv must hold at least the
  // program, and execvp needs the closing null pointer.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // Empties the stdio buffers so that the child does not inherit text that is still waiting to be
  // written.
  std::fflush(stdout);
  std::fflush(stderr);
  Outcome outcome;
  // Taken before the fork, so the figure includes starting the program and loading its libraries
  // as well as its work.
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) return outcome;
  if (child == 0) {
    // Truncating means that a repeated run under the same name replaces the earlier output, so the
    // files describe the latest run only.
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // 127 is the status a shell gives for a command it cannot run; Processes reads it in that
    // sense.
    if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(127);
    close(o);
    close(e);
    // A name without a slash, such as xmllint, is looked up in PATH, while the benchmark programs
    // come with their path. The call returns only when it fails.
    execvp(args[0], args.data());
    // Standard error is the log file by now, so the message ends up where LastLine will find it.
    std::fprintf(stderr, "cannot run %s: %s\n", args[0], std::strerror(errno));
    // Ends the child without running the exit handlers it shares with the parent or flushing
    // inherited buffers.
    _exit(127);
  }
  int status = 0;
  // A signal can interrupt the wait while the child is still running, so that case waits again;
  // any other error leaves the status at -1.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return outcome;
  }
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // A child killed by a signal has no exit status and is reported as -1, which no normal exit can
  // give.
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

// A file that cannot be opened gives an empty string and no error. Callers rely on that: an empty
// report fails to parse, and a missing cache file leads to the warning in main.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The last line of a file that is not empty, for a message.
std::string LastLine(const std::string& path) {
  std::istringstream text(ReadFile(path));
  std::string line, last;
  // Keeps the latest line that has text, so trailing blank lines do not hide the message. An empty
  // or missing file gives an empty string.
  while (std::getline(text, line)) {
    if (!line.empty()) last = line;
  }
  return last;
}

// ---- Arguments ----

struct Arguments {
  // The benchmark programs are expected in its bench directory and the installed library and
  // schema under stage/Halcyra.
  std::string build;
  int cores = 0;  // 0: as the process was started
  int rounds = 5;
  // Empty: main makes a temporary directory and removes it at the end.
  std::string log;
};

// An empty problem means that help was asked for: the text goes to standard output and the status
// is 0. Otherwise it goes to standard error with status 2. It never returns, so callers need no
// error path of their own.
[[noreturn]] void Usage(const std::string& problem) {
  if (!problem.empty()) std::fprintf(stderr, "bench_goals: %s\n", problem.c_str());
  std::fprintf(
      problem.empty() ? stdout : stderr,
      "usage: bench_goals BUILD_DIR [--cores N] [--rounds N] [--log DIR]\n"
      "  BUILD_DIR  a Release tree built with the benchmarks (scripts/build build-bench ...)\n"
      "  --cores    run everything on CPUs 0..N-1 only (as taskset -c 0,...,N-1)\n"
      "  --rounds   rounds of the construction and whole-process timings (1 to %d; 5)\n"
      "  --log DIR  keep every program's output in DIR (else it is removed at the end)\n",
      kMostRounds);
  std::exit(problem.empty() ? 0 : 2);
}

// Reads a whole number from 1 to highest or ends the program through Usage.
int ReadCount(const std::string& text, int highest, const char* what) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // The test of end refuses trailing text such as "5x", and the empty text needs its own test
  // because there end also points at the terminator. A number too large for a long is clamped by
  // strtol to the largest one, which is above highest and so refused as well.
  if (text.empty() || *end != '\0' || value < 1 || value > highest) {
    Usage(std::string(what) + " must be a whole number from 1 to " + std::to_string(highest) +
          ", not \"" + text + "\"");
  }
  return static_cast<int>(value);
}

Arguments ReadArguments(int argc, char** argv) {
  // The codes start above every one-byte character value, which keeps them apart from one-letter
  // options.
  enum { kCores = 256, kRounds, kLog, kHelp };
  const std::vector<VarelleTools::OptionForm> forms = {{"cores", kCores, true},
                                                       {"rounds", kRounds, true},
                                                       {"log", kLog, true},
                                                       {"help", kHelp, false}};
  const VarelleTools::ParsedOptions parsed =
      VarelleTools::ParseOptions(forms, std::vector<std::string>(argv, argv + argc), "");
  if (!parsed.error.empty()) Usage(parsed.error);
  // Tested before the number of words, so that --help works without a build directory.
  if (parsed.Given(kHelp) || parsed.Given(VarelleTools::kShortHelp)) Usage("");
  if (parsed.words.size() != 1) Usage("give one build directory");
  Arguments args;
  args.build = parsed.words[0];
  if (parsed.Given(kCores)) args.cores = ReadCount(parsed.Last(kCores), kMostCores, "--cores");
  if (parsed.Given(kRounds)) args.rounds = ReadCount(parsed.Last(kRounds), kMostRounds, "--rounds");
  args.log = parsed.Last(kLog);
  return args;
}

// Holds this process, and so every program it starts, to CPUs 0..cores-1.
bool HoldToCores(int cores, std::string& error) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  // Process id 0 means the caller itself. The set found here may already be narrower than the
  // machine, for example under taskset or in a container.
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
    error = std::string("sched_getaffinity: ") + std::strerror(errno);
    return false;
  }
  cpu_set_t wanted;
  CPU_ZERO(&wanted);
  for (int cpu = 0; cpu < cores; ++cpu) {
    // Each CPU must already be allowed: asking for 4 when only 0 to 2 are allowed stops at CPU 3
    // with a message, instead of measuring on fewer CPUs than the user asked for. The size test
    // comes first so that CPU_ISSET gets an index within the set.
    if (cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &allowed)) {
      error = "CPU " + std::to_string(cpu) + " is not available to this process";
      return false;
    }
    CPU_SET(cpu, &wanted);
  }
  // The affinity is inherited across fork and kept across exec, which is how it reaches the
  // benchmark programs.
  if (sched_setaffinity(0, sizeof wanted, &wanted) != 0) {
    error = std::string("sched_setaffinity: ") + std::strerror(errno);
    return false;
  }
  return true;
}

// ---- The measurements ----

class Goals {
 public:
  // Each public method is one measurement that adds its own rows, and none needs another to have
  // run first. The log directory must already exist, since every program's output goes there. The
  // methods may throw on a report that lacks a field; main catches that.
  Goals(const Arguments& args, std::string logDir)
      : args_(args),
        log_(std::move(logDir)),
        bench_(args.build + "/bench/"),
        stage_(args.build + "/stage/Halcyra/") {}

  // Takes its goals and limits from the program's own JSON report, so a target added there appears
  // in the table without a change here.
  void Construction() {
    const std::string json = log_ + "/construction.json";
    const Outcome o = RunLogged(
        "construction", {bench_ + "bench_construction", "--sizes", "10000,100000,200000",
                         "--rounds", std::to_string(std::min(args_.rounds, 100)), "--json", json});
    // The exit status is tested before the report is read. In a log directory that is kept, a
    // report left by an earlier run is therefore not taken for the result of a run that failed.
    nlohmann::json report;
    if (!Succeeded("bench_construction", o, "construction") ||
        !ReadJson(json, report, "bench_construction")) {
      NotMeasured("build / SAX2 scan, heap per property, release (bench_construction)", "",
                  "see above");
      return;
    }
    // A missing field makes at() throw. The rows added before it stay in the table, and main adds
    // one for the failure.
    for (const nlohmann::json& t : report.at("targets")) {
      const std::string unit = t.at("unit").get<std::string>();
      // One format serves both the value and the limit, so the report must give both in this unit.
      // An unknown unit prints a bare number.
      const char* format = unit == "x"     ? "%.2f x"
                           : unit == "B"   ? "%.0f B"
                           : unit == "ms"  ? "%.2f ms"
                           : unit == "MiB" ? "%.1f MiB"
                                           : "%.2f";
      const std::string goal = t.at("goal").get<std::string>();
      // The value is read only for a target that was measured, so an unmeasured one need not have
      // it.
      if (!t.at("measured").get<bool>()) {
        NotMeasured(goal, Format(t.at("limit").get<double>(), format),
                    "bench_construction did not measure it");
      } else {
        AddRow(goal, t.at("value").get<double>(), t.at("limit").get<double>(), format);
      }
    }
  }

  // bench_persist prints its goals as lines such as
  //   LoadValues 100k: 1.70x the SAX2 scan (goal 1.5x): not met
  // each of which becomes a row.
  void Persist() {
    const Outcome o = RunLogged("persist", {bench_ + "bench_persist"});
    if (!Succeeded("bench_persist", o, "persist")) {
      NotMeasured("LoadValues / SaveValues (bench_persist)", "", "see above");
      return;
    }
    std::istringstream text(ReadFile(log_ + "/persist.out"));
    std::string line;
    int found = 0;
    while (std::getline(text, line)) {
      // Only a line with a ": " before its "(goal " counts. In the sample line the first ": "
      // follows "100k"; the later one, after the closing parenthesis, does not matter.
      const std::size_t goalAt = line.find("(goal ");
      const std::size_t colon = line.find(": ");
      if (goalAt == std::string::npos || colon == std::string::npos || colon > goalAt) continue;
      // For the sample line head is "LoadValues 100k", rest is "1.70x the SAX2 scan ", the value
      // is 1.70 and the limit, read just after the six characters of "(goal ", is 1.5. atof stops
      // at the x in both.
      const std::string head = line.substr(0, colon);
      const std::string rest = line.substr(colon + 2, goalAt - colon - 2);
      const double value = std::atof(rest.c_str());
      const double limit = std::atof(line.c_str() + goalAt + 6);
      // What follows the number is "x the SAX2 scan ". Dropping the x, the outer spaces and the
      // leading "the " leaves "SAX2 scan", so the row is named "LoadValues 100k / SAX2 scan".
      const std::size_t afterNumber = rest.find_first_not_of("0123456789.");
      const std::string what = afterNumber == std::string::npos ? "" : rest.substr(afterNumber);
      std::string compared = what;
      while (!compared.empty() && (compared.front() == 'x' || compared.front() == ' '))
        compared.erase(0, 1);
      while (!compared.empty() && compared.back() == ' ') compared.pop_back();
      // The verdict printed on the line is not used; AddRow compares the two numbers again.
      AddRow(head + " / " + (compared.rfind("the ", 0) == 0 ? compared.substr(4) : compared), value,
             limit, "%.2f x");
      ++found;
    }
    // Without this, a change in the wording of the program's output would make its goals vanish
    // from the table unnoticed.
    if (found == 0)
      NotMeasured("LoadValues / SaveValues (bench_persist)", "",
                  "bench_persist printed no goal line");
  }

  // The growth benchmarks: for each case the exponent fitted over the sizes that ran.
  void Growth() {
    for (const char* program : {"bench_rule_fanout", "bench_nesting_depth", "bench_xml_depth"}) {
      nlohmann::json report;
      // A program that fails costs one row, and the loop goes on to the next.
      if (!GoogleBenchmark(program, report)) {
        NotMeasured(std::string(program) + ": growth", Format(kMostExponent, "%.2f"), "see above");
        continue;
      }
      std::map<std::string, std::vector<std::pair<double, double>>> cases;
      // The map sorts by name, so this list keeps the order in which the report gives the cases.
      std::vector<std::string> order;
      std::map<std::string, int> failed;
      for (const nlohmann::json& b : report.at("benchmarks")) {
        // Skips the aggregates, such as means and medians, that Google Benchmark adds when it
        // repeats a benchmark.
        if (b.value("run_type", "") != "iteration") continue;
        const std::string name = b.at("name").get<std::string>();
        // A name has the form case/size: the part before the first slash is the case and the
        // number after it the size. A name without a slash has no size to fit over.
        const std::size_t slash = name.find('/');
        if (slash == std::string::npos) continue;
        const std::string family = name.substr(0, slash);
        if (cases.find(family) == cases.end()) order.push_back(family);
        // Creates the entry even if this run failed, so that a case whose sizes all failed still
        // gets a row.
        auto& points = cases[family];
        if (b.value("error_occurred", false)) {
          ++failed[family];
          continue;
        }
        const double n = std::atof(name.c_str() + slash + 1);
        const double t = b.at("real_time").get<double>();
        // An exponent can be fitted only over positive sizes and times, so anything else is left
        // out.
        if (n > 0.0 && t > 0.0) points.emplace_back(n, t);
      }
      for (const std::string& family : order) {
        const auto& points = cases[family];
        const std::string goal =
            family.substr(family.rfind("BM_", 0) == 0 ? 3 : 0) + ": growth exponent";
        // A single failed size voids the whole case, even when enough others ran, because the fit
        // would then cover a smaller range than intended. With fewer than two points there is no
        // slope at all.
        if (failed[family] != 0 || points.size() < 2) {
          NotMeasured(goal, Format(kMostExponent, "%.2f"),
                      std::to_string(failed[family]) + " size(s) failed or were skipped (see " +
                          log_ + "/" + program + ".out)");
          continue;
        }
        // The label shows the first and last size that went into the fit, in the order of the
        // report.
        AddRow(goal + " (" + Format(points.front().first, "%.0f") + ".." +
                   Format(points.back().first, "%.0f") + ")",
               BenchSupport::FittedExponent(points), kMostExponent, "%.2f");
      }
    }
  }

  // One value change on a rule source, with 100 and with 100,000 rules in the set.
  void ValueChange() {
    nlohmann::json report;
    // Time in microseconds by number of rules. It stays empty when the program fails, and both
    // figures below are then reported as not measured.
    std::map<long, double> micros;
    if (GoogleBenchmark("bench_rules", report)) {
      for (const nlohmann::json& b : report.at("benchmarks")) {
        if (b.value("run_type", "") != "iteration" || b.value("error_occurred", false)) continue;
        const std::string name = b.at("name").get<std::string>();
        const std::size_t slash = name.find('/');
        if (slash == std::string::npos) continue;
        // The number after the slash is the rule count. A later entry with the same count replaces
        // an earlier one.
        micros[std::atol(name.c_str() + slash + 1)] =
            ToMicros(b.at("real_time").get<double>(), b.value("time_unit", "ns"));
      }
    }
    // The tolerance is applied here, so the limit shown in the table is the widened one.
    const double limit = kValueChangeMicros * kValueChangeTolerance;
    for (long rules : {100L, 100000L}) {
      const std::string goal = "value change, rule source, " + std::to_string(rules) + " rules";
      if (micros.count(rules) == 0) {
        NotMeasured(goal, Format(limit, "%.2f us"), "bench_rules gave no figure");
      } else {
        AddRow(goal, micros[rules], limit, "%.2f us");
      }
    }
    // When either figure is missing there is no ratio row, as the missing figure already has its
    // own. For example, 0.36 us and 0.42 us give 1.17 x, which is met.
    if (micros.count(100) != 0 && micros.count(100000) != 0) {
      AddRow("value change, 100000 rules / 100 rules", micros[100000] / micros[100],
             kMostRulesRatio, "%.2f x");
    }
  }

  // The minimal host's whole process beside SAX2Count's and xmllint's on the same files.
  void Processes() {
    // Made absolute because the databases name this path as their schema. A relative one would be
    // resolved against the database's own place in the log directory, not against the current
    // directory.
    const std::string schema =
        fs::absolute(stage_ + "schemas/PropertiesDB.xsd").lexically_normal().string();
    const std::string library =
        fs::absolute(stage_ + "bin/libVarelle.so").lexically_normal().string();
    const std::string host = bench_ + "bench_host";
    // Checked before the databases are written and the tools are run, and all three paths are
    // named in the message.
    if (!fs::is_regular_file(schema) || !fs::is_regular_file(library) ||
        !fs::is_regular_file(host)) {
      NotMeasured("whole process: bench_host / SAX2Count", Format(kMostHostToSax2Count, "%.2f x"),
                  "missing " + schema + ", " + library + " or " + host);
      return;
    }
    // Every tool must refuse a file that breaks the schema once, or its times say nothing.
    const std::string broken = WriteBroken(schema);
    struct Tool {
      std::string name;
      std::vector<std::string> argv;  // the file is appended
    };
    // The order matters: the medians at the end are read by position, host first, then SAX2Count,
    // then xmllint. The names matter too, since they select the checks in CheckValidRun. xmllint
    // gets the schema as an argument, while SAX2Count finds it through the root element of the
    // file.
    const std::vector<Tool> tools = {
        {"bench_host", {host, library}},
        {"SAX2Count", {"SAX2Count", "-v=always"}},
        {"xmllint", {"xmllint", "--noout", "--schema", schema}},
    };
    for (const Tool& tool : tools) {
      std::vector<std::string> argv = tool.argv;
      argv.push_back(broken);
      // The host also takes the id of a property; brokenId_ was set by WriteBroken above.
      if (tool.name == "bench_host") argv.push_back(brokenId_);
      const Outcome o =
          Run(argv, log_ + "/broken-" + tool.name + ".out", log_ + "/broken-" + tool.name + ".err");
      // Status 0 means that the tool accepted the broken file, and 127 that it did not start. Any
      // other status counts as a refusal.
      if (o.status == 127 || o.status == 0) {
        NotMeasured("whole process: " + tool.name, Format(kMostHostToSax2Count, "%.2f x"),
                    o.status == 127 ? "cannot run " + tool.argv[0]
                                    : "it accepted " + broken +
                                          ", which breaks the schema: it does not validate");
        // One unsuitable tool ends the whole measurement, before any time is spent on the large
        // files.
        return;
      }
    }
    std::printf(
        "checked: bench_host, SAX2Count -v=always and xmllint --schema each refuse a file that "
        "breaks "
        "the schema\n");

    // The timings of one tool on one file, one entry per round.
    struct Item {
      std::string file, id, style;
      std::size_t tool;
      std::vector<double> seconds;
    };
    // Filled in blocks of three, the plain file with each tool and then the rich file with each
    // tool. The loop over the medians depends on this layout.
    std::vector<Item> items;
    for (bool rich : {false, true}) {
      BenchData::DatabaseShape shape;
      const std::string file = WriteDatabase(rich, schema, shape);
      for (std::size_t t = 0; t < tools.size(); ++t)
        items.push_back({file, shape.ruleSource, rich ? "rich" : "plain", t, {}});
    }
    std::printf("timing whole processes, %d round(s)...\n", args_.rounds);
    std::fflush(stdout);
    for (int round = 0; round < args_.rounds; ++round) {
      for (std::size_t i = 0; i < items.size(); ++i) {
        // Each round starts one item later, so that warm-up and changes in the load of the machine
        // do not fall on the same item every time. Round 2 runs items 2, 3, 4, 5, 0, 1. The time
        // is stored with the item, so the order of running does not disturb the layout.
        Item& item = items[(i + static_cast<std::size_t>(round)) % items.size()];
        const Tool& tool = tools[item.tool];
        std::vector<std::string> argv = tool.argv;
        argv.push_back(item.file);
        if (tool.name == "bench_host") argv.push_back(item.id);
        // Has no round number in it, so every round overwrites the files; they must be checked
        // right after the run.
        const std::string base = log_ + "/process-" + item.style + "-" + tool.name;
        const Outcome o = Run(argv, base + ".out", base + ".err");
        const std::string why = CheckValidRun(tool.name, o, base);
        // One bad run abandons the measurement, and no ratio is made from the rounds that did
        // succeed.
        if (!why.empty()) {
          NotMeasured("whole process: " + tool.name + " " + item.style,
                      Format(kMostHostToSax2Count, "%.2f x"), why);
          return;
        }
        item.seconds.push_back(o.seconds);
      }
    }
    // Steps from one file's block to the next: items 0 to 2 are the plain file, 3 to 5 the rich
    // one. A median keeps one disturbed round from deciding the result.
    for (std::size_t i = 0; i < items.size(); i += tools.size()) {
      const double hostSeconds = BenchSupport::Median(items[i].seconds);
      const double saxSeconds = BenchSupport::Median(items[i + 1].seconds);
      const double lintSeconds = BenchSupport::Median(items[i + 2].seconds);
      const std::string style = items[i].style;
      std::printf(
          "whole process, 100k %s: bench_host %.3f s, SAX2Count %.3f s, xmllint %.3f s (medians)\n",
          style.c_str(), hostSeconds, saxSeconds, lintSeconds);
      AddRow("whole process 100k " + style + ": bench_host / SAX2Count -v=always",
             hostSeconds / saxSeconds, kMostHostToSax2Count, "%.2f x");
      AddRow("whole process 100k " + style + ": bench_host / xmllint --schema",
             hostSeconds / lintSeconds, kMostHostToXmllint, "%.2f x", true);
    }
  }

 private:
  // The name becomes the base of the log files. Succeeded must be given the same name to find the
  // error output.
  Outcome RunLogged(const std::string& name, const std::vector<std::string>& argv) {
    std::printf("running %s...\n", fs::path(argv[0]).filename().c_str());
    std::fflush(stdout);
    return Run(argv, log_ + "/" + name + ".out", log_ + "/" + name + ".err");
  }

  // Reports a failure at once on standard error with the program's last message; the rows that say
  // "see above" refer to this.
  bool Succeeded(const std::string& program, const Outcome& o, const std::string& name) {
    if (o.status == 0) return true;
    std::fprintf(stderr, "bench_goals: %s failed (exit status %d): %s\n", program.c_str(), o.status,
                 LastLine(log_ + "/" + name + ".err").c_str());
    return false;
  }

  // A missing report reads as empty text, which does not parse, so it takes the same path as a
  // malformed one.
  static bool ReadJson(const std::string& path, nlohmann::json& json, const std::string& program) {
    try {
      json = nlohmann::json::parse(ReadFile(path));
      return true;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "bench_goals: cannot read the report of %s (%s): %s\n", program.c_str(),
                   path.c_str(), e.what());
      return false;
    }
  }

  bool GoogleBenchmark(const std::string& program, nlohmann::json& report) {
    const std::string json = log_ + "/" + program + ".json";
    // The JSON goes to a file of its own, which keeps the program's console output from mixing
    // with it.
    const Outcome o = RunLogged(
        program, {bench_ + program, "--benchmark_out=" + json, "--benchmark_out_format=json"});
    return Succeeded(program, o, program) && ReadJson(json, report, program) &&
           report.contains("benchmarks");
  }

  // 370 ns become 0.37. Microseconds, and any unit not listed, are returned unchanged.
  static double ToMicros(double time, const std::string& unit) {
    if (unit == "ns") return time / 1e3;
    if (unit == "ms") return time * 1e3;
    if (unit == "s") return time * 1e6;
    return time;
  }

  // A generated database of kProcessEntries entries that names schema, in the log directory.
  std::string WriteDatabase(bool rich, const std::string& schema, BenchData::DatabaseShape& shape) {
    const std::string path = log_ + "/PropertiesDB-" + std::to_string(kProcessEntries) +
                             (rich ? "-rich" : "-plain") + ".xml";
    // The database is streamed straight to the file, so its size does not matter to the memory of
    // this process.
    std::ofstream out(path, std::ios::trunc | std::ios::binary);
    BenchData::DatabaseStyle style;
    style.rich = rich;
    style.schemaLocation = schema;
    shape = BenchData::WriteDatabase(out, kProcessEntries, style);
    // Closed before the test because closing writes out what is still buffered, and a full disk
    // may show only then.
    out.close();
    if (!out) {
      std::fprintf(stderr, "bench_goals: cannot write %s\n", path.c_str());
      std::exit(1);
    }
    return path;
  }

  // A small database naming schema whose first bound is no number: the schema refuses it.
  std::string WriteBroken(const std::string& schema) {
    // Small enough to build in memory, where the text can be changed before it is written.
    std::ostringstream text;
    BenchData::DatabaseStyle style;
    style.schemaLocation = schema;
    const BenchData::DatabaseShape shape =
        BenchData::WriteDatabase(text, BenchData::kFewestEntries, style);
    // Kept for the host, which needs the id of a property as well as the file.
    brokenId_ = shape.ruleSource;
    std::string database = text.str();
    const std::string bound = "<lower>";
    const std::size_t at = database.find(bound);
    if (at == std::string::npos) {
      std::fprintf(stderr, "bench_goals: the generated database has no bound to break\n");
      std::exit(1);
    }
    // The first bound becomes "not-a-number1". The file is still well-formed XML, so a tool that
    // merely parses it would accept it, and only one that validates refuses it.
    database.insert(at + bound.size(), "not-a-number");
    const std::string path = log_ + "/PropertiesDB-broken.xml";
    std::ofstream out(path, std::ios::trunc | std::ios::binary);
    out << database;
    out.close();
    if (!out) {
      std::fprintf(stderr, "bench_goals: cannot write %s\n", path.c_str());
      std::exit(1);
    }
    return path;
  }

  // Empty when the run of tool on a valid file shows that it read and validated it cleanly.
  std::string CheckValidRun(const std::string& tool, const Outcome& o,
                            const std::string& base) const {
    // Both files are read first because the tools report in different places: SAX2Count prints its
    // count to standard output, xmllint its verdict to standard error.
    const std::string out = ReadFile(base + ".out"), err = ReadFile(base + ".err");
    if (o.status != 0)
      return tool + " failed (exit status " + std::to_string(o.status) +
             "): " + LastLine(base + ".err");
    // The status alone is not enough here: the count shows that the file was read to the end, and
    // a silent standard error shows that nothing was reported about it.
    if (tool == "SAX2Count" && (out.find(" elems") == std::string::npos || !err.empty())) {
      return "SAX2Count gave messages or no count: " + LastLine(base + ".err");
    }
    // xmllint writes this line to standard error even on success, so its error output is not
    // expected to be empty.
    if (tool == "xmllint" && err.find(" validates") == std::string::npos)
      return "xmllint did not say it validates";
    if (tool == "bench_host" && !err.empty())
      return "bench_host wrote to standard error: " + LastLine(base + ".err");
    return "";
  }

  Arguments args_;
  // Held without a trailing slash; every use adds its own.
  std::string log_;
  // Ends in a slash, so a program name can follow directly; the same holds for stage_.
  std::string bench_;
  std::string stage_;
  // Set by WriteBroken and read when the host is run on the broken file.
  std::string brokenId_;
};

}  // namespace

int main(int argc, char** argv) {
  const Arguments args = ReadArguments(argc, argv);
  // One program stands for the whole tree, to catch a wrong directory early. A missing program
  // among the others fails in its own step.
  if (!fs::is_regular_file(args.build + "/bench/bench_construction")) {
    std::fprintf(stderr,
                 "bench_goals: %s/bench/bench_construction is missing: give a tree built with the "
                 "benchmarks\n",
                 args.build.c_str());
    return 1;
  }
  // Done before any program is started, since only processes started afterwards inherit the
  // restriction.
  if (args.cores != 0) {
    std::string error;
    if (!HoldToCores(args.cores, error)) {
      std::fprintf(stderr, "bench_goals: cannot hold the run to %d core(s): %s\n", args.cores,
                   error.c_str());
      return 1;
    }
  }

  std::string logDir = args.log;
  bool removeLog = false;
  std::error_code ec;
  if (logDir.empty()) {
    std::string pattern = (fs::temp_directory_path() / "varelle-goals-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the string needs writable storage and holds
    // the real name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
      std::fprintf(stderr, "bench_goals: cannot create a directory from %s\n", pattern.c_str());
      return 1;
    }
    logDir = pattern;
    removeLog = true;
  } else if (!fs::create_directories(logDir, ec) && ec) {
    // create_directories also returns false when the directory already exists, so only an error
    // code marks a failure.
    std::fprintf(stderr, "bench_goals: cannot create %s: %s\n", logDir.c_str(),
                 ec.message().c_str());
    return 1;
  }
  // Makes the paths in arguments and messages hold whatever the current directory of the program
  // reading them.
  logDir = fs::absolute(logDir).string();

  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  // Read again after any --cores restriction, so the line printed next shows the CPUs the run
  // really has.
  sched_getaffinity(0, sizeof cpus, &cpus);
  std::printf("bench_goals: build tree %s, %d CPU(s) for this run (%ld online), %d round(s)\n",
              args.build.c_str(), CPU_COUNT(&cpus), sysconf(_SC_NPROCESSORS_ONLN), args.rounds);
  // The goals are about a Release build; the figures of another are no measure of them.
  const std::string cache = ReadFile(args.build + "/CMakeCache.txt");
  // The line breaks on both sides make this match the whole entry, so a type such as
  // RelWithDebInfo does not pass. A missing cache file gives the warning too, and the run goes on
  // either way.
  if (cache.find("\nCMAKE_BUILD_TYPE:STRING=Release\n") == std::string::npos) {
    std::printf(
        "warning: %s is not a Release tree (CMAKE_BUILD_TYPE); its figures do not measure "
        "the goals\n",
        args.build.c_str());
  }
  // What else the machine runs shows in every figure: say how busy it was at the start.
  double load[3] = {};
  // The result is the number of averages obtained, so the line is printed only when all three are
  // there.
  if (getloadavg(load, 3) == 3) {
    std::printf("load average at the start: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  }
  std::printf("every program's output: %s%s\n", logDir.c_str(),
              removeLog ? " (removed at the end; --log keeps it)" : "");

  // A report without the fields it should have is a measurement that failed, not a crash.
  Goals goals(args, logDir);
  // The steps run in this order, and the table follows it. The names serve only for the row that
  // reports an exception.
  const std::pair<const char*, void (Goals::*)()> steps[] = {
      {"bench_construction", &Goals::Construction},
      {"the whole processes", &Goals::Processes},
      {"bench_persist", &Goals::Persist},
      {"bench_rules", &Goals::ValueChange},
      {"the growth benchmarks", &Goals::Growth}};
  // Each step has its own try block, so one unreadable report does not cost the steps after it.
  for (const auto& step : steps) {
    try {
      (goals.*step.second)();
    } catch (const std::exception& e) {
      // Rows the step added before it threw stay in the table, and this one is added after them.
      NotMeasured(step.first, "", std::string("its report could not be read: ") + e.what());
    }
  }

  // Printed only after every step has ended, so the progress messages do not break up the table.
  PrintTable();
  for (const std::string& p : problems)
    std::fprintf(stderr, "bench_goals: not measured: %s\n", p.c_str());
  // Passing the error code keeps a failed removal from throwing after the results are out.
  if (removeLog) fs::remove_all(logDir, ec);
  return problems.empty() ? 0 : 1;
}
