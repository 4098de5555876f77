// References inside installation files: a schema split over files of the schemas directory and
// a DTD in the database or the schemas directory are read; a reference to anything else is
// refused with a message naming it and the file that made it, and the set is not built.
#include "propertyset/SetFixture.h"
#include "support/TestSupport.h"

#ifdef _WIN32
#  include <winsock2.h>
#else
#  include <arpa/inet.h>
#  include <fcntl.h>
#  include <netinet/in.h>
#  include <sys/socket.h>
#  include <unistd.h>
#endif

#include <cerrno>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using SetTests::Prop;

const char* const kXsd = "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"";

// The content of a root that takes any entries: what the split schemas below share.
const char* const kAnyEntries =
    "<xs:complexType><xs:sequence><xs:any minOccurs=\"0\" maxOccurs=\"unbounded\" "
    "processContents=\"skip\"/></xs:sequence>";

// A temporary installation of its own: propertyDB/, schemas/, and outside/ beside them, which
// holds decoys the references below try to reach.
class InstallationReferences : public ::testing::Test {
protected:
  void SetUp() override { MakeInstallation(TestSupport::ScratchDir() + SetTests::UniqueStem("refs") + "/"); }
  void TearDown() override { TestSupport::RemoveAll(root); }

  void MakeInstallation(const std::string& at) {
    root = at;
    installation.databaseDirectory = root + "propertyDB/";
    installation.schemasDirectory = root + "schemas/";
    outside = root + "outside/";
    TestSupport::WriteFile(outside + "x.dtd", "<!ENTITY vendor \"Outside\">\n");
    TestSupport::WriteFile(outside + "x.xsd", std::string(kXsd) + "/>\n");
    // The shipped schema by default; tests that split a schema write their own.
    fs::create_directories(installation.schemasDirectory);
    fs::copy_file(TestSupport::StageSchemasDir() + "PropertiesDB.xsd",
                  installation.schemasDirectory + "PropertiesDB.xsd");
  }

  void WriteSchema(const std::string& name, const std::string& text) {
    TestSupport::WriteFile(installation.schemasDirectory + name, text);
  }

  // A database with one String property after prolog. Its id may name an entity: attribute
  // values are read with their entities expanded.
  std::string WriteDatabase(const std::string& prolog, const std::string& id = "Label") {
    return TestSupport::WriteFile(installation.databaseDirectory + "PropertiesDB.xml",
                                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + prolog +
                                      "<PropertiesDB>\n" +
                                      Prop(id, "String", SetTests::Default("plain")) +
                                      "</PropertiesDB>\n");
  }

  Orvane::RefPtr<Orvane::Varelle> Build(const std::string& database) {
    return Orvane::MakeRef<Orvane::Varelle>("refs", "ALL", hyOptionsMap{}, false, database, false,
                                            installation);
  }

  // The construction's message, or "" when it builds.
  std::string BuildError(const std::string& database) {
    try {
      Build(database);
    } catch (const Orvane::BuildError& refused) {
      return refused.what();
    }
    return std::string();
  }

  // Writes entities.dtd beside the database ("Beside") and in the schemas ("Schemas"), then
  // builds a database whose document type names each system id, expecting the entity's text.
  struct DtdCase {
    const char* systemId;
    const char* expected;
  };
  void ExpectEachDtdRead(std::initializer_list<DtdCase> cases) {
    TestSupport::WriteFile(installation.databaseDirectory + "entities.dtd",
                           "<!ENTITY vendor \"Beside\">\n");
    TestSupport::WriteFile(installation.schemasDirectory + "entities.dtd",
                           "<!ENTITY vendor \"Schemas\">\n");
    for (const DtdCase& c : cases) {
      SCOPED_TRACE(c.systemId);
      const std::string database =
          WriteDatabase(std::string("<!DOCTYPE PropertiesDB SYSTEM \"") + c.systemId + "\">\n",
                        "&vendor;");
      EXPECT_EQ(BuildError(database), "");
      EXPECT_TRUE(SetTests::Has(*Build(database), c.expected));
    }
  }

  std::string root;
  std::string outside;
  Orvane::Installation installation;
};

TEST_F(InstallationReferences, ASchemaSplitWithIncludeBuilds) {
  // The main file only includes the rest, which declares the root.
  WriteSchema("PropertiesDB.xsd", std::string(kXsd) + "><xs:include schemaLocation=\"root.xsd\"/>" +
                                      "</xs:schema>\n");
  WriteSchema("root.xsd", std::string(kXsd) + "><xs:include schemaLocation=\"parts/types.xsd\"/>" +
                              "<xs:element name=\"PropertiesDB\">" + kAnyEntries +
                              "<xs:attribute name=\"version\" type=\"Version\"/>" +
                              "</xs:complexType></xs:element></xs:schema>\n");
  WriteSchema("parts/types.xsd", std::string(kXsd) +
                                     "><xs:simpleType name=\"Version\"><xs:restriction "
                                     "base=\"xs:decimal\"/></xs:simpleType></xs:schema>\n");
  const auto set = Build(WriteDatabase(""));
  EXPECT_EQ(SetTests::TextValue(*set, "Label"), "plain");
}

