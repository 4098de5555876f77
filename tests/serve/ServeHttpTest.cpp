// varelle serve over HTTP, as a browser talks to it: the staged program is started on a small
// database, its first line read for the address, and requests made with an HTTP client. Who
// may talk to it (token, Host header, methods), edits seen by a second page, refusals with
// the library's reason, the bounds of request bodies and event streams, saving, and ending
// cleanly on SIGTERM.
#include "propertyset/SetFixture.h"
#include "support/TestSupport.h"
#include "support/Watchdog.h"

#include <gmock/gmock.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <chrono>
#include <thread>

namespace {

using Json = nlohmann::json;
using SetTests::Default;
using SetTests::EnableIfProperty;
using SetTests::Node;
using SetTests::Prop;
using ::testing::HasSubstr;

// s enables t; n has a range; r is read-only.
std::string Database() {
  return SetTests::WriteDatabase(Node("top", {"s", "t", "n", "r"}) + Prop("s", "Boolean", Default("0")) +
                                 Prop("t", "String", Default("tdef") + EnableIfProperty("s", "1")) +
                                 Prop("n", "Numeric", Default("5") + "<lower>0</lower><upper>10</upper>") +
                                 Prop("r", "String", Default("fixed") + "<readOnly/>"));
}

// The staged server running on a database, ended (SIGTERM, then SIGKILL) when it goes.
class Server {
public:
  explicit Server(std::vector<std::string> more = {}, const std::string& database = Database()) {
    std::vector<std::string> argv{TestSupport::StageBin() + "varelle", "serve", "--isa", "ALL", "--db", database};
    argv.insert(argv.end(), more.begin(), more.end());
    errPath_ = TestSupport::ScratchDir() + SetTests::UniqueStem("serve-err") + ".txt";
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      const int err = open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (err >= 0) dup2(err, 2);
      close(out[0]);
      std::vector<char*> args;
      for (std::string& a : argv) args.push_back(&a[0]);
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close(out[1]);
    // The first line: the address. A server that does not start closes the pipe.
    std::string line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    stdout_ = out[0];
    url = line;
    const std::string prefix = "http://127.0.0.1:";
    if (line.compare(0, prefix.size(), prefix) != 0) return;
    port = std::stoi(line.substr(prefix.size()));
    const std::size_t at = line.find("/?token=");
    if (at != std::string::npos) token = line.substr(at + 8);
  }
  ~Server() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGTERM);
      Wait();
    }
    if (stdout_ >= 0) close(stdout_);
  }

  // Ends it with SIGTERM; its exit status, or -1 when it did not exit by itself.
  int Terminate() {
    kill(pid_, SIGTERM);
    return Wait();
  }
  std::string Errors() const { return TestSupport::ReadFile(errPath_); }

  httplib::Client Client() const {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(20);
    client.set_connection_timeout(10);
    return client;
  }
  httplib::Headers WithCookie() const { return {{"Cookie", "varelle_token=" + token}}; }

  httplib::Result Get(const std::string& path) { return Client().Get(path.c_str(), WithCookie()); }
  httplib::Result Post(const std::string& path, const Json& body) {
    return Client().Post(path.c_str(), WithCookie(), body.dump(), "application/json");
  }

  std::string url;
  std::string token;
  int port = 0;

private:
  int Wait() {
    // Generous: only a server that hangs fails here.
    for (int i = 0; i < 300; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    ended_ = true;
    return -1;
  }

  pid_t pid_ = -1;
  int stdout_ = -1;
  bool ended_ = false;
  std::string errPath_;
};

// Sends a request's head alone and reads what comes back until the server closes or 64 KiB:
// for a head whose body the server must refuse unread.
std::string RawExchange(int port, const std::string& head) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      send(fd, head.data(), head.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(head.size())) {
    timeval timeout{20, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    char buffer[4096];
    ssize_t got = 0;
    while (answer.size() < 65536 && (got = recv(fd, buffer, sizeof buffer, 0)) > 0) {
      answer.append(buffer, static_cast<std::size_t>(got));
      if (answer.find("bytes") != std::string::npos) break;
    }
  }
  close(fd);
  return answer;
}

Json Body(const httplib::Result& result) { return result ? Json::parse(result->body, nullptr, false) : Json(); }

