// varelle serve: a live property sheet in the browser. It builds the set as the other
// commands do, and serves one page with its data on 127.0.0.1 only, to a browser that
// presents the session's token: the tree node by node, edits through each property's own
// SetValue, resets, why and the checker's findings, the set's events as a stream, saving and
// loading the values, rebuilding for another target, and a notice when the database changes.
#include "Commands.h"

#include "Access.h"
#include "EventHub.h"
#include "Options.h"
#include "ResetStep.h"
#include "SafeFile.h"
#include "SetEvents.h"
#include "SetLoader.h"
#include "SheetData.h"
#include "Findings.h"
#include "Utf8Json.h"
#include "VarelleClient.h"
#include "base/Frames.h"
#include "hyIBooleanProperty.h"
#include "hyINumericProperty.h"
#include "hyIStringProperty.h"
#include "hyIVarelleEvents.h"
#include "hyResultCodes.h"
#include "model/Model.h"
#include "os/FileStamp.h"
#include "os/Random.h"
#include "os/Termination.h"
#include "xml/XMLLoader.h"

#include "ServeSheetHtml.h"
#include "ServeSheetJs.h"
#include "ServeLiveCss.h"
#include "ServeSheetCss.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

namespace VarelleCheck {
namespace {

using VarelleClient::HostString;
using VarelleClient::QueryTo;
using VarelleServe::Json;

const char* const kCommand = "serve";

const char* const kUsage =
    "usage: varelle serve (--isa NAME | --generic) [--option NAME=VALUE]... [--db FILE]\n"
    "                     [--values FILE] [--load FILE] [--port N]\n"
    "Serves a live property sheet of the set on 127.0.0.1: the first line on standard\n"
    "output is the page's address with its access token; open it in a browser on this\n"
    "machine. Values are edited through the library as a host edits them; the page saves\n"
    "them into the --values file. It runs until interrupted (Ctrl+C or SIGTERM).\n"
    "  --port N             the port to listen on (default 0: any free one)\n";

// Request bodies: a saved-values text up to what the library reads, every other body small.
constexpr std::size_t kMaxUpload = Orvane::XMLLoader::kMaxTextBytes;
// Held against a body twice: its declared length before routing, and its real length in ReadJson.
constexpr std::size_t kMaxJsonBody = 64 * 1024;
// Threads: one per open event stream, and some for the other requests.
constexpr std::size_t kThreads = VarelleServe::EventHub::kMaxStreams + 16;

// What the sheet needs of a set's events: which ids changed, and how.
struct Change {
  // Goes out unchanged as the "type" of the page's event in TakeEvents.
  std::string kind;  // "value", "disable", "changed"
  std::string id;
};

// Subscribes to the three events of a set for the life of the object, noting each change.
class Subscriptions {
public:
  // The listeners keep a reference to changes, so the vector must outlive this object. They only
  // note what happened; the JSON is made later, in TakeEvents, when the library's call is over.
  Subscriptions(Orvane::Varelle& set, std::vector<Change>& changes)
      : object_(VarelleCheck::EventOf(&Orvane::Varelle::GetPropertyChangedEvent, set),
                VarelleClient::ObjectListener::Make([&changes](nsISupports* subject) {
                  // Stays empty when the subject is not a property; the change is noted all the
                  // same, and its event then goes out without a property state unless the tree
                  // knows the empty id.
                  std::string id;
                  if (auto property = QueryTo<hyIProperty>(subject)) {
                    HostString text;
                    property->GetId(text.Out());
                    id = text.str();
                  }
                  changes.push_back({"changed", id});
                })),
        value_(VarelleCheck::EventOf(&Orvane::Varelle::GetPropertyValueChangedEvent, set),
               VarelleClient::StringListener::Make([&changes](const char* id) {
                 changes.push_back({"value", id != nullptr ? id : ""});
               })),
        disable_(VarelleCheck::EventOf(&Orvane::Varelle::GetDisableStatusChangedEvent, set),
                 VarelleClient::StringListener::Make([&changes](const char* id) {
                   changes.push_back({"disable", id != nullptr ? id : ""});
                 })) {}

private:
  VarelleClient::Subscription<hyIObjectEvent, VarelleClient::ObjectListener> object_;
  VarelleClient::Subscription<hyIStringEvent, VarelleClient::StringListener> value_;
  VarelleClient::Subscription<hyIStringEvent, VarelleClient::StringListener> disable_;
};

std::string CodeText(nsresult rv) {
  switch (rv) {
    case NS_ERROR_FAILURE: return "NS_ERROR_FAILURE: the property refused the value";
    case NS_ERROR_INVALID_ARG: return "NS_ERROR_INVALID_ARG: the value is not one the property takes";
    case NS_ERROR_NULL_POINTER: return "NS_ERROR_NULL_POINTER: no value was given";
    case NS_ERROR_OUT_OF_MEMORY: return "NS_ERROR_OUT_OF_MEMORY: memory ran out";
    case HY_ERROR_COMPONENT_INVALID: return "HY_ERROR_COMPONENT_INVALID: the set is being released";
    default: {
      // A code without a text of its own is shown as eight hex digits, so that 1 reads "result
      // 0x00000001".
      char text[32];
      std::snprintf(text, sizeof text, "result 0x%08X", static_cast<unsigned>(rv));
      return text;
    }
  }
}

// The shared options of request as a command line of why.
Arguments SetArguments(const SetRequest& request) {
  // The --values and --load files are left out on purpose: Why adds a --load of its own with the
  // values the set holds now.
  Arguments args;
  if (request.generic) {
    args.push_back("--generic");
  } else {
    args.push_back("--isa");
    args.push_back(request.isa);
  }
  if (!request.database.empty()) {
    args.push_back("--db");
    args.push_back(request.database);
  }
  for (const auto& option : request.options) {
    args.push_back("--option");
    args.push_back(option.first + "=" + option.second);
  }
  return args;
}

// The served set and everything that is done to it, one request at a time.
class Session {
public:
  // The mutex is not needed yet, as no other thread can reach the object during construction.
  Session(SetRequest request, LoadedSet loaded, std::string scratch)
      : request_(std::move(request)), scratch_(std::move(scratch)) {
    Adopt(std::move(loaded));
  }
  // Drops the subscriptions before the set they are attached to.
  ~Session() { Release(); }