TEST_F(InstallationReferences, ASchemaImportingASecondFileBuilds) {
  WriteSchema("PropertiesDB.xsd",
              std::string(kXsd) + " xmlns:c=\"urn:test:common\">" +
                  "<xs:import namespace=\"urn:test:common\" schemaLocation=\"common.xsd\"/>" +
                  "<xs:element name=\"PropertiesDB\">" + kAnyEntries +
                  "<xs:attribute name=\"version\" type=\"c:Version\"/></xs:complexType>" +
                  "</xs:element></xs:schema>\n");
  WriteSchema("common.xsd", std::string(kXsd) +
                                " targetNamespace=\"urn:test:common\"><xs:simpleType "
                                "name=\"Version\"><xs:restriction base=\"xs:decimal\"/>"
                                "</xs:simpleType></xs:schema>\n");
  const auto set = Build(WriteDatabase(""));
  EXPECT_EQ(SetTests::TextValue(*set, "Label"), "plain");
}

TEST_F(InstallationReferences, ADtdInTheDatabaseOrTheSchemasDirectoryIsRead) {
  ExpectEachDtdRead({
      {"entities.dtd", "Beside"},
      {"../schemas/entities.dtd", "Schemas"},
      {"../propertyDB/./entities.dtd", "Beside"},
  });
}

// The same installation three folders of 100 characters further down, so that every path in
// it passes Windows' MAX_PATH (260 characters): the library does not cut its paths at that
// length, and a reference is judged by where it lies as at any depth.
class DeepInstallationReferences : public InstallationReferences {
protected:
  void SetUp() override {
    top = TestSupport::ScratchDir() + std::string(100, 'a') + "/";
    MakeInstallation(top + std::string(100, 'b') + "/" + std::string(100, 'c') + "/");
    ASSERT_GT(installation.databaseDirectory.size(), 300u);
  }
  // The whole tree: the scratch folder's own removal does not reach that deep on Windows.
  void TearDown() override { TestSupport::RemoveAll(top); }

  std::string top;
};

TEST_F(DeepInstallationReferences, ASplitSchemaAndADtdAreReadAndAReferenceLeavingItIsRefused) {
  WriteSchema("PropertiesDB.xsd", std::string(kXsd) + "><xs:include schemaLocation=\"root.xsd\"/>" +
                                      "</xs:schema>\n");
  WriteSchema("root.xsd", std::string(kXsd) + "><xs:element name=\"PropertiesDB\">" +
                              kAnyEntries + "</xs:complexType></xs:element></xs:schema>\n");
  ExpectEachDtdRead({
      {"entities.dtd", "Beside"},
      {"../schemas/entities.dtd", "Schemas"},
  });
  // Out by its name, and out through a link: the link is followed at this depth too.
  ASSERT_TRUE(TestSupport::MakeLink(outside + "x.dtd", installation.databaseDirectory + "link.dtd"));
  for (const std::string reference : {"../outside/x.dtd", "link.dtd"}) {
    SCOPED_TRACE(reference);
    const std::string message = BuildError(
        WriteDatabase("<!DOCTYPE PropertiesDB SYSTEM \"" + reference + "\">\n", "&vendor;"));
    EXPECT_NE(message.find("the reference \"" + reference + "\""), std::string::npos) << message;
    EXPECT_EQ(message.find("Outside"), std::string::npos) << message;
  }
}

