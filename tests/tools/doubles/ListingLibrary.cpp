// A stand-in for libVarelle that the host tests put in a temporary installation's bin
// directory. Its containers list their children exactly as the database names them: a node
// that names itself lists itself, two groups that name each other list each other. The real
// library never lists a cycle, so this is what shows that the host stays safe on its own.
//
// It reads only what the host tests write: <node id>, <group id> and <property id> entries
// with <child> lists, from the file given to GetPropertySetFromDatabase in the propertyDB
// directory beside its bin directory, or from the path given to GetPropertySetFromPath.
// Every node is a root, every property a Boolean.
#include "VarelleClient.h"
#include "VarelleContract.h"
#include "hyIBooleanProperty.h"
#include "hyIGroup.h"
#include "hyINode.h"
#include "hyIVarelleManager.h"
#include "hyIVarelleManager2.h"
#include "os/Os.h"
#include "xpcom/Memory.h"

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

nsresult CopyOut(const std::string& text, char** result) {
  if (result == nullptr) return NS_ERROR_NULL_POINTER;
  *result = static_cast<char*>(QM_HY_NS_Alloc(text.size() + 1));
  if (*result == nullptr) return NS_ERROR_OUT_OF_MEMORY;
  std::memcpy(*result, text.c_str(), text.size() + 1);
  return NS_OK;
}

using VarelleClient::Object;
using VarelleClient::Ref;

template <class Interface>
class PropertyBase : public Object<Interface, hyIProperty> {
public:
  PropertyBase(std::string id, PRInt32 type) : id_(std::move(id)), type_(type) {}
  NS_IMETHOD GetId(char** id) override { return CopyOut(id_, id); }
  NS_IMETHOD GetName(char** name) override { return CopyOut(id_, name); }
  NS_IMETHOD SetName(const char*) override { return NS_ERROR_NOT_IMPLEMENTED; }
  NS_IMETHOD GetDisabled(PRBool* v) override { return Answer(v, PR_FALSE); }
  NS_IMETHOD SetDisabled(PRBool) override { return NS_ERROR_NOT_IMPLEMENTED; }
  NS_IMETHOD GetReadOnly(PRBool* v) override { return Answer(v, PR_FALSE); }
  NS_IMETHOD GetVisible(PRBool* v) override { return Answer(v, PR_TRUE); }
  NS_IMETHOD SetVisible(PRBool) override { return NS_ERROR_NOT_IMPLEMENTED; }
  NS_IMETHOD GetNoDefault(PRBool* v) override { return Answer(v, PR_FALSE); }
  NS_IMETHOD GetExplicitlySet(PRBool* v) override { return Answer(v, PR_FALSE); }
  NS_IMETHOD GetParent(hyIProperty** parent) override {
    if (parent != nullptr) *parent = nullptr;
    return NS_OK;
  }
  NS_IMETHOD GetType(PRInt32* type) override { return Answer(type, type_); }

protected:
  static nsresult Answer(PRInt32* out, PRInt32 value) {
    if (out == nullptr) return NS_ERROR_NULL_POINTER;
    *out = value;
    return NS_OK;
  }

private:
  std::string id_;
  PRInt32 type_;
};

class Collection final : public Object<hyIProperties> {
public:
  void Add(hyIProperty* item) {
    item->AddRef();
    items_.push_back(Ref<hyIProperty>::Adopt(item));
  }
  NS_IMETHOD GetCount(PRInt32* count) override {
    if (count == nullptr) return NS_ERROR_NULL_POINTER;
    *count = static_cast<PRInt32>(items_.size());
    return NS_OK;
  }
  NS_IMETHOD GetItem(PRInt32 index, hyIProperty** item) override {
    if (item == nullptr) return NS_ERROR_NULL_POINTER;
    *item = nullptr;
    if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) return NS_ERROR_INVALID_ARG;
    *item = items_[static_cast<std::size_t>(index)].get();
    (*item)->AddRef();
    return NS_OK;
  }

private:
  std::vector<Ref<hyIProperty>> items_;
};

// The database as read: every entry by its id, and the nodes in file order.
struct Graph {
  std::map<std::string, Ref<hyIProperty>> byId;
  std::vector<std::string> nodes;
  hyIProperties* List(const std::vector<std::string>& ids) const {
    auto* list = new Collection;
    for (const std::string& id : ids) {
      auto it = byId.find(id);
      if (it != byId.end()) list->Add(it->second.get());
    }
    return list;
  }
};