TEST(ServeHttp, TheFirstLineIsTheAddressWithALongToken) {
  TestSupport::Watchdog watchdog("serve start");
  Server server;
  ASSERT_GT(server.port, 0) << server.url << "\n" << server.Errors();
  EXPECT_EQ(server.token.size(), 64u);
  EXPECT_EQ(server.token.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_THAT(server.Errors(), ::testing::Not(HasSubstr(server.token))) << "the token is in the URL line only";
}

TEST(ServeHttp, OnlyARequestWithTheTokenAndThisServersHostIsServed) {
  TestSupport::Watchdog watchdog("serve access");
  Server server;
  ASSERT_GT(server.port, 0) << server.Errors();
  const std::string host = "127.0.0.1:" + std::to_string(server.port);
  struct Case {
    const char* what;
    std::string path;
    httplib::Headers headers;
    int status;
  };
  const Case cases[] = {
      {"no token", "/", {}, 403},
      {"no token, an API", "/api/children?id=", {}, 403},
      {"a wrong token", "/?token=" + std::string(64, '0'), {}, 403},
      {"a wrong cookie", "/", {{"Cookie", "varelle_token=" + std::string(64, 'a')}}, 403},
      {"a token cut short", "/?token=" + server.token.substr(0, 63), {}, 403},
      {"the token in the query", "/?token=" + server.token, {}, 200},
      {"the token in the cookie", "/", server.WithCookie(), 200},
      {"localhost", "/api/info", {{"Cookie", "varelle_token=" + server.token},
                                  {"Host", "localhost:" + std::to_string(server.port)}}, 200},
      {"a foreign Host", "/api/info", {{"Cookie", "varelle_token=" + server.token},
                                       {"Host", "attacker.example:" + std::to_string(server.port)}}, 403},
      {"a foreign Host with the token in the query", "/?token=" + server.token,
       {{"Host", "attacker.example"}}, 403},
      {"no file is served", "/etc/passwd", server.WithCookie(), 404},
      {"GET on a changing endpoint", "/api/set?id=s&value=true", server.WithCookie(), 405},
      {"GET on saving", "/api/save", server.WithCookie(), 405},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const httplib::Result result = server.Client().Get(c.path.c_str(), c.headers);
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->status, c.status);
    EXPECT_FALSE(result->has_header("Access-Control-Allow-Origin"));
  }
  // The first visit sets the cookie the page's later requests carry.
  const httplib::Result first = server.Client().Get(("/?token=" + server.token).c_str());
  ASSERT_TRUE(first);
  const std::string cookie = first->get_header_value("Set-Cookie");
  EXPECT_THAT(cookie, HasSubstr("varelle_token=" + server.token));
  EXPECT_THAT(cookie, HasSubstr("HttpOnly"));
  EXPECT_THAT(cookie, HasSubstr("SameSite=Strict"));
  EXPECT_THAT(first->body, HasSubstr("id=\"sheet\""));
  // A changing request without the token changes nothing.
  const httplib::Result refused =
      server.Client().Post("/api/set", R"({"id":"s","value":true})", "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  EXPECT_EQ(Body(server.Get("/api/property?id=s"))["value"], false);
}

TEST(ServeHttp, ASecondPageSeesTheFirstPagesChange) {
  TestSupport::Watchdog watchdog("serve events");
  Server server;
  ASSERT_GT(server.port, 0) << server.Errors();
  // The second page follows the events before the first one changes anything.
  std::atomic<bool> sawEnable{false};
  std::atomic<bool> streaming{false};
  std::string stream;
  std::thread follower([&] {
    httplib::Client client = server.Client();
    client.Get("/api/events", server.WithCookie(), [&](const char* data, std::size_t size) {
      streaming = true;
      stream.append(data, size);
      // t's disable status changed, and it is enabled now.
      if (stream.find("\"type\":\"disable\"") != std::string::npos &&
          stream.find("\"id\":\"t\"") != std::string::npos &&
          stream.find("\"disabled\":false") != std::string::npos) {
        sawEnable = true;
        return false;
      }
      return true;
    });
  });
  // The stream's first bytes come within a second (a keep-alive line at the latest).
  for (int i = 0; i < 200 && !streaming; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(Body(server.Get("/api/property?id=t"))["disabled"], true);
  const httplib::Result set = server.Post("/api/set", {{"id", "s"}, {"value", true}});
  ASSERT_TRUE(set);
  EXPECT_EQ(set->status, 200) << set->body;
  follower.join();
  EXPECT_TRUE(sawEnable) << stream;
  // And what it reads afterwards shows the change.
  const Json s = Body(server.Get("/api/property?id=s"));
  EXPECT_EQ(s["value"], true);
  EXPECT_EQ(s["explicit"], true);
  EXPECT_EQ(Body(server.Get("/api/property?id=t"))["disabled"], false);
  Json children = Body(server.Get("/api/children?id=top"))["children"];
  ASSERT_EQ(children.size(), 4u);
  EXPECT_EQ(children[1]["id"], "t");
  EXPECT_EQ(children[1]["disabled"], false);
}

TEST(ServeHttp, APageThatReconnectsGetsTheEventsItMissed) {
  TestSupport::Watchdog watchdog("serve reconnect");
  Server server;
  ASSERT_GT(server.port, 0) << server.Errors();
  // Events 1 to 3 come from switching s on (changed, value, t's disable status).
  ASSERT_EQ(server.Post("/api/set", {{"id", "s"}, {"value", true}})->status, 200);
  httplib::Headers headers = server.WithCookie();
  headers.emplace("Last-Event-ID", "1");
  std::string stream;
  server.Client().Get("/api/events", headers, [&](const char* data, std::size_t size) {
    stream.append(data, size);
    return stream.find("id: 3\n") == std::string::npos;
  });
  EXPECT_EQ(stream.find("id: 1\n"), std::string::npos) << stream;
  EXPECT_THAT(stream, HasSubstr("id: 2\n"));
  EXPECT_THAT(stream, HasSubstr("\"type\":\"disable\""));
}

TEST(ServeHttp, ARefusedValueGivesTheLibrarysReasonAndChangesNothing) {
  TestSupport::Watchdog watchdog("serve refusal");
  Server server;
  ASSERT_GT(server.port, 0) << server.Errors();
  const httplib::Result refused = server.Post("/api/set", {{"id", "n"}, {"value", 11}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 422);
  const Json answer = Body(refused);
  EXPECT_THAT(answer["refusal"].get<std::string>(), HasSubstr("out of range 0..10"));
  EXPECT_EQ(answer["property"]["value"], 5);
  EXPECT_EQ(Body(server.Get("/api/property?id=n"))["explicit"], false);
  // A value of the wrong kind, and an unknown id, are refused with what was wrong.
  const Json wrongKind = Body(server.Post("/api/set", {{"id", "n"}, {"value", "seven"}}));
  EXPECT_THAT(wrongKind["refusal"].get<std::string>(), HasSubstr("whole number"));
  const Json unknown = Body(server.Post("/api/set", {{"id", "nosuch"}, {"value", 1}}));
  EXPECT_THAT(unknown["refusal"].get<std::string>(), HasSubstr("no property nosuch"));
  const Json readOnly = Body(server.Post("/api/set", {{"id", "r"}, {"value", "other"}}));
  EXPECT_THAT(readOnly["refusal"].get<std::string>(), HasSubstr("read-only"));
  EXPECT_EQ(readOnly["property"]["value"], "fixed");
  // A disabled property ignores a change; the page is told so rather than shown success.
  const Json disabled = Body(server.Post("/api/set", {{"id", "t"}, {"value", "other"}}));
  EXPECT_THAT(disabled["refusal"].get<std::string>(), HasSubstr("disabled"));
  EXPECT_EQ(disabled["property"]["value"], "tdef");
  // In range it is taken, and a reset takes it back to the default.
  EXPECT_EQ(server.Post("/api/set", {{"id", "n"}, {"value", 10}})->status, 200);
  const Json reset = Body(server.Post("/api/reset", {{"id", "n"}}));
  EXPECT_EQ(reset["property"]["value"], 5);
  EXPECT_EQ(reset["property"]["explicit"], false);
}

TEST(ServeHttp, WhyAndTheFindingsNameTheirFileAndLine) {
  TestSupport::Watchdog watchdog("serve why");
  const std::string database = Database();
  Server server({}, database);
  ASSERT_GT(server.port, 0) << server.Errors();
  // t's entry, with its enableIf, is the database's line 5 (the declaration, the root, the node, s, t).
  const Json why = Body(server.Get("/api/why?id=t"));
  EXPECT_THAT(why["text"].get<std::string>(), HasSubstr("disabled: yes"));
  EXPECT_THAT(why["text"].get<std::string>(), HasSubstr(database + ":5"));
  // With the values as they are now: s switched on enables t.
  ASSERT_EQ(server.Post("/api/set", {{"id", "s"}, {"value", true}})->status, 200);
  EXPECT_THAT(Body(server.Get("/api/why?id=t"))["text"].get<std::string>(), HasSubstr("disabled: no"));
  EXPECT_EQ(server.Get("/api/why?id=nosuch")->status, 404);

  // Every entry lacks a <target>: a finding for each, on its own line and id.
  const Json findings = Body(server.Get("/api/findings"))["findings"];
  std::map<std::string, std::string> at;
  for (const Json& f : findings) {
    if (f["code"] == "no-target") at[f["id"]] = f["at"];
  }
  EXPECT_EQ(at["s"], database + ":4");
  EXPECT_EQ(at["t"], database + ":5");
  EXPECT_EQ(at["n"], database + ":6");
}

TEST(ServeHttp, BodiesAndStreamsHaveBounds) {
  TestSupport::Watchdog watchdog("serve bounds");
  Server server;
  ASSERT_GT(server.port, 0) << server.Errors();
  const std::string large = R"({"id":"s","value":true,"pad":")" + std::string(64 * 1024, 'x') + "\"}";
  const httplib::Result tooLarge = server.Client().Post("/api/set", server.WithCookie(), large, "application/json");
  ASSERT_TRUE(tooLarge);
  EXPECT_EQ(tooLarge->status, 413);
  EXPECT_THAT(tooLarge->body, HasSubstr("larger than 65536 bytes"));
  EXPECT_EQ(Body(server.Get("/api/property?id=s"))["value"], false);
  // An upload past the saved-text bound is refused from its head, before its body is sent.
  const std::string upload = RawExchange(server.port,
      "POST /api/upload HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port) +
      "\r\nCookie: varelle_token=" + server.token + "\r\nContent-Type: application/xml\r\n"
      "Content-Length: " + std::to_string((64u << 20) + 1) + "\r\n\r\n");
  EXPECT_THAT(upload, HasSubstr("413"));
  EXPECT_THAT(upload, HasSubstr("larger than 67108864 bytes"));
  const httplib::Result notJson = server.Client().Post("/api/set", server.WithCookie(), "{", "application/json");
  ASSERT_TRUE(notJson);
  EXPECT_EQ(notJson->status, 400);

  // At most 32 pages follow the events; the next one is told so.
  std::vector<std::unique_ptr<httplib::Client>> clients;
  std::vector<std::thread> streams;
  std::atomic<int> open{0};
  std::atomic<bool> stop{false};
  for (int i = 0; i < 32; ++i) {
    streams.emplace_back([&] {
      httplib::Client client = server.Client();
      client.Get("/api/events", server.WithCookie(), [&](const char*, std::size_t) {
        static thread_local bool counted = false;
        if (!counted) {
          counted = true;
          ++open;
        }
        return !stop;
      });
    });
  }
  for (int i = 0; i < 400 && open < 32; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(open, 32);
  const httplib::Result refused = server.Get("/api/events");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 503);
  EXPECT_THAT(refused->body, HasSubstr("at most 32"));
  stop = true;
  for (std::thread& t : streams) t.join();
  // The places come back when the pages go.
  bool reopened = false;
  for (int i = 0; i < 100 && !reopened; ++i) {
    server.Client().Get("/api/events", server.WithCookie(), [&](const char*, std::size_t) {
      reopened = true;
      return false;
    });
    if (!reopened) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(reopened);
}

TEST(ServeHttp, SavingWritesTheValuesFileThatTheNextRunRestores) {
  TestSupport::Watchdog watchdog("serve save");
  const std::string values = TestSupport::ScratchDir() + "values.xml";
  {
    Server server({"--values", values});
    ASSERT_GT(server.port, 0) << server.Errors();
    ASSERT_EQ(server.Post("/api/set", {{"id", "n"}, {"value", 8}})->status, 200);
    const httplib::Result saved = server.Post("/api/save", Json::object());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->status, 200) << saved->body;
    EXPECT_THAT(Body(saved)["status"].get<std::string>(), HasSubstr(values));
    const httplib::Result download = server.Get("/api/download");
    ASSERT_TRUE(download);
    EXPECT_EQ(download->body, TestSupport::ReadFile(values));
  }
  Server again({"--values", values});
  ASSERT_GT(again.port, 0) << again.Errors();
  EXPECT_EQ(Body(again.Get("/api/property?id=n"))["value"], 8);
  // An upload that is no saved-values text is refused, and nothing changes.
  const httplib::Result bad = again.Client().Post("/api/upload", again.WithCookie(), "not xml", "application/xml");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 422);
  EXPECT_EQ(Body(again.Get("/api/property?id=n"))["value"], 8);
}

TEST(ServeHttp, AChangedDatabaseIsToldAndReloadingKeepsTheValuesSet) {
  TestSupport::Watchdog watchdog("serve reload");
  const std::string database = Database();
  Server server({}, database);
  ASSERT_GT(server.port, 0) << server.Errors();
  ASSERT_EQ(server.Post("/api/set", {{"id", "s"}, {"value", true}})->status, 200);
  ASSERT_EQ(server.Post("/api/set", {{"id", "n"}, {"value", 9}})->status, 200);
  std::string stream;
  std::thread follower([&] {
    server.Client().Get("/api/events", server.WithCookie(), [&](const char* data, std::size_t size) {
      stream.append(data, size);
      return stream.find("database-changed") == std::string::npos;
    });
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The same file with n gone and u new: its size changes, whatever the clock's resolution.
  TestSupport::WriteFile(database, SetTests::DatabaseText(
                                       Node("top", {"s", "t", "u"}) + Prop("s", "Boolean", Default("0")) +
                                       Prop("t", "String", Default("tdef") + EnableIfProperty("s", "1")) +
                                       Prop("u", "Numeric", Default("3") + "<lower>0</lower><upper>100</upper>")));
  follower.join();
  EXPECT_THAT(stream, HasSubstr("database-changed"));
  EXPECT_EQ(Body(server.Get("/api/info"))["databaseChanged"], true);
  EXPECT_EQ(Body(server.Get("/api/property?id=u")), Json({{"error", "no property u in this set"}}));

  const httplib::Result reloaded = server.Post("/api/reload", Json::object());
  ASSERT_TRUE(reloaded);
  EXPECT_EQ(reloaded->status, 200) << reloaded->body;
  EXPECT_EQ(Body(server.Get("/api/info"))["databaseChanged"], false);
  const Json s = Body(server.Get("/api/property?id=s"));
  EXPECT_EQ(s["value"], true);
  EXPECT_EQ(s["explicit"], true);
  EXPECT_EQ(Body(server.Get("/api/property?id=t"))["disabled"], false);
  EXPECT_EQ(Body(server.Get("/api/property?id=u"))["value"], 3);
  EXPECT_EQ(server.Get("/api/property?id=n")->status, 404);
}

TEST(ServeHttp, RebuildingTakesTheNewOptionsOrRefusesThem) {
  TestSupport::Watchdog watchdog("serve rebuild");
  Server server;
  ASSERT_GT(server.port, 0) << server.Errors();
  ASSERT_EQ(server.Post("/api/set", {{"id", "n"}, {"value", 2}})->status, 200);
  const httplib::Result rebuilt = server.Post("/api/rebuild", {{"target", "ALL"}, {"options", "speed=fast  mode=x"}});
  ASSERT_TRUE(rebuilt);
  EXPECT_EQ(rebuilt->status, 200) << rebuilt->body;
  const Json info = Body(server.Get("/api/info"));
  EXPECT_EQ(info["options"]["speed"], "fast");
  EXPECT_EQ(info["options"]["mode"], "x");
  EXPECT_EQ(Body(server.Get("/api/property?id=n"))["value"], 2);
  const httplib::Result bad = server.Post("/api/rebuild", {{"target", "ALL"}, {"options", "novalue"}});
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400);
  EXPECT_THAT(bad->body, HasSubstr("NAME=VALUE"));
  EXPECT_EQ(Body(server.Get("/api/info"))["options"]["speed"], "fast") << "the set stays as it was";
}

TEST(ServeHttp, SigtermEndsItWithStatusZero) {
  TestSupport::Watchdog watchdog("serve end");
  Server server;
  ASSERT_GT(server.port, 0) << server.Errors();
  // With a page following the events, as one usually is.
  std::thread follower([&] {
    server.Client().Get("/api/events", server.WithCookie(), [](const char*, std::size_t) { return true; });
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(server.Terminate(), 0) << server.Errors();
  follower.join();
  EXPECT_THAT(server.Errors(), HasSubstr("stopping"));
}

}  // namespace