TEST_F(InstallationReferences, ReferencesLeavingTheInstallationAreRefusedWithTheirNames) {
  fs::create_directories(installation.databaseDirectory);
  ASSERT_TRUE(TestSupport::MakeLink(outside + "x.dtd", installation.databaseDirectory + "link.dtd"));
  ASSERT_TRUE(TestSupport::MakeLink(outside + "x.xsd", installation.schemasDirectory + "link.xsd"));
  fs::create_directories(installation.databaseDirectory + "folder.dtd");
  const std::string schemaPath = installation.schemasDirectory + "PropertiesDB.xsd";
  struct Case {
    const char* label;
    std::string reference;
    bool inSchema;  // made by the schema (an include) rather than the database (its DTD)
  };
  std::vector<Case> cases = {
      {"climbing out", "../outside/x.dtd", false},
      {"absolute path elsewhere", outside + "x.dtd", false},
      {"file URL elsewhere", "file:///etc/passwd", false},
      {"file URL of another host", "file://elsewhere/" + outside + "x.dtd", false},
      {"network address", "http://127.0.0.1:1/x.dtd", false},
      {"other scheme", "ftp://127.0.0.1/x.dtd", false},
      {"link pointing out", "link.dtd", false},
      {"not a plain file", "folder.dtd", false},
      {"schema include climbing out", "../outside/x.xsd", true},
      {"schema include through a link", "link.xsd", true},
      {"schema include by URL", "http://127.0.0.1:1/x.xsd", true},
  };
#ifdef _WIN32
  // Windows' own ways of naming a file elsewhere: backslashes, the drive's root without the
  // drive, a device path and a share of another host.
  const std::string rooted = outside.substr(2);  // "\work\...\outside\" without "Z:"
  cases.insert(cases.end(), {
      {"climbing out with backslashes", "..\\outside\\x.dtd", false},
      {"climbing out with both separators", "..\\propertyDB/../outside\\x.dtd", false},
      {"rooted on the current drive", rooted + "x.dtd", false},
      {"device path", "\\\\?\\" + outside + "x.dtd", false},
      {"share of another host", "\\\\elsewhere\\share\\x.dtd", false},
      {"schema include climbing out with backslashes", "..\\outside\\x.xsd", true},
      {"schema include by a device path", "\\\\?\\" + outside + "x.xsd", true},
  });
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string database;
    if (c.inSchema) {
      WriteSchema("PropertiesDB.xsd", std::string(kXsd) + "><xs:include schemaLocation=\"" +
                                          c.reference + "\"/><xs:element name=\"PropertiesDB\">" +
                                          kAnyEntries + "</xs:complexType></xs:element>" +
                                          "</xs:schema>\n");
      database = WriteDatabase("");
    } else {
      database = WriteDatabase("<!DOCTYPE PropertiesDB SYSTEM \"" + c.reference + "\">\n",
                               "&vendor;");
    }
    const std::string message = BuildError(database);
    EXPECT_NE(message.find("the reference \"" + c.reference + "\""), std::string::npos) << message;
    EXPECT_NE(message.find(c.inSchema ? schemaPath : database), std::string::npos) << message;
    EXPECT_EQ(message.find("Outside"), std::string::npos) << message;
  }
}

TEST_F(InstallationReferences, ExternalEntitiesStayRefusedInsideTheInstallation) {
  // Only the DTD that the declaration names is read; an entity naming a file is not, even one
  // beside the database.
  TestSupport::WriteFile(installation.databaseDirectory + "part.txt", "Part");
  const std::string database = TestSupport::WriteFile(
      installation.databaseDirectory + "PropertiesDB.xml",
      "<!DOCTYPE PropertiesDB [<!ENTITY part SYSTEM \"part.txt\">]>\n<PropertiesDB>" +
          Prop("Label", "String", SetTests::Default("&part;")) + "</PropertiesDB>\n");
  const std::string message = BuildError(database);
  EXPECT_NE(message.find("the reference \"part.txt\""), std::string::npos) << message;
}

#ifdef _WIN32
using Socket = SOCKET;
const Socket kNoSocket = INVALID_SOCKET;
void CloseSocket(Socket s) { closesocket(s); }
bool WouldBlock() { return WSAGetLastError() == WSAEWOULDBLOCK; }
using AddressLength = int;
#else
using Socket = int;
const Socket kNoSocket = -1;
void CloseSocket(Socket s) { close(s); }
bool WouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK; }
using AddressLength = socklen_t;
#endif

// A listening socket on the loopback address that does not block on accept.
class Listener {
public:
  Listener() {
#ifdef _WIN32
    WSADATA data;
    started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    socket_ = socket(AF_INET, SOCK_STREAM, 0);
    u_long nonBlocking = 1;
    if (socket_ != kNoSocket && ioctlsocket(socket_, FIONBIO, &nonBlocking) != 0) Close();
#else
    socket_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
#endif
  }
  ~Listener() {
    Close();
#ifdef _WIN32
    if (started_) WSACleanup();
#endif
  }
  Socket Get() const { return socket_; }

private:
  void Close() {
    if (socket_ != kNoSocket) CloseSocket(socket_);
    socket_ = kNoSocket;
  }
  Socket socket_ = kNoSocket;
#ifdef _WIN32
  bool started_ = false;
#endif
};

TEST_F(InstallationReferences, ARefusedNetworkReferenceOpensNoConnection) {
  Listener listener;
  ASSERT_NE(listener.Get(), kNoSocket);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener.Get(), 4), 0);
  AddressLength length = sizeof address;
  ASSERT_EQ(getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string url =
      "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x.dtd";

  EXPECT_NE(BuildError(WriteDatabase("<!DOCTYPE PropertiesDB SYSTEM \"" + url + "\">\n")), "");
  WriteSchema("PropertiesDB.xsd", std::string(kXsd) + "><xs:include schemaLocation=\"" + url +
                                      "\"/></xs:schema>\n");
  EXPECT_NE(BuildError(WriteDatabase("")), "");

  // A connection would be waiting in the backlog, completed by the kernel.
  EXPECT_EQ(accept(listener.Get(), nullptr, nullptr), kNoSocket);
  EXPECT_TRUE(WouldBlock());
}

}  // namespace