// A node or group: its children are looked up by id while the set lives; the set owns the
// graph and the graph the properties, so nothing here holds the graph alive.
template <class Interface, PRInt32 kType>
class Container final : public PropertyBase<Interface> {
public:
  Container(std::string id, std::vector<std::string> children, std::weak_ptr<const Graph> graph)
      : PropertyBase<Interface>(std::move(id), kType), children_(std::move(children)), graph_(std::move(graph)) {}
  NS_IMETHOD GetVisibleChildren(hyIProperties** out) override { return GetChildren(out); }
  NS_IMETHOD GetChildren(hyIProperties** out) override {
    if (out == nullptr) return NS_ERROR_NULL_POINTER;
    std::shared_ptr<const Graph> graph = graph_.lock();
    *out = graph ? graph->List(children_) : new Collection;
    return NS_OK;
  }

private:
  std::vector<std::string> children_;
  std::weak_ptr<const Graph> graph_;
};

class Flag final : public PropertyBase<hyIBooleanProperty> {
public:
  explicit Flag(std::string id) : PropertyBase<hyIBooleanProperty>(std::move(id), 0) {}
  NS_IMETHOD GetValue(PRInt32* value) override { return Answer(value, 0); }
  NS_IMETHOD SetValue(PRInt32) override { return NS_ERROR_NOT_IMPLEMENTED; }
};

// Reads the entries of the fixture text: each "<node id=", "<group id=" or "<property id="
// up to its closing tag, with the <child> texts inside it.
std::shared_ptr<Graph> ReadGraph(const std::string& text) {
  auto graph = std::make_shared<Graph>();
  std::size_t at = 0;
  while ((at = text.find('<', at)) != std::string::npos) {
    ++at;
    std::string tag;
    for (const char* candidate : {"node", "group", "property"}) {
      if (text.compare(at, std::strlen(candidate) + 5, std::string(candidate) + " id=\"") == 0) tag = candidate;
    }
    if (tag.empty()) continue;
    const std::size_t idStart = at + tag.size() + 5;
    const std::size_t idEnd = text.find('"', idStart);
    const std::size_t close = text.find("</" + tag + ">", idStart);
    if (idEnd == std::string::npos || close == std::string::npos) break;
    const std::string id = text.substr(idStart, idEnd - idStart);
    std::vector<std::string> children;
    for (std::size_t c = text.find("<child>", idEnd); c != std::string::npos && c < close;
         c = text.find("<child>", c)) {
      c += 7;
      const std::size_t end = text.find("</child>", c);
      if (end == std::string::npos) break;
      children.push_back(text.substr(c, end - c));
    }
    hyIProperty* property = nullptr;
    if (tag == "node") {
      property = new Container<hyINode, 5>(id, children, graph);
      graph->nodes.push_back(id);
    } else if (tag == "group") {
      property = new Container<hyIGroup, 6>(id, children, graph);
    } else {
      property = new Flag(id);
    }
    graph->byId.emplace(id, Ref<hyIProperty>::Adopt(property));
    at = close;
  }
  return graph;
}

class Set final : public Object<hyIVarelle> {
public:
  Set(std::string name, std::shared_ptr<Graph> graph) : name_(std::move(name)), graph_(std::move(graph)) {}
  NS_IMETHOD GetName(char** name) override { return CopyOut(name_, name); }
  NS_IMETHOD GetTarget(char** target) override { return CopyOut("ALL", target); }
  NS_IMETHOD GetNodes(hyIProperties** nodes) override {
    if (nodes == nullptr) return NS_ERROR_NULL_POINTER;
    *nodes = graph_->List(graph_->nodes);
    return NS_OK;
  }
  NS_IMETHOD GetProperty(const char* id, hyIProperty** property) override {
    if (id == nullptr || property == nullptr) return NS_ERROR_NULL_POINTER;
    auto it = graph_->byId.find(id);
    *property = it != graph_->byId.end() ? it->second.get() : nullptr;
    if (*property != nullptr) (*property)->AddRef();
    return NS_OK;
  }
  NS_IMETHOD SaveValues(char** text) override { return CopyOut("<PropertyValues/>", text); }
  NS_IMETHOD SavePropertyValues(const char*, char** text) override { return SaveValues(text); }
  NS_IMETHOD LoadValues(const char*) override { return NS_ERROR_NOT_IMPLEMENTED; }
  NS_IMETHOD LoadDefaultValues(const char*) override { return NS_ERROR_NOT_IMPLEMENTED; }
  NS_IMETHOD RestoreDefaults() override { return NS_ERROR_NOT_IMPLEMENTED; }
  NS_IMETHOD GetPropertyChangedEvent(hyIObjectEvent** event) override {
    if (event != nullptr) *event = nullptr;
    return NS_ERROR_NOT_IMPLEMENTED;
  }

private:
  std::string name_;
  std::shared_ptr<Graph> graph_;
};