  // The methods of this class do not lock by themselves. Whoever calls them while the server runs
  // holds this mutex, and holds it for as long as a reference from Loaded, Request, Findings or
  // Stamp is in use.
  std::mutex& Mutex() { return mutex_; }
  Orvane::Varelle& Set() { return *loaded_.set; }
  const LoadedSet& Loaded() const { return loaded_; }
  const SetRequest& Request() const { return request_; }

  // The events noted since the last call, as the page's events with each property's state.
  std::vector<std::string> TakeEvents() {
    // Each event carries the property's state at this moment, not at the time of the change: a
    // property that went from 1 to 2 to 3 within one request gives two events that both show 3.
    std::vector<std::string> out;
    for (const Change& change : changes_) {
      Json event = {{"type", change.kind}, {"id", change.id}};
      // An id the tree does not know gives an event without a "property" member.
      if (const auto property = loaded_.set->Tree().Get(change.id)) {
        event["property"] = VarelleServe::PropertyJson(*property);
      }
      out.push_back(VarelleServe::Dump(event));
    }
    changes_.clear();
    return out;
  }

  // Carries databaseChanged because a new page follows the events from now on and would otherwise
  // not learn of a change told earlier.
  Json Info() {
    Json options = Json::object();
    for (const auto& option : loaded_.set->Options()) options[option.first] = option.second;
    // For a generic set "isa" holds "--generic", a word the rebuild request accepts as its target,
    // so a page can send it back as it is.
    Json j = {{"target", loaded_.target},
              {"isa", request_.generic ? std::string("--generic") : request_.isa},
              {"generic", request_.generic},
              {"options", options},
              {"requestOptions", Json::array()},
              {"database", loaded_.databasePath},
              {"values", request_.values},
              {"valueCount", VarelleServe::ValueCount(*loaded_.set)},
              {"databaseChanged", databaseChanged_}};
    for (const auto& option : request_.options) j["requestOptions"].push_back(option.first + "=" + option.second);
    // Has to come before the JSON is dumped, as paths and option values are still in the local
    // code page here.
    VarelleTools::LocalStringsToUtf8(j);
    return j;
  }

  // Builds the set anew from request (another target, other options, or the changed
  // database), keeping the values the user set where their ids still exist. False, with the
  // reason in error, when the new set cannot be built; the old one then stays.
  bool Rebuild(const SetRequest& request, std::string& error) {
    // The new set is built and given the old values while the old one is still in place. The swap
    // begins once both have worked, so each failure return above it leaves the session unchanged.
    HostString saved;
    if (NS_FAILED(loaded_.set->SaveValues(saved.Out())) || saved.IsNull()) {
      error = "the current values could not be saved, so nothing was rebuilt";
      return false;
    }
    // The values come from the running set, so the copy names no file to read them from. The full
    // request is stored below, which keeps the --values file for later saves and loads.
    SetRequest bare = request;
    bare.values.clear();
    bare.load.clear();
    std::ostringstream messages;
    // LoadSet writes its complaints to a stream; here they are caught and become the reason sent
    // to the page.
    LoadedSet fresh = LoadSet(bare, kCommand, messages);
    if (!fresh.set) {
      error = messages.str();
      return false;
    }
    // The library passes over the ids the new set does not have.
    if (!saved.str().empty() && NS_FAILED(fresh.set->LoadValues(saved.str().c_str()))) {
      error = "the new set refused the values kept from the old one";
      return false;
    }
    // The old listeners must go before the old set does, and before Adopt attaches new ones that
    // write to the same changes_.
    Release();
    request_ = request;
    databaseChanged_ = false;
    Adopt(std::move(fresh));
    // Changes noted from the old set would be told with the new set's states; the pages get the
    // "rebuilt" event instead.
    changes_.clear();
    return true;
  }

  // A reset clears the explicit mark without an event of the library's: the pages learn it
  // as a value event.
  void NoteReset(const std::string& id) { changes_.push_back({"value", id}); }

  void NoteDatabaseChanged() { databaseChanged_ = true; }
  Os::FileStamp& Stamp() { return stamp_; }

