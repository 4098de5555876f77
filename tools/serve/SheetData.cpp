/*
 * Builds the JSON for one level of the property tree at a time. ChildrenJson decides which
 * properties belong to that level, from the tree's root nodes or from a container's own
 * GetChildren, and passes each one through PropertyJson. The array comes back through the
 * reference parameter, which leaves the return value free to say whether the id named a container.
 * Dump is the separate last step that turns a value into text.
 */
#include "SheetData.h"

#include "RuleFacts.h"
#include "Utf8Json.h"
#include "ValueJson.h"
#include "VarelleClient.h"
#include "hyIGroup.h"
#include "hyINode.h"
#include "hyIProperties.h"
#include "model/Model.h"

namespace VarelleServe {

using Orvane::Property;
using Orvane::RefPtr;

Json PropertyJson(Property& property) {
  const std::string kind = VarelleCheck::KindName(property);
  Json j = {{"id", property.Id()},
            {"name", property.Name()},
            {"kind", kind},
            {"disabled", property.IsDisabled()},
            {"hidden", !property.IsVisible()},
            {"readOnly", property.IsReadOnly()},
            {"explicit", property.IsExplicitlySet()}};
  VarelleCheck::AddValueFields(j, property);
  // A dynamic_cast on a pointer gives null for other types, so each of these fields exists only on
  // the kinds that have it, and a reader must allow for its absence.
  if (auto* list = dynamic_cast<Orvane::ChoiceListProperty*>(&property)) j["choices"] = list->Values();
  if (auto* list = dynamic_cast<Orvane::StringListProperty*>(&property)) j["choices"] = list->Values();
  if (auto* button = dynamic_cast<Orvane::Button*>(&property)) j["action"] = button->Action();
  if (Orvane::ContainerProperty* container = property.AsContainer()) {
    j["hasChildren"] = !container->ChildIds().empty();
  }
  // Runs last because it works on the strings already in j; a text field added after this call
  // would not be converted.
  VarelleTools::LocalStringsToUtf8(j);
  return j;
}

bool ChildrenJson(Orvane::Varelle& set, const std::string& id, Json& children) {
  // Emptied first, so the caller gets an array, not old content, on each way out, the false one
  // included.
  children = Json::array();
  if (id.empty()) {
    // As the set lists its nodes to a host, less the visible check: a top-level node with no
    // value property beneath is left out; a hidden one is kept, marked, for Show hidden.
    for (const RefPtr<Orvane::Node>& node : set.Tree().RootNodes()) {
      if (node->ValueDescendants() > 0) children.push_back(PropertyJson(*node));
    }
    return true;
  }
  const RefPtr<Property> found = set.Tree().Get(id);
  // An unknown id and the id of a property that is no container are answered alike.
  if (!found || found->AsContainer() == nullptr) return false;
  // The listing a host gets (GetChildren): the set's own decision of what a container lists.
  hyIProperties* adopted = nullptr;
  auto* view = static_cast<hyIProperty*>(found.get());
  if (const auto node = VarelleClient::QueryTo<hyINode>(view)) {
    node->GetChildren(&adopted);
  } else if (const auto group = VarelleClient::QueryTo<hyIGroup>(view)) {
    group->GetChildren(&adopted);
  }
  const RefPtr<hyIProperties> list = RefPtr<hyIProperties>::Adopt(adopted);
  PRInt32 count = 0;
  // The id was valid, so a missing list or a failed count still returns true, with an empty array.
  if (!list || NS_FAILED(list->GetCount(&count))) return true;
  for (PRInt32 i = 0; i < count; ++i) {
    hyIProperty* item = nullptr;
    // An item that cannot be fetched is skipped and the rest are still listed.
    if (NS_FAILED(list->GetItem(i, &item)) || item == nullptr) continue;
    const RefPtr<hyIProperty> held = RefPtr<hyIProperty>::Adopt(item);
    VarelleClient::HostString childId;
    held->GetId(childId.Out());
    // The list hands out interface pointers, while PropertyJson needs the Property itself, so each
    // child is looked up again by its id; one the tree does not hold is left out.
    if (const RefPtr<Property> child = set.Tree().Get(childId.str())) children.push_back(PropertyJson(*child));
  }
  return true;
}

std::size_t ValueCount(const Orvane::Varelle& set) { return set.Tree().ValueProperties().size(); }

std::string Dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace VarelleServe