// The set read from the file at path; null when it cannot be read, as the library answers a
// missing file.
hyIVarelle* SetFromFile(const char* name, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  std::ostringstream text;
  text << in.rdbuf();
  return new Set(name, ReadGraph(text.str()));
}

// The manager's second view, a separate object handed out by the manager's QueryInterface.
class SecondManager final : public Object<hyIVarelleManager2> {
public:
  NS_IMETHOD GetPropertySetFromPath(const char* name, const char*, const char* path,
                                    const hyOptionsMap&, hyIVarelle** result) override {
    if (name == nullptr || path == nullptr || result == nullptr) return NS_ERROR_NULL_POINTER;
    *result = SetFromFile(name, path);
    return *result != nullptr ? NS_OK : NS_ERROR_FAILURE;
  }
};

class Manager final : public Object<hyIVarelleManager> {
public:
  NS_IMETHOD QueryInterface(const nsID& iid, void** result) override {
    if (result != nullptr && iid.Equals(hyIVarelleManager2::GetIID())) {
      *result = static_cast<hyIVarelleManager2*>(new SecondManager);
      return NS_OK;
    }
    return Object<hyIVarelleManager>::QueryInterface(iid, result);
  }
  NS_IMETHOD CreateGenericPropertySet(hyIVarelle** r) override { return Refuse(r); }
  NS_IMETHOD CreatePropertySet(const char*, hyIVarelle** r) override { return Refuse(r); }
  NS_IMETHOD GetPropertySet(const char*, const char*, hyIVarelle** r) override { return Refuse(r); }
  NS_IMETHOD GetPropertySetWithOptions(const char*, const char*, PRUint32, PRUint32, const char**,
                                     const char**, hyIVarelle** r) override {
    return Refuse(r);
  }
  NS_IMETHOD GetPropertySetFromDatabase(const char* name, const char*, const char* file,
                                      const hyOptionsMap&, hyIVarelle** result) override {
    if (name == nullptr || file == nullptr || result == nullptr) return NS_ERROR_NULL_POINTER;
    *result = nullptr;
    std::string bin = Os::LoadedModulePath(Os::ModuleFileName("Varelle"));
    bin.erase(bin.rfind(Os::PathSeparator()) + 1);
    *result = SetFromFile(name, bin + ".." + Os::PathSeparator() + "propertyDB" + Os::PathSeparator() + file);
    return NS_OK;
  }
  NS_IMETHOD RemovePropertySet(const char*) override { return NS_ERROR_NOT_IMPLEMENTED; }
  NS_IMETHOD GetDatabaseFileName(char** fileName) override { return CopyOut("PropertiesDB.xml", fileName); }
  NS_IMETHOD SetDatabaseFileName(const char*) override { return NS_ERROR_NOT_IMPLEMENTED; }

private:
  static nsresult Refuse(hyIVarelle** result) {
    if (result != nullptr) *result = nullptr;
    return NS_ERROR_NOT_IMPLEMENTED;
  }
};

}  // namespace

extern "C" VARELLE_API nsresult VARELLE_CALL NSCreateInstanceByContractID(const char* contractId,
                                                                          nsISupports* /*outer*/,
                                                                          const nsID& iid,
                                                                          void** result) {
  if (contractId == nullptr || result == nullptr) return NS_ERROR_NULL_POINTER;
  *result = nullptr;
  if (std::strcmp(contractId, VARELLE_CONTRACTID) != 0) return NS_ERROR_NO_INTERFACE;
  auto* manager = new Manager;
  const nsresult rv = manager->QueryInterface(iid, result);
  manager->Release();
  return rv;
}