  // The text varelle why prints for id, from a set built with the current values.
  std::string Why(const std::string& id, bool& ok) {
    // The why command builds its own set from arguments, so the current values travel to it as a
    // saved-values file in the scratch folder. A set whose saved text is empty needs no file.
    HostString saved;
    ok = false;
    if (NS_FAILED(loaded_.set->SaveValues(saved.Out())) || saved.IsNull()) return "the current values could not be saved";
    Arguments args = SetArguments(request_);
    if (!saved.str().empty()) {
      // One fixed name serves all calls: the session's lock keeps two of them from using it at
      // once, and each call that has values replaces the text.
      const std::string file = scratch_ + "/why-values.xml";
      std::string error;
      if (!VarelleTools::ReplaceFileSafely(file, saved.str(), false, error)) {
        return "cannot write the current values for why: " + error;
      }
      args.push_back("--load");
      args.push_back(file);
    }
    // Keeps an id that begins with a dash from being read as an option.
    args.push_back("--");
    args.push_back(id);
    std::ostringstream out, err;
    // The caller gets the command's output on success and its error text otherwise, with ok
    // telling which of the two it is.
    ok = RunWhy(args, out, err) == 0;
    return ok ? out.str() : err.str();
  }

  // The checker's findings for the set's database, computed once per build: what computing
  // them needs, and the build they are for.
  struct FindingsWork {
    // The session's build number when the work was handed out, which KeepFindings compares with
    // the one then current.
    std::uint64_t build;
    std::string readPath, shownPath;
    SetRequest request;
  };
  const Json& Findings() const { return findings_; }
  // Gives copies, so that the checker can run without the lock while a rebuild changes the
  // session's own request and paths.
  FindingsWork FindingsToCompute() const { return {build_, loaded_.readPath, loaded_.databasePath, request_}; }
  void KeepFindings(std::uint64_t build, Json findings) {
    // If the work was taken at build 1 and a rebuild has made it 2 meanwhile, the result describes
    // the old database or target and is dropped. The next request for findings computes them
    // again.
    if (build == build_) findings_ = std::move(findings);
  }

private:
  // Used for the first set and for each rebuilt one. A set already held must have gone through
  // Release first, since the assignment below replaces it.
  void Adopt(LoadedSet loaded) {
    loaded_ = std::move(loaded);
    subscriptions_ = std::make_unique<Subscriptions>(*loaded_.set, changes_);
    // Taken with each new set, so the once-a-second check in Serve compares the file with its
    // state at this build.
    stamp_ = Os::StampOf(loaded_.readPath);
    // A null value means "not computed yet" to the findings request; a finished result is an
    // object, even with no findings in it.
    findings_ = Json();
    ++build_;
  }
  void Release() {
    // This order matters: the subscriptions were made on this set's events and are taken off while
    // it is still held.
    subscriptions_.reset();
    loaded_.set = nullptr;
  }

  SetRequest request_;
  std::string scratch_;
  std::mutex mutex_;
  LoadedSet loaded_;
  // Declared before subscriptions_, so it is destroyed after them: their listeners write into this
  // vector.
  std::vector<Change> changes_;
  std::unique_ptr<Subscriptions> subscriptions_;
  Os::FileStamp stamp_;
  bool databaseChanged_ = false;
  Json findings_;
  // Goes up with each adopted set; the first one, adopted by the constructor, is build 1.
  std::uint64_t build_ = 0;
};

void SendJson(httplib::Response& res, const Json& body, int status = 200) {
  res.status = status;
  res.set_content(VarelleServe::Dump(body), "application/json; charset=utf-8");
}

void SendError(httplib::Response& res, int status, const std::string& message) {
  SendJson(res, {{"error", message}}, status);
}

// The request's JSON object; false, with the answer sent, when it is none.
bool ReadJson(const httplib::Request& req, httplib::Response& res, Json& body) {
  // The check before routing sees only a declared length. A body sent without Content-Length is
  // measured here.
  if (req.body.size() > kMaxJsonBody) {
    SendError(res, 413, "the request body is larger than " + std::to_string(kMaxJsonBody) + " bytes");
    return false;
  }
  body = Json::parse(req.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    SendError(res, 400, "the request body is not a JSON object");
    return false;
  }
  return true;
}

// A missing field and one that is not a string both give "", so callers need to test for emptiness
// only.
std::string TextField(const Json& body, const char* name) {
  const auto found = body.find(name);
  return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Sets a property's value through its own SetValue; "" when it took it, else the reason.
std::string SetValue(Orvane::Varelle& set, const std::string& id, const Json& value) {
  VarelleClient::Ref<hyIProperty> property;
  // From here on the id is looked up twice: through the host interface, which takes the value, and
  // in the model, which tells the disabled and read-only states and the value kept.
  if (NS_FAILED(set.GetProperty(id.c_str(), property.Receive())) || !property) {
    return "no property " + id + " in this set";
  }
  const Orvane::RefPtr<Orvane::Property> model = set.Tree().Get(id);
  // Read before the call, because setting the value may itself change what is disabled.
  const bool wasDisabled = model && model->IsDisabled();
  // The library takes a value for a read-only property all the same; a host does not offer it.
  if (model && model->IsReadOnly()) return "the property is read-only";
  nsresult rv = NS_OK;
  if (auto boolean = QueryTo<hyIBooleanProperty>(property)) {
    if (!value.is_boolean()) return "a Boolean takes true or false";
    rv = boolean->SetValue(value.get<bool>() ? 1 : 0);
  } else if (auto numeric = QueryTo<hyINumericProperty>(property)) {
    // A JSON number written with a fraction is refused even when it is whole: 3 passes, 3.0 does
    // not.
    if (!value.is_number_integer()) return "a Numeric takes a whole number";
    // Read as 64 bits, so that 2147483648 is seen as too large instead of wrapping to a negative
    // number in the cast to PRInt32.
    const auto number = value.get<long long>();
    if (number < INT32_MIN || number > INT32_MAX) return "the number is outside the 32-bit range";
    rv = numeric->SetValue(static_cast<PRInt32>(number));
    // The bounds are asked for only after a refusal, to give a better reason: 12 for a property
    // bounded by 0 and 10 reports "12 is out of range 0..10". A refusal for another cause falls
    // through to the plain code text below.
    PRBool bounded = 0;
    PRInt32 lower = 0, upper = 0;
    if (NS_FAILED(rv) && NS_SUCCEEDED(numeric->GetHasBounds(&bounded)) && bounded &&
        NS_SUCCEEDED(numeric->GetLower(&lower)) && NS_SUCCEEDED(numeric->GetUpper(&upper)) &&
        (number < lower || number > upper)) {
      return CodeText(rv) + ": " + std::to_string(number) + " is out of range " + std::to_string(lower) +
             ".." + std::to_string(upper);
    }
  } else if (auto text = QueryTo<hyIStringProperty>(property)) {
    if (!value.is_string()) return "this property takes a text";
    const std::string wanted = value.get<std::string>();
    // The library takes a C string, so the text would end at the first NUL and a shortened value
    // would be set.
    if (wanted.find('\0') != std::string::npos) return "a text may not hold a NUL character";
    rv = text->SetValue(wanted.c_str());
  } else {
    return "the property " + id + " holds no value";
  }
  if (NS_FAILED(rv)) return CodeText(rv);
  // Taken without a word but not kept: a disabled property ignores a change.
  if (model && VarelleServe::PropertyJson(*model)["value"] != value) {
    // Reached when the property now holds something other than what was sent. Sending a disabled
    // property the value it already has therefore counts as taken.
    return wasDisabled ? "the property is disabled: the library ignored the change"
                       : "the library took the call but kept another value";
  }
  return {};
}

// Resets a value property to its default through the step restoring the defaults takes.
std::string Reset(Orvane::Varelle& set, const std::string& id) {
  const Orvane::RefPtr<Orvane::Property> property = set.Tree().Get(id);
  if (!property) return "no property " + id + " in this set";
  // The visitor clears this text as its first step, so it remains when the property is of a kind
  // VisitValue does not call it for.
  std::string refusal = "the property " + id + " holds no value";
  Orvane::VisitValue(property.get(), [&](auto& value) {
    refusal.clear();
    // A disabled property that already holds its default passes this test and goes on to
    // ResetToDefault, because its value would not change.
    if (value.Value() != value.DefaultValue() && value.OwnDisabled()) {
      refusal = "it is disabled, and a disabled property keeps its value";
      return;
    }
    if (!VarelleCheck::ResetToDefault(value)) refusal = "the property refused its default";
  });
  return refusal;
}

// A private folder for the files the server writes for itself (the values why reads).
std::string MakeScratch(std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path base = fs::temp_directory_path(ec);
  if (ec) {
    error = "no temporary folder: " + ec.message();
    return {};
  }
  unsigned char bytes[8];
  // Eight random bytes give 16 hex digits, so servers running side by side get folders of their
  // own.
  if (!Os::RandomBytes(bytes, sizeof bytes, error)) return {};
  std::string name = "varelle-serve-";
  for (unsigned char b : bytes) name += "0123456789abcdef"[b >> 4], name += "0123456789abcdef"[b & 15];
  const fs::path folder = base / name;
  // create_directory returns false without an error for a folder that already exists. Testing the
  // result as well keeps the server from taking over a folder it did not make.
  if (!fs::create_directory(folder, ec) || ec) {
    error = "cannot create " + folder.string() + ": " + ec.message();
    return {};
  }
  // Replaces the permissions the folder was created with by the owner's alone, as saved values are
  // written here.
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
  return folder.string();
}

// One static file built into the program. The size is given explicitly, so the body is not
// measured by looking for a terminating NUL.
struct Page {
  const char* path;
  const char* type;
  const char* body;
  std::size_t size;
};

// The order of the set-up matters: signals, token, scratch folder and set come first, then the
// routes, and the port is bound before the address is printed. A second thread then serves while
// this one watches for termination and for a changed database, and the end takes things down in
// reverse.
int Serve(const Arguments& args, std::ostream& out, std::ostream& err) {
  CommandLine line;
  // A status of 0 or more is the exit code of a command that is already finished; a negative one
  // means go on.
  if (int status = ReadCommandLine({kCommand, kUsage, {}, {"--port"}}, args, line, out, err); status >= 0) {
    return status;
  }
  if (!line.words.empty()) return UsageError(err, kCommand, kUsage, "unexpected word '" + line.words.front() + "'");
  int port = 0;
  if (const auto given = line.values.find("--port"); given != line.values.end()) {
    const std::string& text = given->second;
    // The tests run left to right, so stoi sees one to five digits and cannot throw or overflow:
    // "70000" gets through to the last test and fails there, while "abc" stops earlier.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(text) > 65535) {
      return UsageError(err, kCommand, kUsage, "--port takes a number from 0 to 65535, not '" + text + "'");
    }
    port = std::stoi(text);
  }
  // Before any thread starts, so that the signals reach only the wait below.
  if (!Os::CatchTermination()) return Failure(err, kCommand, "cannot take over SIGINT and SIGTERM");

  std::string error;
  const std::string token = VarelleServe::NewToken(error);
  // Must end the command: with an empty token, SameSecret would find a request that carries no
  // token equal to it.
  if (token.empty()) return Failure(err, kCommand, "no random token: " + error);
  const std::string scratch = MakeScratch(error);
  if (scratch.empty()) return Failure(err, kCommand, error);
  // Removes the folder with all its files on each return below, and when an exception unwinds this
  // function.
  struct ScratchGone {
    std::string path;
    ~ScratchGone() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } scratchGone{scratch};

  // LoadSet gets err for its messages, so the failure return adds none of its own.
  LoadedSet loaded = LoadSet(line.request, kCommand, err);
  if (!loaded.set) return 1;
  // Held by pointer so that it can be destroyed at a chosen point, after the listener has ended
  // and before the rest of this function's locals go.
  auto session = std::make_unique<Session>(line.request, std::move(loaded), scratch);
  VarelleServe::EventHub hub;

  httplib::Server server;
  // 32 streams and 16 more make 48 threads. An open stream keeps its thread until it ends, so a
  // pool no larger than the stream limit could leave none for edits.
  server.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
  server.set_payload_max_length(kMaxUpload);
  // A connection kept alive holds a pool thread while idle, so it is given up after one second.
  server.set_keep_alive_timeout(1);
  server.set_read_timeout(10);
  server.set_write_timeout(10);
  // The request check below reads this by reference. It gets its value at the bind, before the
  // listener thread starts, and does not change after that.
  int boundPort = 0;

  // A new route that changes the set or writes a file belongs in this list as well, so that a GET
  // on it is answered with 405.
  const std::vector<std::string> changing = {"/api/set", "/api/reset", "/api/save", "/api/load",
                                             "/api/upload", "/api/rebuild", "/api/reload"};
  // Runs ahead of the routes, which therefore need no checks of their own for host and token.
  // Handled ends the request with the answer set here; Unhandled lets it go on to its route.
  server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
    if (!VarelleServe::HostAllowed(req.get_header_value("Host"), boundPort)) {
      res.status = 403;
      res.set_content("refused: the Host header does not name this server\n", "text/plain");
      return httplib::Server::HandlerResponse::Handled;
    }
    // A token in the address takes precedence: a wrong one is refused even when the cookie holds
    // the right one.
    const std::string given = req.has_param("token") ? req.get_param_value("token")
                                                     : VarelleServe::TokenFromCookie(req.get_header_value("Cookie"));
    if (!VarelleServe::SameSecret(given, token)) {
      res.status = 403;
      res.set_content("refused: open the address varelle serve printed, with its token\n", "text/plain");
      return httplib::Server::HandlerResponse::Handled;
    }
    // The page's own requests for scripts, data and events then need no token in their addresses,
    // since the browser sends the cookie along.
    if (req.has_param("token")) {
      res.set_header("Set-Cookie", std::string(VarelleServe::kTokenCookie) + "=" + token +
                                       "; HttpOnly; SameSite=Strict; Path=/");
    }
    // The answers show live state, so a browser must not reuse a stored one.
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
    const bool isChanging = std::find(changing.begin(), changing.end(), req.path) != changing.end();
    if (isChanging && req.method != "POST") {
      res.status = 405;
      res.set_header("Allow", "POST");
      res.set_content("refused: " + req.path + " changes the set and takes POST only\n", "text/plain");
      return httplib::Server::HandlerResponse::Handled;
    }
    // A body past its bound is refused before it is read.
    const std::size_t bound = req.path == "/api/upload" ? kMaxUpload : kMaxJsonBody;
    if (req.has_header("Content-Length")) {
      const std::string length = req.get_header_value("Content-Length");
      // Eighteen digits fit in 64 bits, so stoull does not overflow. The leading 0 gives it a
      // digit to read when the header is empty or not a number: "abc" is parsed as "0abc" and
      // gives 0 instead of throwing.
      if (length.size() > 18 || std::stoull("0" + length) > bound) {
        res.status = 413;
        res.set_content("refused: the request body is larger than " + std::to_string(bound) + " bytes\n",
                        "text/plain");
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    // Answers that already have a text, such as those of SendError, are kept; this fills in the
    // errors that come without one.
    if (!res.body.empty()) return;
    if (res.status == 413) {
      // The server's own bound (an upload), or the HTTP library's on a form body.
      res.set_content("refused: the request body is larger than this request takes (JSON at most " +
                          std::to_string(kMaxJsonBody) + " bytes, an upload at most " +
                          std::to_string(kMaxUpload) + " bytes, a form body at most " +
                          std::to_string(CPPHTTPLIB_FORM_URL_ENCODED_PAYLOAD_MAX_LENGTH) + " bytes)\n",
                      "text/plain");
    } else if (res.status == 404) {
      res.set_content("no such page\n", "text/plain");
    }
  });
  server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
    // This text remains when there is no exception to rethrow or when it is not derived from
    // std::exception.
    std::string what = "unexpected error";
    try {
      if (ep) std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    SendError(res, 500, what);
  });

  const Page pages[] = {
      {"/", "text/html; charset=utf-8", ServeSheetHtml, ServeSheetHtmlSize},
      {"/sheet.js", "text/javascript; charset=utf-8", ServeSheetJs, ServeSheetJsSize},
      {"/sheet.css", "text/css; charset=utf-8", ServeSheetCss, ServeSheetCssSize},
      {"/live.css", "text/css; charset=utf-8", ServeLiveCss, ServeLiveCssSize},
  };
  // Browsers ask for this on their own; 204 tells them there is no icon without counting as an
  // error.
  server.Get("/favicon.ico", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  for (const Page& page : pages) {
    server.Get(page.path, [page](const httplib::Request&, httplib::Response& res) {
      // Under this policy the page loads scripts and styles from this server alone, and inline
      // ones do not run: new code for the page has to go into the served .js and .css files.
      res.set_header("Content-Security-Policy",
                     "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
                     "img-src 'self'; form-action 'none'; frame-ancestors 'none'");
      res.set_content(page.body, page.size, page.type);
    });
  }

  // Runs body on the session under its lock and hands the events it raised to the streams,
  // still under the lock, so that the streams get every request's events in the order the
  // requests ran.
  const auto withSet = [&](const std::function<void(Session&)>& body) {
    // The mutex is not recursive, so body must not call withSet again or lock the session.
    // Publishing takes the hub's own mutex inside this one; the hub knows nothing of the session,
    // so the two are not taken in the opposite order.
    std::lock_guard<std::mutex> lock(session->Mutex());
    body(*session);
    for (const std::string& event : session->TakeEvents()) hub.Publish(event);
  };

  server.Get("/api/info", [&](const httplib::Request&, httplib::Response& res) {
    withSet([&](Session& s) { SendJson(res, s.Info()); });
  });
  server.Get("/api/children", [&](const httplib::Request& req, httplib::Response& res) {
    const std::string id = req.get_param_value("id");
    withSet([&](Session& s) {
      Json children;
      if (!VarelleServe::ChildrenJson(s.Set(), id, children)) {
        SendError(res, 404, "no node or group " + id + " in this set");
      } else {
        SendJson(res, {{"id", id}, {"children", children}});
      }
    });
  });
  server.Get("/api/property", [&](const httplib::Request& req, httplib::Response& res) {
    const std::string id = req.get_param_value("id");
    withSet([&](Session& s) {
      if (const auto property = s.Set().Tree().Get(id)) {
        SendJson(res, VarelleServe::PropertyJson(*property));
      } else {
        SendError(res, 404, "no property " + id + " in this set");
      }
    });
  });
  server.Get("/api/why", [&](const httplib::Request& req, httplib::Response& res) {
    const std::string id = req.get_param_value("id");
    withSet([&](Session& s) {
      bool ok = false;
      const std::string text = s.Why(id, ok);
      // The text comes from a command that writes in the local code page, while JSON needs UTF-8.
      SendJson(res, {{"id", id}, {"text", Os::LocalTextToUtf8(text)}}, ok ? 200 : 404);
    });
  });
  // The checker reads the file on its own, outside the session's lock: the page stays live
  // while a large database is checked.
  server.Get("/api/findings", [&](const httplib::Request&, httplib::Response& res) {
    Session::FindingsWork work;
    {
      std::lock_guard<std::mutex> lock(session->Mutex());
      // Findings already computed for this build are answered under the lock, which a rebuild
      // would need in order to clear them.
      if (!session->Findings().is_null()) return SendJson(res, session->Findings());
      work = session->FindingsToCompute();
    }
    Json findings = VarelleServe::FindingsFor(work.readPath, work.shownPath, work.request);
    // Has to come before the move below, which leaves findings without its contents. It also
    // answers the page before this thread waits for the lock again.
    SendJson(res, findings);
    std::lock_guard<std::mutex> lock(session->Mutex());
    session->KeepFindings(work.build, std::move(findings));
  });
  server.Post("/api/set", [&](const httplib::Request& req, httplib::Response& res) {
    Json body;
    if (!ReadJson(req, res, body)) return;
    const std::string id = TextField(body, "id");
    // A JSON null counts as present here and is left to the type tests in SetValue.
    if (!body.contains("value")) return SendError(res, 400, "give id and value");
    withSet([&](Session& s) {
      // The answer carries the property's state after a refusal too, so the page can put back the
      // value that really holds.
      const std::string refusal = SetValue(s.Set(), id, body["value"]);
      Json answer = {{"id", id}, {"refusal", refusal}};
      if (const auto property = s.Set().Tree().Get(id)) answer["property"] = VarelleServe::PropertyJson(*property);
      SendJson(res, answer, refusal.empty() ? 200 : 422);
    });
  });
  server.Post("/api/reset", [&](const httplib::Request& req, httplib::Response& res) {
    Json body;
    if (!ReadJson(req, res, body)) return;
    const std::string id = TextField(body, "id");
    withSet([&](Session& s) {
      const std::string refusal = Reset(s.Set(), id);
      Json answer = {{"id", id}, {"refusal", refusal}};
      if (const auto property = s.Set().Tree().Get(id)) answer["property"] = VarelleServe::PropertyJson(*property);
      SendJson(res, answer, refusal.empty() ? 200 : 422);
      // The mark went without an event of the library's: the pages learn it here.
      if (refusal.empty()) s.NoteReset(id);
    });
  });
  server.Post("/api/save", [&](const httplib::Request&, httplib::Response& res) {
    withSet([&](Session& s) {
      // The reference points into the session's request, which a rebuild replaces; it is good here
      // because the lock is held throughout.
      const std::string& file = s.Request().values;
      if (file.empty()) return SendError(res, 409, "no --values FILE was given, so there is nowhere to save");
      HostString text;
      if (NS_FAILED(s.Set().SaveValues(text.Out())) || text.IsNull()) {
        return SendError(res, 500, "saving the values failed");
      }
      std::string why;
      if (!VarelleTools::ReplaceFileSafely(file, text.str(), false, why)) {
        return SendError(res, 500, "cannot write " + file + ": " + why);
      }
      SendJson(res, {{"status", "saved to " + Os::LocalTextToUtf8(file)}});
    });
  });
  // Shared by the load and upload requests, which call it from inside withSet so that the events
  // raised by loading go out in order. The name in from must already be UTF-8, as it goes straight
  // into the JSON answer.
  const auto loadText = [&](Session& s, const std::string& text, const std::string& from, httplib::Response& res) {
    // LoadValues takes a C string: text after a NUL would be dropped without notice.
    if (text.find('\0') != std::string::npos) return SendError(res, 400, from + " holds a NUL byte");
    if (NS_FAILED(s.Set().LoadValues(text.c_str()))) {
      return SendError(res, 422, "the saved values in " + from + " were refused (not a saved-values text)");
    }
    SendJson(res, {{"status", "loaded " + from}});
  };
  server.Post("/api/load", [&](const httplib::Request&, httplib::Response& res) {
    withSet([&](Session& s) {
      const std::string& file = s.Request().values;
      if (file.empty()) return SendError(res, 409, "no --values FILE was given, so there is nothing to load");
      std::string text, why;
      if (!ReadTextFile(file, kMaxUpload, text, why)) return SendError(res, 422, why);
      loadText(s, text, Os::LocalTextToUtf8(file), res);
    });
  });
  server.Post("/api/upload", [&](const httplib::Request& req, httplib::Response& res) {
    // As in ReadJson, this measures the body itself, for a request that declared no length.
    if (req.body.size() > kMaxUpload) {
      return SendError(res, 413, "the request body is larger than " + std::to_string(kMaxUpload) + " bytes");
    }
    withSet([&](Session& s) { loadText(s, req.body, "the uploaded file", res); });
  });
  server.Get("/api/download", [&](const httplib::Request&, httplib::Response& res) {
    withSet([&](Session& s) {
      HostString text;
      if (NS_FAILED(s.Set().SaveValues(text.Out())) || text.IsNull()) {
        return SendError(res, 500, "saving the values failed");
      }
      // Makes the browser save the text under this name instead of showing it.
      res.set_header("Content-Disposition", "attachment; filename=\"values.xml\"");
      res.set_content(text.str(), "application/xml");
    });
  });
  // Callers must have let go of the session's mutex, as withSet takes it here. The lock is held
  // for the whole build, so other requests on the session wait until the new set is in place or
  // has been refused.
  const auto rebuild = [&](const SetRequest& request, httplib::Response& res) {
    withSet([&](Session& s) {
      std::string why;
      if (s.Rebuild(request, why)) {
        SendJson(res, {{"status", "rebuilt for " + s.Loaded().target}});
        // Sent to all pages, not just the one that asked. Rebuild has emptied the noted changes,
        // so withSet has no event of the old set to send after this one.
        hub.Publish(VarelleServe::Dump({{"type", "rebuilt"}}));
      } else {
        SendError(res, 422, why);
      }
    });
  };
  server.Post("/api/rebuild", [&](const httplib::Request& req, httplib::Response& res) {
    Json body;
    if (!ReadJson(req, res, body)) return;
    // Starts from a copy of the current request, so the database and the --values file stay as
    // they were and just the target and the options are replaced. The block ends the lock before
    // rebuild takes it.
    SetRequest request;
    {
      std::lock_guard<std::mutex> lock(session->Mutex());
      request = session->Request();
    }
    const std::string target = TextField(body, "target");
    if (target.empty()) return SendError(res, 400, "give a target: an instruction-set name or --generic");
    request.generic = target == "--generic" || target == "generic";
    request.isa = request.generic ? std::string() : target;
    request.options.clear();
    // Options are split at white space: "a=1 b=2" gives two, and a value cannot hold a space. No
    // text at all means no options.
    std::istringstream words(TextField(body, "options"));
    std::string word;
    while (words >> word) {
      std::string name, value;
      if (!VarelleTools::SplitNameValue(word, name, value)) {
        return SendError(res, 400, "an option is NAME=VALUE, not '" + word + "'");
      }
      request.options.emplace_back(name, value);
    }
    rebuild(request, res);
  });
  server.Post("/api/reload", [&](const httplib::Request&, httplib::Response& res) {
    // The request is used again as it is; building from it anew is what reads the changed database
    // file.
    SetRequest request;
    {
      std::lock_guard<std::mutex> lock(session->Mutex());
      request = session->Request();
    }
    rebuild(request, res);
  });
  server.Get("/api/events", [&](const httplib::Request& req, httplib::Response& res) {
    // The place taken here is given back by the release callback at the end of the stream, which
    // calls Close.
    if (!hub.Open()) {
      return SendError(res, 503, "too many open pages: at most " + std::to_string(VarelleServe::EventHub::kMaxStreams) +
                                     " follow the events at once; close one");
    }
    // A page that reconnects says the last event it had; it gets what came after (or is told
    // that it missed some). A new page starts from now.
    std::uint64_t start = hub.Last();
    const std::string lastId = req.get_header_value("Last-Event-ID");
    // At most 19 digits are accepted, which fit in 64 bits. A header of another form is ignored,
    // and the stream starts from now.
    if (!lastId.empty() && lastId.size() < 20 && lastId.find_first_not_of("0123456789") == std::string::npos) {
      // With 12 as the last event, a page that had 9 gets 10 to 12. One that sends 40, say from an
      // earlier run of the server, starts at 12 and does not wait for numbers far ahead.
      start = std::min<std::uint64_t>(std::stoull(lastId), start);
    }
    // The provider is called again and again after this handler has returned, so the position
    // lives on the heap and is shared with it.
    const auto cursor = std::make_shared<std::uint64_t>(start);
    // Asks a proxy in between to pass the events on at once instead of collecting them.
    res.set_header("X-Accel-Buffering", "no");
    res.set_chunked_content_provider(
        "text/event-stream",
        [&hub, cursor](std::size_t, httplib::DataSink& sink) {
          // Tested at the start of each round: a Stop during the wait below ends that wait, one
          // last line is written, and the next round finishes the stream.
          if (hub.Stopping()) {
            sink.done();
            return true;
          }
          bool missed = false;
          // Waits a second at most, so that something is written at least about that often and a
          // closed connection is noticed.
          const auto events = hub.Wait(*cursor, 1000, missed);
          std::string text;
          // Sent without an id, so the number the browser will report on reconnecting is still
          // that of the last real event.
          if (missed) text += "data: {\"type\":\"missed\"}\n\n";
          for (const auto& event : events) {
            text += "id: " + std::to_string(event.first) + "\ndata: " + event.second + "\n\n";
            *cursor = event.first;
          }
          if (text.empty()) text = ": still here\n\n";  // finds a page that went away
          // A failed write returns false, which ends the stream and leads to the release callback.
          return sink.write(text.data(), text.size());
        },
        [&hub](bool) { hub.Close(); });
  });

  // With port 0 the system picks the number, so the bind has to come before the address is printed
  // and before the Host check can work. Failure gives -1 either way.
  boundPort = port == 0 ? server.bind_to_any_port("127.0.0.1") : (server.bind_to_port("127.0.0.1", port) ? port : -1);
  if (boundPort <= 0) {
    return Failure(err, kCommand, "cannot listen on 127.0.0.1" + (port == 0 ? std::string() : ":" + std::to_string(port)));
  }
  // The flush of endl matters: a program that reads this line through a pipe gets it now and not
  // when a buffer fills.
  out << "http://127.0.0.1:" << boundPort << "/?token=" << token << std::endl;
  if (!out) return Failure(err, kCommand, "cannot write the address");
  err << "varelle serve: serving " << DescribeSet(session->Loaded(), session->Request())
      << " on 127.0.0.1:" << boundPort << "; Ctrl+C ends it\n";

  // Written by the listener thread and read by this one, hence atomic.
  std::atomic<bool> listenEnded{false};
  std::thread listener([&] {
    server.listen_after_bind();
    listenEnded = true;
  });
  // Once a second: a termination request ends the loop; a changed database is told to the pages.
  while (!Os::WaitForTermination(1000)) {
    // Nobody has asked the server to stop yet, so a listener that has returned has failed.
    if (listenEnded) break;
    bool changed = false;
    {
      // A rebuild on a request's thread may replace the path and the stamp, so both are used under
      // the lock.
      std::lock_guard<std::mutex> lock(session->Mutex());
      const Os::FileStamp now = Os::StampOf(session->Loaded().readPath);
      if (now != session->Stamp()) {
        // Storing the new stamp makes one change give one notice; a later change differs from it
        // and is told again.
        session->Stamp() = now;
        session->NoteDatabaseChanged();
        changed = true;
      }
    }
    if (changed) {
      err << "varelle serve: the database changed on disk\n";
      hub.Publish(VarelleServe::Dump({{"type", "database-changed"}}));
    }
  }
  // Must be read before the stop below, which makes the listener return and set the flag in a
  // normal end too.
  const bool failed = listenEnded;
  if (failed) err << "varelle serve: the server stopped by itself\n";
  err << "varelle serve: stopping\n";
  // Wakes the streams first, so that their threads leave the wait at once and the server's
  // shutdown does not have to sit out their timeouts.
  hub.Stop();
  server.stop();
  // The routes use the session and the hub by reference, so both must stay until the listener and
  // its pool are done.
  listener.join();
  // No request can reach the set any more, so the subscriptions and the set are released here,
  // ahead of the scratch folder.
  session.reset();
  return failed ? 1 : 0;
}

}  // namespace

int RunServe(const Arguments& args, std::ostream& out, std::ostream& err) {
  return Guarded(kCommand, err, [&] { return Serve(args, out, err); });
}

}  // namespace VarelleCheck
